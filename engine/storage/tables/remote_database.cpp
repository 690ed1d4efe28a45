// The remote form of a database: every operation is one request through the
// session's connection, with the database's handle first. The client keeps
// only the transaction state the server confirmed.
#include <string>

#include "engine/foundation/core/data_engine.h"
#include "engine/foundation/core/request_codes.h"
#include "engine/storage/backup/backup_file.h"
#include "engine/storage/tables/data_directory.h"
#include "engine/storage/tables/data_session.h"
#include "engine/storage/tables/data_table.h"
#include "engine/wire/callback_kinds.h"
#include "engine/wire/remote_connection.h"
#include "engine/wire/text_lists.h"
#include "engine/wire/wire_versions.h"

namespace zeltra {

// Carries a remote database's work to the server: table lookups, transactions, backup and restore
// all go through Exchange, which lets the caller add its parameters after the handle and read the
// reply. Callbacks that arrive during a request are passed on to the local progress and message
// handlers. The transaction methods set their flags after Exchange returns, so an exception from
// it leaves the flags as they were.
void TDataDirectory::Exchange(uint16_t code, const std::function<void(TMessageWriter&)>& params,
                              const std::function<void(TMessageReader&)>& readReply) const {
    session_.ConnectionOrRaise().Exchange(
        code,
        [&](TMessageWriter& w) {
            w.WriteValue<uint32_t>(remote_->Handle);
            // An empty params, as a rollback passes, makes a request of the handle alone.
            if (params) params(w);
        },
        readReply,
        [&](uint16_t kind, TMessageReader& fields) {
            // A callback of another kind is passed over with its fields unread.
            if (static_cast<TCallbackKind>(kind) == TCallbackKind::SteppedProgress) {
                const rtl::ShortString label = fields.ReadShortString();
                // The label is read in a statement of its own because C++ does not fix the order
                // in which arguments are evaluated: two reads inside the call could take the
                // number first.
                DoProgress(label, fields.ReadValue<uint16_t>());
            } else if (static_cast<TCallbackKind>(kind) == TCallbackKind::LogMessage) {
                DoMessage(fields.ReadText());
            }
        });
}

// Guards work that needs local files: a remote database raises with its remote and database names,
// a local one passes.
void TDataDirectory::CheckLocal() const {
    if (IsRemote())
        GetDataEngine().RaiseError(ZELTRA_REMOTECONNECT,
                                   {.RemoteName = session_.GetRemoteName(), .DatabaseName = databaseName_});
}

void TDataDirectory::GetRemoteTableNames(std::vector<rtl::ShortString>& list) const {
    Exchange(REQUEST_GETTABLENAMES, nullptr, [&](TMessageReader& reply) { list = ReadTextList(reply); });
}

bool TDataDirectory::RemoteTableExists(const rtl::ShortString& name) const {
    bool exists = false;
    Exchange(
        REQUEST_TABLEEXISTS, [&](TMessageWriter& w) { w.WriteText(name.view()); },
        [&](TMessageReader& reply) { exists = reply.ReadBool(); });
    return exists;
}

// Works on the client's own table list and sends no request. A name that is not in the list is no
// error.
void TDataDirectory::ForgetRemoteTable(const rtl::ShortString& name) {
    CheckTableName(name);
    std::size_t index = 0;
    if (!FindTable(TableKey(name, false), index)) return;
    TDataTable& table = *tables_[index];
    // Raised before the table is taken out, so one still in use stays in the list.
    if (table.UseCount() > 0) RaiseTableError(ZELTRA_OSEACCES, name);
    TakeTable(table);
}

void TDataDirectory::StartRemoteTransaction(const std::vector<rtl::ShortString>& tables) {
    // A server before table lists makes every transaction one of all tables.
    const bool sendsTables = session_.RemoteConnection() != nullptr &&
                             session_.RemoteConnection()->ServerVersion() >= wire_version::kTransactionTables;
    Exchange(REQUEST_STARTTRANS, [&](TMessageWriter& w) {
        // For an older server the list is left out altogether, not sent empty.
        if (sendsTables) WriteTextList(w, tables);
    });
    // Two tables named to an older server still give false, since its transaction covers all
    // tables; an empty list gives false on a newer one.
    restrictedTransaction_ = sendsTables && !tables.empty();
    inTransaction_ = true;
}

void TDataDirectory::CommitRemoteTransaction(bool flush, bool endTransaction) {
    Exchange(REQUEST_COMMITTRANS, [&](TMessageWriter& w) {
        // The order on the wire is the reverse of the parameters'. Both are bools, so a swap would
        // compile unnoticed.
        w.WriteBool(endTransaction);
        w.WriteBool(flush);
    });
    // A commit that does not end the transaction leaves the client inside it.
    if (endTransaction) inTransaction_ = false;
}

void TDataDirectory::RollbackRemoteTransaction() {
    Exchange(REQUEST_ROLLBACKTRANS, nullptr);
    inTransaction_ = false;
}

void TDataDirectory::FollowServedTransaction(bool inTransaction, bool restricted) {
    inTransaction_ = inTransaction;
    // Restricted counts only within a transaction: (false, true) stores false for both.
    restrictedTransaction_ = inTransaction && restricted;
}

bool TDataDirectory::RemoteBackup(const rtl::ShortString& backupFile, const rtl::ShortString& description,
                                  const std::vector<rtl::ShortString>& tables, uint8_t compression) {
    // Comes before the request, so if this commit raises, no backup is asked for.
    CommitPendingTransaction();
    bool result = false;
    Exchange(
        REQUEST_BACKUP,
        [&](TMessageWriter& w) {
            w.WriteText(backupFile.view());
            w.WriteText(description.view());
            w.WriteValue<uint8_t>(compression);
            WriteTextList(w, tables);
            // The two flags tell the server whether a progress and a message callback are set
            // here.
            w.WriteBool(static_cast<bool>(progressCallback_));
            w.WriteBool(static_cast<bool>(messageCallback_));
        },
        [&](TMessageReader& reply) { result = reply.ReadBool(); });
    return result;
}

bool TDataDirectory::GetRemoteBackupInfo(const rtl::ShortString& backupFile, TBackupHeader& info) const {
    bool result = false;
    Exchange(
        REQUEST_BACKUPINFO, [&](TMessageWriter& w) { w.WriteText(backupFile.view()); },
        [&](TMessageReader& reply) {
            result = reply.ReadBool();
            // Read even when the result is false, so the reply must carry these fields either way,
            // and info is overwritten in both cases.
            info.Description = reply.ReadShortString();
            info.BackupDateTime = reply.ReadValue<double>();
            info.Tables = ReadTextList(reply);
        });
    return result;
}

bool TDataDirectory::RemoteRestore(const rtl::ShortString& backupFile,
                                   const std::vector<rtl::ShortString>& tables) {
    // As in a backup, pending changes are committed before the request goes out.
    CommitPendingTransaction();
    bool result = false;
    Exchange(
        REQUEST_RESTORE,
        [&](TMessageWriter& w) {
            // The fields follow the backup's order, but without description and compression.
            w.WriteText(backupFile.view());
            WriteTextList(w, tables);
            w.WriteBool(static_cast<bool>(progressCallback_));
            w.WriteBool(static_cast<bool>(messageCallback_));
        },
        [&](TMessageReader& reply) { result = reply.ReadBool(); });
    return result;
}

}  // namespace zeltra
