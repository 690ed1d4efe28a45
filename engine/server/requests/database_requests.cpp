// The requests that act on a client's core session and its open databases:
// opening and closing databases with the user's rights, table names and
// existence, table passwords, transactions, backup and restore, the
// client's in-memory tables, the user's own password and rights, and a few
// facts about the server.
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "engine/foundation/core/data_engine.h"
#include "engine/foundation/crypto/md5.h"
#include "engine/foundation/text/path_names.h"
#include "engine/foundation/text/text_helpers.h"
#include "engine/server/connections/base_session.h"
#include "engine/server/data_server.h"
#include "engine/server/connections/server_thread.h"
#include "engine/storage/backup/backup_file.h"
#include "engine/storage/tables/data_directory.h"
#include "engine/storage/tables/data_session.h"
#include "engine/wire/text_lists.h"
#include "engine/wire/wire_versions.h"
#include "platform/os/system_info.h"
#include "platform/rtl/ansi_case.h"
#include "platform/rtl/clock.h"

namespace zeltra {
namespace {

// The twelve extensions of a table's files: data, index and BLOB, with their
// backup, upgrade and temporary forms.
std::array<const rtl::ShortString*, 12> TableFileExtensions(const TDataEngine& engine) {
    // These are pointers into the engine's own settings, not copies, so the array may not outlive
    // the engine.
    return {&engine.TableDataExtension,        &engine.TableIndexExtension,
            &engine.TableBlobExtension,        &engine.TableDataBackupExtension,
            &engine.TableIndexBackupExtension, &engine.TableBlobBackupExtension,
            &engine.TableDataUpgradeExtension, &engine.TableIndexUpgradeExtension,
            &engine.TableBlobUpgradeExtension, &engine.TableDataTempExtension,
            &engine.TableIndexTempExtension,   &engine.TableBlobTempExtension};
}

// A file of the engine's own: a table file or the lock file.
bool IsEngineFileName(const TDataEngine& engine, std::string_view name) {
    // Only the last dot counts, and the extension keeps it: "a.b.txt" gives ".txt", which is the
    // form the engine's settings are compared in.
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) return false;
    const std::string_view extension = name.substr(dot);
    const std::string_view lockFile = engine.LockFileName.view();
    // The lock file is matched by its whole name. Another file that merely shares its extension is
    // refused only if that extension is also a table's.
    if (rtl::AnsiSameText(name, lockFile)) return true;
    for (const rtl::ShortString* known : TableFileExtensions(engine))
        if (rtl::AnsiSameText(extension, known->view())) return true;
    return false;
}

// Opening the in-memory database and deleting its tables both take the folder from here, so the
// two agree on it as long as the session's three values stay the same.
rtl::ShortString MemoryFolderOf(const TBaseSession& session) {
    return InMemoryFolder(session.ClientIdentification.view(), session.ProcessID, session.UserName.view());
}

// The database's callbacks for the length of one backup or restore.
class TBackupCallbacks {
public:
    // Sets only the callbacks the client asked for. The thread travels as an untyped pointer and
    // is cast back to TBaseThread in each callback, so it must be stored as exactly that type: a
    // pointer to a derived class put there could come back with the wrong address.
    TBackupCallbacks(TDataDirectory& database, TBaseThread& thread, bool progress, bool messages)
        : database_(database) {
        if (progress)
            database.SetProgressCallback(
                {.Code =
                     [](void* data, const rtl::ShortString& label, uint16_t percent) {
                         static_cast<TBaseThread*>(data)->SteppedProgressCallback(
                             label.view(), static_cast<int16_t>(percent));
                     },
                 .Data = &thread});
        if (messages)
            database.SetMessageCallback({.Code =
                                             [](void* data, const std::string& text) {
                                                 static_cast<TBaseThread*>(data)->LogMessageCallback(text);
                                             },
                                         .Data = &thread});
    }
    // Runs when the work raises as well, so the database never keeps a pointer to a thread that
    // has gone on to other work. Both callbacks are cleared, whichever were set, and earlier ones
    // are not put back.
    ~TBackupCallbacks() {
        database_.SetProgressCallback({});
        database_.SetMessageCallback({});
    }
    // A copy would clear the callbacks at its own end while the first object's backup was still
    // running.
    TBackupCallbacks(const TBackupCallbacks&) = delete;
    TBackupCallbacks& operator=(const TBackupCallbacks&) = delete;

private:
    TDataDirectory& database_;
};

}  // namespace

// Derives the folder from who the client is, so the same client, tag and user reach the same
// folder each time and nothing needs to be stored. Letter case in the identification and the user
// name makes no difference. The result is "Memory_" and the 32 hex digits of an MD5 digest, 39
// characters before the path delimiter, whatever the length of the inputs.
rtl::ShortString InMemoryFolder(std::string_view clientIdentification, uint32_t clientTag,
                                std::string_view userName) {
    std::string key = rtl::AnsiUpperCase(clientIdentification);
    // The zero byte ends the identification and the tag always takes four bytes, so the parts
    // cannot run into each other: "AB" with user "C" gives another key than "A" with user "BC".
    key += '\0';
    // Adds the lowest byte first on every platform: tag 0x01020304 adds 04, 03, 02, 01. The shift
    // binds tighter than the mask. Changing this order would move every client's folder.
    for (int shift = 0; shift < 32; shift += 8) key += static_cast<char>(clientTag >> shift & 0xFF);
    key += rtl::AnsiUpperCase(userName);
    const TMD5Digest digest = MD5DigestOfText(key);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string folder = "Memory_";
    for (uint8_t byte : digest) {
        // High half first: byte 0xA7 becomes "a7".
        folder += kHex[byte >> 4];
        folder += kHex[byte & 0x0F];
    }
    return AddPathDelimiter(rtl::ShortString(folder));
}

// ---- The core session's questions ---------------------------------------------------

rtl::ShortString TServerThread::DatabaseDirectory(const rtl::ShortString& name) {
    // The in-memory name is settled before the configuration is asked, so it needs no entry there.
    // Trimming serves this test alone; the configuration gets the name as the client sent it.
    if (IsInMemoryDirectory(TrimText(name.view()))) return MemoryFolderOf(*Session());
    const std::optional<std::string> directory =
        server_.Configuration().GetDatabaseDirectory(GetUserName().view(), name.view(), 255);
    // The raise does not return, which is why the value can be read below without another test.
    if (!directory) Host().Engine().RaiseError(ZELTRA_REMOTENODB, {.DatabaseName = name});
    return rtl::ShortString(*directory);
}

uint32_t TServerThread::DatabaseRights(const rtl::ShortString& name) {
    // The in-memory folder is derived from the session's own identity, so the user holds every
    // right in it and the configuration has no say.
    if (IsInMemoryDirectory(TrimText(name.view()))) return kAllRights;
    return server_.Configuration().GetDatabaseRights(GetUserName().view(), name.view());
}

void TServerThread::CheckDatabaseRight(const TDataDirectory& database, TDatabaseRight right) {
    // Expects a single right. With several bits joined, holding any one of them would pass. The
    // rights are looked up anew on each call, not remembered from when the database was opened.
    if ((DatabaseRights(database.DatabaseName()) & right) == 0)
        Host().Engine().RaiseError(ZELTRA_REMOTENOTAUTH,
                                   {.UserName = GetUserName(), .DatabaseName = database.DatabaseName()});
}

// Here the right is a bit number, not a mask as in CheckDatabaseRight: 3 stands for the mask 8.
// The directory must belong to a database this session has open; any other ends in the error at
// the bottom, even if the user has rights to it in the configuration.
void TServerThread::CheckDirectoryRight(const rtl::ShortString& directory, uint32_t right) {
    for (const std::unique_ptr<TDataDirectory>& database : CoreSession().Databases()) {
        // Both sides get a closing delimiter first, so a directory matches whether or not it was
        // written with one.
        if (!rtl::AnsiSameText(AddPathDelimiter(database->Directory()).view(),
                               AddPathDelimiter(directory).view()))
            continue;
        // The range test comes first because shifting a 32-bit value by 32 or more is undefined.
        // The second test admits only bits that are part of kAllRights, so the cast never makes an
        // unknown right.
        if (right < 32 && (kAllRights >> right & 1u) != 0)
            return CheckDatabaseRight(*database, static_cast<TDatabaseRight>(1u << right));
        // The directory was found but the bit number names no right: searching on would not help,
        // so it is refused like an unknown directory.
        break;
    }
    Host().Engine().RaiseError(ZELTRA_REMOTENOTAUTH, {.UserName = GetUserName(), .DatabaseName = directory});
}

// ---- Dispatch -------------------------------------------------------------------------

bool TServerThread::DispatchDatabaseRequest(uint16_t code) {
    // False means the code is none of these, with no parameter read and no reply begun, so it can
    // still be offered elsewhere. True means the handler has finished its reply; a failure leaves
    // as an exception instead.
    switch (code) {
        case REQUEST_DELALLMEMTABLES:
            DeleteMemoryTables();
            return true;
        case REQUEST_GETTABLENAMES:
            GetTableNames();
            return true;
        case REQUEST_OPENDATADIR:
            OpenDatabase();
            return true;
        case REQUEST_CLOSEDATADIR:
            CloseDatabase();
            return true;
        // Where codes share a handler, the code is passed on, because it decides which parameters
        // the handler reads.
        case REQUEST_ADDPASSWORD:
        case REQUEST_DELPASSWORD:
        case REQUEST_DELALLPASSWORDS:
            ChangeTablePasswords(code);
            return true;
        case REQUEST_STARTTRANS:
            StartTransaction();
            return true;
        case REQUEST_COMMITTRANS:
            CommitTransaction();
            return true;
        case REQUEST_ROLLBACKTRANS:
            RollbackTransaction();
            return true;
        case REQUEST_BACKUP:
            Backup();
            return true;
        case REQUEST_BACKUPINFO:
            BackupInfo();
            return true;
        case REQUEST_RESTORE:
            Restore();
            return true;
        case REQUEST_TABLEEXISTS:
            TableExists();
            return true;
        case kChangeOwnPasswordRequest:
            ChangeOwnPassword();
            return true;
        case REQUEST_GETDBNAMES:
            // The flag picks the list: false for databases, true for procedures.
            ConfigurationNames(false);
            return true;
        case REQUEST_GETPROCNAMES:
            ConfigurationNames(true);
            return true;
        case REQUEST_GETDBUSER:
            DatabaseUserRights();
            return true;
        case REQUEST_GETSERVERNAME:
        case REQUEST_GETSERVERDESC:
        case REQUEST_GETDATETIME:
        case REQUEST_GETUTCDATETIME:
            ServerFacts(code);
            return true;
        default:
            return false;
    }
}

TDataSession& TServerThread::CoreSession() {
    // The cast is not checked at run time: the thread's session must be a TServerSession.
    return static_cast<TServerSession*>(Session())->CoreSession();
}

std::shared_ptr<TDataDirectory> TServerThread::ReadDatabase() {
    // Takes the next four bytes of the parameters as the handle, so it must be called where the
    // handle stands in the message, which is first in the handlers here. The caller should keep
    // the returned pointer until its work is done: it holds the database open even if the handle
    // is freed meanwhile.
    return Session()->Handles().Get<TDataDirectory>(Params().ReadValue<uint32_t>(), THandleKind::Database);
}

// ---- Databases --------------------------------------------------------------------------

void TServerThread::OpenDatabase() {
    const rtl::ShortString name = Params().ReadShortString();
    // The version test must stay on the left: an older client does not send this byte, and reading
    // it anyway would take something that is not there.
    const bool keepTablesOpen = ClientVersion >= wire_version::kKeepTablesOpen && Params().ReadBool();
    // An unknown name raises here, before anything has been opened that would need closing.
    const rtl::ShortString directory = DatabaseDirectory(name);
    TDataSession& core = CoreSession();
    TDataDirectory& database = core.OpenDataDirectory(name, directory, keepTablesOpen, true);
    // The handle holds one use of the database: it is closed when the
    // handle goes and no request uses it any more, on every way out.
    std::shared_ptr<TDataDirectory> held(
        &database, [&core](TDataDirectory* opened) { core.CloseDataDirectory(opened); });
    // Read while this function still holds its use of the database. After the move below that use
    // belongs to the handle table, and the reference is no longer backed by anything here.
    const bool readOnly = database.ReadOnly();
    const uint32_t handle = Session()->Handles().Add(THandleKind::Database, std::move(held));
    BeginReply(0);
    Reply().WriteValue<uint32_t>(handle);
    Reply().WriteBool(readOnly);
    FinishReply();
}

void TServerThread::CloseDatabase() {
    // This gives up only the handle's use. Cursors created on the database hold uses of their own,
    // so it closes when the last of them is gone.
    Session()->Handles().Free(Params().ReadValue<uint32_t>(), THandleKind::Database);
    BeginReply(0);
    FinishReply();
}

void TServerThread::GetTableNames() {
    const std::shared_ptr<TDataDirectory> database = ReadDatabase();
    std::vector<rtl::ShortString> names;
    // The names are gathered before the reply begins, so a failure raises without leaving a
    // half-written reply. Most handlers here keep this order.
    database->GetTableNames(names);
    BeginReply(0);
    WriteTextList(Reply(), names);
    FinishReply();
}

void TServerThread::TableExists() {
    const std::shared_ptr<TDataDirectory> database = ReadDatabase();
    const rtl::ShortString name = Params().ReadShortString();
    const bool exists = database->TableExists(name, false, false);
    BeginReply(0);
    Reply().WriteBool(exists);
    FinishReply();
}

// Only the caller's own folder: whatever the text names, no other client's
// tables can go.
void TServerThread::DeleteMemoryTables() {
    const rtl::ShortString named = Params().ReadShortString();
    // Any other name deletes nothing, yet the client gets the same empty reply.
    if (rtl::AnsiSameText(TrimText(named.view()), Session()->ClientIdentification.view())) {
        // The engine whose registry the core sessions' files live in.
        TDataEngine& engine = GetDataEngine();
        const rtl::ShortString folder = MemoryFolderOf(*Session());
        for (const rtl::ShortString* extension : TableFileExtensions(engine)) {
            std::vector<std::string> files;
            // The folder already ends in a delimiter, so the pattern is simply joined on. The list
            // is complete before the first file is deleted, and it starts empty for each
            // extension.
            engine.ListFiles(true, folder.str() + "*" + extension->str(), files, true);
            // The result is dropped on purpose: a file that could not be deleted does not keep the
            // others from going.
            for (const std::string& file : files) (void)engine.DeleteFile(folder.str() + file, true);
        }
    }
    BeginReply(0);
    FinishReply();
}

void TServerThread::ChangeTablePasswords(uint16_t code) {
    TDataSession& core = CoreSession();
    // This request carries no password, so none may be read for it.
    if (code == REQUEST_DELALLPASSWORDS) {
        core.RemoveAllPasswords();
    } else {
        const rtl::ShortString password = Params().ReadShortString();
        if (code == REQUEST_ADDPASSWORD)
            core.AddPassword(password);
        else
            core.RemovePassword(password);
    }
    BeginReply(0);
    FinishReply();
}

// ---- Transactions -----------------------------------------------------------------------

void TServerThread::StartTransaction() {
    const std::shared_ptr<TDataDirectory> database = ReadDatabase();
    std::vector<rtl::ShortString> tables;
    // Older clients send no table list; for them the transaction is started with an empty one.
    if (ClientVersion >= wire_version::kTransactionTables)
        tables = ReadTextList(Params(), Host().MaxMessageSize());
    database->StartTransaction(tables);
    BeginReply(0);
    FinishReply();
}

// The end-transaction byte is honoured: 0 commits and keeps the transaction,
// as the client's bookkeeping and a local database do.
void TServerThread::CommitTransaction() {
    const std::shared_ptr<TDataDirectory> database = ReadDatabase();
    const bool endTransaction = Params().ReadBool();
    const bool flush = Params().ReadBool();
    // The wire carries the end byte first and the flush byte second, while this call takes them
    // the other way round. Both are bool, so a swap would compile without a word.
    database->CommitTransaction(flush, endTransaction);
    BeginReply(0);
    FinishReply();
}

void TServerThread::RollbackTransaction() {
    const std::shared_ptr<TDataDirectory> database = ReadDatabase();
    database->RollbackTransaction();
    BeginReply(0);
    FinishReply();
}

// ---- Backup and restore -------------------------------------------------------------------

// A plain name in the database's own folder, as EXPORT and IMPORT of a
// served statement take it: no path, no way up, no engine file, and never a
// file of the in-memory database, whose folder is on no disk.
rtl::ShortString TServerThread::BackupFileName(const TDataDirectory& database, const rtl::ShortString& name) {
    TDataEngine& engine = GetDataEngine();
    // The checks and the final path use the same trimmed text, so what was checked is what gets
    // opened. The error shows the name as it was sent.
    const std::string_view trimmed = TrimText(name.view());
    if (database.IsInMemory() || !IsPlainFileName(trimmed) || IsEngineFileName(engine, trimmed))
        engine.RaiseError(ZELTRA_OSEACCES, {.DatabaseName = database.DatabaseName(), .TableName = name});
    return rtl::ShortString(AddPathDelimiter(database.Directory()).str() + std::string(trimmed));
}

void TServerThread::Backup() {
    const std::shared_ptr<TDataDirectory> database = ReadDatabase();
    // Parameters are read in the order the client wrote them, and all of them before the first
    // check. Moving one read shifts the meaning of every one after it.
    const rtl::ShortString fileName = Params().ReadShortString();
    const rtl::ShortString description = Params().ReadShortString();
    const auto compression = Params().ReadValue<uint8_t>();
    const std::vector<rtl::ShortString> tables = ReadTextList(Params(), Host().MaxMessageSize());
    const bool progress = Params().ReadBool();
    const bool messages = Params().ReadBool();
    CheckDatabaseRight(*database, drBackup);
    const rtl::ShortString backupFile = BackupFileName(*database, fileName);
    bool result = false;
    {
        // The block ends the callbacks before the reply begins, so no progress or message call can
        // come from the database while the reply is being written.
        TBackupCallbacks callbacks(*database, *this, progress, messages);
        result = database->Backup(backupFile, description, tables, compression);
    }
    BeginReply(0);
    Reply().WriteBool(result);
    FinishReply();
}

void TServerThread::BackupInfo() {
    const std::shared_ptr<TDataDirectory> database = ReadDatabase();
    const rtl::ShortString fileName = Params().ReadShortString();
    // Looking into a backup takes the restore right, not the backup right.
    CheckDatabaseRight(*database, drRestore);
    TBackupHeader info;
    const bool result = database->GetBackupInfo(BackupFileName(*database, fileName), info);
    BeginReply(0);
    // All four values are written even when the result is false, with the header then holding
    // whatever the call left in it, so the client reads one fixed layout.
    Reply().WriteBool(result);
    Reply().WriteText(info.Description.view());
    Reply().WriteValue<double>(info.BackupDateTime);
    WriteTextList(Reply(), info.Tables);
    FinishReply();
}

void TServerThread::Restore() {
    const std::shared_ptr<TDataDirectory> database = ReadDatabase();
    const rtl::ShortString fileName = Params().ReadShortString();
    // Unlike a backup request, this one has neither description nor compression between the file
    // name and the tables.
    const std::vector<rtl::ShortString> tables = ReadTextList(Params(), Host().MaxMessageSize());
    const bool progress = Params().ReadBool();
    const bool messages = Params().ReadBool();
    CheckDatabaseRight(*database, drRestore);
    const rtl::ShortString backupFile = BackupFileName(*database, fileName);
    bool result = false;
    {
        TBackupCallbacks callbacks(*database, *this, progress, messages);
        result = database->Restore(backupFile, tables);
    }
    BeginReply(0);
    // A false result travels as an ordinary reply; only a raised error takes the other way out.
    Reply().WriteBool(result);
    FinishReply();
}

// ---- The user and the server ----------------------------------------------------------------

void TServerThread::ChangeOwnPassword() {
    const rtl::ShortString userName = Params().ReadShortString();
    const rtl::ShortString password = Params().ReadShortString();
    const bool own = rtl::AnsiSameText(userName.view(), GetUserName().view());
    // For another user's name the left side already decides, so the configuration is never asked
    // to change it. A failed change raises the same error, so the answer does not tell whether the
    // other name exists.
    if (!own || !server_.Configuration().ChangeUserPassword(userName.view(), password.view()))
        Host().Engine().RaiseError(ZELTRA_REMOTENOUSER, {.UserName = userName});
    BeginReply(0);
    FinishReply();
}

void TServerThread::ConfigurationNames(bool procedures) {
    TConfiguration& configuration = server_.Configuration();
    // Both lists are asked for in the name of the thread's user, not one named by the client.
    const std::vector<std::string> names = procedures
                                               ? configuration.GetProcedureNames(GetUserName().view(), true)
                                               : configuration.GetDatabaseNames(GetUserName().view(), true);
    BeginReply(0);
    WriteTextList(Reply(), names);
    FinishReply();
}

void TServerThread::DatabaseUserRights() {
    const rtl::ShortString databaseName = Params().ReadShortString();
    const rtl::ShortString userName = Params().ReadShortString();
    TDataEngine& engine = Host().Engine();
    TConfiguration& configuration = server_.Configuration();
    const TErrorContext noUser{.UserName = userName, .DatabaseName = databaseName};
    // The user is checked before the database: someone asking about another user gets the same
    // error whether or not the database exists.
    if (!rtl::AnsiSameText(userName.view(), GetUserName().view()))
        engine.RaiseError(ZELTRA_REMOTENODBUSER, noUser);
    if (!configuration.GetDatabaseInfo(databaseName.view()))
        engine.RaiseError(ZELTRA_REMOTENODB, {.DatabaseName = databaseName});
    const std::optional<uint32_t> rights =
        configuration.GetDatabaseUserRights(databaseName.view(), userName.view());
    // No entry is not the same as no rights: a missing entry raises, while an entry with no bits
    // set is answered with 0.
    if (!rights) engine.RaiseError(ZELTRA_REMOTENODBUSER, noUser);
    BeginReply(0);
    // The bits go out unchanged in a signed field, so a set top bit would read as a negative
    // number.
    Reply().WriteValue<int32_t>(static_cast<int32_t>(*rights));
    FinishReply();
}

void TServerThread::ServerFacts(uint16_t code) {
    BeginReply(0);
    // Each case writes exactly one value, a text or a double, and the client knows which from the
    // code it sent.
    switch (code) {
        case REQUEST_GETSERVERNAME:
            Reply().WriteText(server_.ServerName());
            break;
        case REQUEST_GETSERVERDESC:
            Reply().WriteText(server_.ServerDescription());
            break;
        case REQUEST_GETDATETIME:
            Reply().WriteValue<double>(rtl::Now());
            break;
        // Of the codes dispatched here only the UTC time is left for this branch. A new code added
        // to the dispatch without its own case would be answered with that time.
        default:
            Reply().WriteValue<double>(os::NowUTC());
            break;
    }
    FinishReply();
}

}  // namespace zeltra
