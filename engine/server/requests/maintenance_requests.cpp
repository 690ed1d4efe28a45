// The requests that run a cursor's table operations on the server: header
// and size, create and alter, verify and repair, upgrade, empty, delete,
// rename, optimise and copy, text import and export, streams, and indexes.
// The operations that name a table give the server cursor that name and
// make it exclusive and writable first.
//
// What the client sends is checked before anything is allocated or
// touched: at most 1023 fields, at most 31 index slots, a stop-word count
// from -1 to a cap, a stream exactly as long as its size says. Files of
// import and export are plain names in the database's folder; a copy's
// target database is a served one the user may create tables in.
#include <memory>
#include <string>
#include <vector>

#include "engine/cursor/data_cursor.h"
#include "engine/cursor/maintenance/table_design.h"
#include "engine/foundation/core/data_engine.h"
#include "engine/foundation/text/char_classes.h"
#include "engine/foundation/text/object_names.h"
#include "engine/server/requests/bad_parameter.h"
#include "engine/server/connections/base_session.h"
#include "engine/server/server_host.h"
#include "engine/server/connections/server_thread.h"
#include "engine/server/connections/thread_callbacks.h"
#include "engine/sql/definitions/transfer_file_name.h"
#include "engine/storage/files/data_header.h"
#include "engine/storage/tables/data_directory.h"
#include "engine/wire/wire_versions.h"

namespace zeltra {
namespace {

// ReadFieldDefinitions holds both a table design and the column list of a text transfer to this
// cap before it sizes a vector; a 16-bit count alone could ask for 65535 definitions.
constexpr int32_t kMaxFields = 1023;
constexpr int32_t kMaxStopWords = 65535;

// The rights export needs beside reading: any one of them.
constexpr uint32_t kExportRights = drInsert | drUpdate | drDelete;

// A table name the client gives for a new table names one in a database, never a path.
void CheckPlainTableName(TDataEngine& engine, const rtl::ShortString& name) {
    // Rename and copy call this on the new name before the cursor acts on it, so a refused name
    // leaves the source table as it was.
    if (!IsValidObjectName(name.view(), false)) engine.RaiseError(ZELTRA_OSEACCES, {.TableName = name});
}

// Clients before stream modes send none: their streams hold records to append.
TStreamMode ReadStreamMode(TDataEngine& engine, TMessageReader& params, bool sent) {
    // With sent false no byte is consumed, which keeps the parameters that follow in step for an
    // older client. The cast takes any byte as it comes; the comparison below is what limits the
    // result to the three known modes.
    const auto mode = static_cast<TStreamMode>(sent ? params.ReadValue<uint8_t>() : 0);
    if (mode != TStreamMode::Records && mode != TStreamMode::RecordsWithIdentity &&
        mode != TStreamMode::ChangedRecords)
        RaiseBadParameter(engine, "Invalid stream mode");
    return mode;
}

// The full-text parameters of create and alter.
void ReadTextIndexOptions(TDataEngine& engine, TMessageReader& params, TTableOptions& options) {
    // The count has three cases: -1 leaves TextIndexStopWords unset, 0 sets it to an empty list,
    // and 3 sets it and reads three texts.
    const auto count = params.ReadValue<int32_t>();
    if (count < -1 || count > kMaxStopWords)
        RaiseBadParameter(engine, "Invalid stop-word count " + std::to_string(count));
    if (count >= 0) {
        // The list is created before the loop so that a count of 0 still leaves a present, empty
        // list, distinct from the absent one of -1.
        options.TextIndexStopWords.emplace();
        for (int32_t word = 0; word < count; ++word) options.TextIndexStopWords->push_back(params.ReadText());
    }
    // Both character texts follow in the message whatever the count was, so they are read outside
    // the branch.
    options.TextIndexSpaceChars = TextToCharSet(params.ReadText());
    options.TextIndexIncludeChars = TextToCharSet(params.ReadText());
}

// The settings create and alter share, from the locale to the last auto-increment value.
void ReadTableOptions(TMessageReader& params, TTableOptions& options) {
    // Each read takes the next parameter of the message, so the order of these lines is the wire
    // format. Swapping two of the same type, such as the two version numbers, would raise no error
    // and just store them in each other's place.
    options.LocaleID = params.ReadValue<int32_t>();
    options.UserMajorVersion = params.ReadValue<uint16_t>();
    options.UserMinorVersion = params.ReadValue<uint16_t>();
    options.Encrypted = params.ReadBool();
    options.Password = params.ReadShortString();
    options.Description = params.ReadShortString();
    options.IndexPageSize = params.ReadValue<int32_t>();
    options.BlobBlockSize = params.ReadValue<int32_t>();
    options.LastAutoIncValue = params.ReadValue<int32_t>();
}

std::vector<TFieldDefinition> ReadFieldDefinitions(TDataEngine& engine, TMessageReader& params) {
    // The count is unsigned, so only the upper bound needs a check. 0 is allowed and gives an
    // empty list.
    const auto count = params.ReadValue<uint16_t>();
    if (count > kMaxFields) RaiseBadParameter(engine, "Invalid field count " + std::to_string(count));
    std::vector<TFieldDefinition> fields(count);
    for (TFieldDefinition& field : fields) params.ReadExact(field.bytes);
    return fields;
}

// The field count, the fields and the index list.
void ReadDefinitions(TDataEngine& engine, TMessageReader& params, TTableDesign& design) {
    design.Fields = ReadFieldDefinitions(engine, params);
    const auto count = params.ReadValue<uint8_t>();
    // The list holds count + 1 entries, in slots 0 to count, so the last one must stay below
    // kTextIndexSlot, which is read separately. The sum is computed as int and cannot wrap: a
    // count of 255 gives 256, not 0.
    if (count + 1 > kTextIndexSlot) RaiseBadParameter(engine, "Invalid index count " + std::to_string(count));
    design.IndexCount = count;
    // The bound is inclusive on purpose. A count of 2 reads slots 0, 1 and 2, and a count of 0
    // still reads slot 0; the text index always comes after them.
    for (int slot = 0; slot <= count; ++slot) params.ReadExact(design.Indexes[slot].bytes);
    params.ReadExact(design.Indexes[kTextIndexSlot].bytes);
}

}  // namespace

// Picks the handler by request code and returns true once it has run. For any other code it
// returns false with nothing read from the message. Handlers that serve two codes are given the
// code, because they choose the right to check, the parameters to read or the operation to run by
// it.
bool TServerThread::DispatchMaintenanceRequest(uint16_t code) {
    switch (code) {
        case REQUEST_GETDATAHEADER:
            GetDataHeader();
            return true;
        case REQUEST_TABLESIZE:
            GetTableSize();
            return true;
        case REQUEST_CREATETABLE:
        case REQUEST_ALTERTABLE:
            CreateOrAlterTable(code);
            return true;
        case REQUEST_REPAIRTABLE:
            RepairTable();
            return true;
        case REQUEST_UPGRADETABLE:
            UpgradeTable();
            return true;
        case REQUEST_EMPTYTABLE:
            EmptyTable();
            return true;
        case REQUEST_DELETETABLE:
        case REQUEST_RENAMETABLE:
            DeleteOrRenameTable(code);
            return true;
        case REQUEST_OPTIMIZETABLE:
            OptimizeTable();
            return true;
        case REQUEST_COPYTABLE:
            CopyTable();
            return true;
        case REQUEST_IMPORTTABLE:
        case REQUEST_EXPORTTABLE:
            TransferTextFile(code);
            return true;
        case REQUEST_LOADFROMSTREAM:
            LoadFromStream();
            return true;
        case REQUEST_SAVETOSTREAM:
            SaveToStream();
            return true;
        case REQUEST_ADDPRIMARYINDEX:
        case REQUEST_ADDSECONDARYINDEX:
            AddIndex(code);
            return true;
        case REQUEST_DELETEINDEX:
        case REQUEST_DELETEALLINDEXES:
            DeleteIndexes(code);
            return true;
        default:
            return false;
    }
}

// Reads the cursor handle and then the table name, leaving the message at the request's own
// parameters. The right is checked before the cursor changes, so a refused request leaves its
// table name and flags alone. Requests that start here answer without cursor state.
std::shared_ptr<TDataCursor> TServerThread::ReadNamedCursor(TDatabaseRight right) {
    std::shared_ptr<TDataCursor> cursor = ReadCursor(false);
    const rtl::ShortString tableName = Params().ReadShortString();
    CheckDatabaseRight(cursor->Database(), right);
    NameTable(*cursor, tableName);
    cursor->Exclusive = true;
    cursor->ReadOnly = false;
    return cursor;
}

// Checks the name against the cursor's own database before the cursor takes it. ReadNamedCursor
// and GetDataHeader both go through here, so the two steps stay together.
void TServerThread::NameTable(TDataCursor& cursor, const rtl::ShortString& name) {
    cursor.Database().CheckTableName(name);
    cursor.SetTableName(name);
}

// The client's position follows the cursor handle directly in the message, so it must be taken
// before any other parameter. Callers check their database right after this returns.
std::shared_ptr<TDataCursor> TServerThread::ReadPositionedCursor() {
    std::shared_ptr<TDataCursor> cursor = ReadCursor();
    ReadClientPosition(*cursor);
    return cursor;
}

// A reply with no values tells the client the operation finished. Handlers call it last, so an
// error raised by the operation means this reply is never begun.
void TServerThread::ReplyEmpty() {
    BeginReply(0);
    FinishReply();
}

void TServerThread::GetDataHeader() {
    const std::shared_ptr<TDataCursor> cursor = ReadCursor(false);
    NameTable(*cursor, Params().ReadShortString());
    TDataHeader header;
    rtl::ShortString password;
    cursor->GetDataHeader(header, password, 255);
    BeginReply(0);
    Reply().WriteParam(header.bytes);
    Reply().WriteText(password.view());
    FinishReply();
}

void TServerThread::GetTableSize() {
    // The message carries no table name here: the size is that of the table the cursor already
    // has.
    const std::shared_ptr<TDataCursor> cursor = ReadCursor();
    BeginReply(0);
    Reply().WriteValue<int64_t>(cursor->GetTableSize());
    FinishReply();
}

// Create and alter share one message layout except for their flags: create sends the temporary
// flag before the options and the overwrite flag after them, alter sends three flags after them.
// Everything is read before the cursor acts, so a bad count is refused before the table is created
// or altered.
void TServerThread::CreateOrAlterTable(uint16_t code) {
    const bool create = code == REQUEST_CREATETABLE;
    TDataEngine& engine = Host().Engine();
    const std::shared_ptr<TDataCursor> cursor = ReadNamedCursor(create ? drCreate : drAlter);
    TTableDesign design;
    // The order of the operands matters: the flag is read only for create. Reading it first would
    // take a byte from an alter message that has none and shift every later parameter.
    const bool temporary = create && Params().ReadBool();
    ReadTableOptions(Params(), design.Options);
    ReadTextIndexOptions(engine, Params(), design.Options);
    bool noBackup = false;
    bool progress = false;
    bool dataLost = false;
    if (create) {
        design.Options.Overwrite = Params().ReadBool();
    } else {
        noBackup = Params().ReadBool();
        progress = Params().ReadBool();
        dataLost = Params().ReadBool();
    }
    // The definitions come after the flags of either branch, which is why the operation itself
    // waits for a second test of create.
    ReadDefinitions(engine, Params(), design);
    if (create) {
        // Temporary is a property of the cursor, not of the design, so it has to be set before
        // CreateTable runs.
        cursor->Temporary = temporary;
        cursor->CreateTable(design, false);
    } else {
        // The callbacks must be in place before AlterTable starts, since they serve that call.
        // Each flag goes both to the callback's maker and to AlterTable.
        cursor->SetProgressCallback(ProgressToClient(*this, progress));
        cursor->SetDataLostCallback(DataLostToClient(*this, dataLost));
        cursor->AlterTable(design, noBackup, progress, dataLost);
    }
    ReplyEmpty();
}

// Verifying and repairing are one request, told apart by verifyOnly. As ReadNamedCursor runs
// before that flag is read, a mere verification also needs drMaintain and an exclusive, writable
// cursor.
void TServerThread::RepairTable() {
    const std::shared_ptr<TDataCursor> cursor = ReadNamedCursor(drMaintain);
    const bool verifyOnly = Params().ReadBool();
    const bool fixBlobStamps = Params().ReadBool();
    const bool steppedProgress = Params().ReadBool();
    const bool log = Params().ReadBool();
    const bool forceIndexRebuild = Params().ReadBool();
    cursor->SetSteppedProgressCallback(SteppedProgressToClient(*this, steppedProgress));
    cursor->SetLogMessageCallback(LogMessageToClient(*this, log));
    const bool sound =
        cursor->RepairTable(verifyOnly, fixBlobStamps, steppedProgress, log, forceIndexRebuild, false);
    // The result of RepairTable is sent as a value, so a table found unsound is an answer and not
    // an error.
    BeginReply(0);
    Reply().WriteBool(sound);
    FinishReply();
}

void TServerThread::UpgradeTable() {
    const std::shared_ptr<TDataCursor> cursor = ReadNamedCursor(drMaintain);
    const bool steppedProgress = Params().ReadBool();
    const bool log = Params().ReadBool();
    cursor->SetSteppedProgressCallback(SteppedProgressToClient(*this, steppedProgress));
    cursor->SetLogMessageCallback(LogMessageToClient(*this, log));
    cursor->UpgradeTable(steppedProgress, log);
    ReplyEmpty();
}

// Works on the table the client's cursor already has, so no name is read and the exclusive and
// read-only flags are not touched. The reply carries the cursor's state, because the cursor stays
// in use on the emptied table.
void TServerThread::EmptyTable() {
    const std::shared_ptr<TDataCursor> cursor = ReadCursor();
    CheckDatabaseRight(cursor->Database(), drDelete);
    cursor->EmptyTable();
    ReplyCursorState(*cursor);
}

void TServerThread::DeleteOrRenameTable(uint16_t code) {
    const bool rename = code == REQUEST_RENAMETABLE;
    const std::shared_ptr<TDataCursor> cursor = ReadNamedCursor(rename ? drRename : drDrop);
    if (rename) {
        const rtl::ShortString newName = Params().ReadShortString();
        // The old name went through CheckTableName in ReadNamedCursor; the new one, read only for
        // a rename, is checked here.
        CheckPlainTableName(Host().Engine(), newName);
        cursor->RenameTable(newName);
    } else {
        cursor->DeleteTable();
    }
    ReplyEmpty();
}

void TServerThread::OptimizeTable() {
    const std::shared_ptr<TDataCursor> cursor = ReadNamedCursor(drMaintain);
    const rtl::ShortString indexName = Params().ReadShortString();
    // The client says whether to drop the backup, not whether to keep it.
    const bool noBackup = Params().ReadBool();
    const bool progress = Params().ReadBool();
    cursor->SetProgressCallback(ProgressToClient(*this, progress));
    cursor->OptimizeTable(indexName, noBackup, progress);
    ReplyEmpty();
}

void TServerThread::CopyTable() {
    const std::shared_ptr<TDataCursor> cursor = ReadCursor();
    const rtl::ShortString targetDatabase = Params().ReadShortString();
    const rtl::ShortString targetTable = Params().ReadShortString();
    const bool copyIndexes = Params().ReadBool();
    const bool progress = Params().ReadBool();
    // This covers the source only, and reading is all the copy needs there.
    CheckDatabaseRight(cursor->Database(), drRead);
    CheckPlainTableName(Host().Engine(), targetTable);
    cursor->SetProgressCallback(ProgressToClient(*this, progress));
    // The target is a served database: the copy finds it and checks the create right there.
    cursor->CopyTable(targetDatabase, targetTable, copyIndexes, progress);
    ReplyCursorState(*cursor);
}

// Import and export send the same message and differ in the rights they need and in the final
// call. Rights come first, then the options, the columns and the file name, so nothing is
// transferred until all of them have been accepted.
void TServerThread::TransferTextFile(uint16_t code) {
    const bool import = code == REQUEST_IMPORTTABLE;
    const std::shared_ptr<TDataCursor> cursor = ReadPositionedCursor();
    if (import) {
        CheckDatabaseRight(cursor->Database(), drInsert);
    } else {
        // Writing a table out to a file is more than reading it.
        CheckDatabaseRight(cursor->Database(), drRead);
        // One shared bit is enough: a user with drRead and drUpdate may export, while drRead alone
        // gives 0 here and is refused.
        if ((DatabaseRights(cursor->Database().DatabaseName()) & kExportRights) == 0)
            Host().Engine().RaiseError(
                ZELTRA_REMOTENOTAUTH,
                {.UserName = GetUserName(), .DatabaseName = cursor->Database().DatabaseName()});
    }
    // FieldDefs gets one entry for each column sent, in order: columns "Name", "" and "City" give
    // a pointer, null and a pointer. The pointers refer to definitions found through the cursor,
    // which is held until the transfer ends.
    TTextFileOptions options;
    const rtl::ShortString fileName = Params().ReadShortString();
    options.Delimiter = static_cast<char>(Params().ReadValue<uint8_t>());
    // Columns arrive as full field definitions, read and capped as for create, but only their
    // names are used below.
    const std::vector<TFieldDefinition> columns = ReadFieldDefinitions(Host().Engine(), Params());
    options.DateFormat = Params().ReadShortString();
    options.TimeFormat = Params().ReadShortString();
    options.DecimalSeparator = static_cast<char>(Params().ReadValue<uint8_t>());
    options.WithHeaders = Params().ReadBool();
    options.RemoteProgress = Params().ReadBool();
    // Each column is the cursor's field of its name; a column without a name is skipped.
    for (const TFieldDefinition& column : columns)
        options.FieldDefs.push_back(column.Name().empty() ? nullptr
                                                          : &cursor->FindFieldDef(column.Name().view()));
    // Refused before any file is touched.
    options.FileName = TransferFileName(cursor->Database(), fileName);
    cursor->SetProgressCallback(ProgressToClient(*this, options.RemoteProgress));
    if (import)
        cursor->ImportTable(options);
    else
        cursor->ExportTable(options);
    ReplyCursorState(*cursor);
}

void TServerThread::LoadFromStream() {
    const std::shared_ptr<TDataCursor> cursor = ReadPositionedCursor();
    CheckDatabaseRight(cursor->Database(), drInsert);
    const auto size = Params().ReadValue<int32_t>();
    const std::span<const uint8_t> stream = Params().ReadParam();
    // The sign is tested first because the cast would turn -1 into a huge unsigned number. A size
    // of 10 with 9 bytes behind it is refused as well.
    if (size < 0 || static_cast<std::size_t>(size) != stream.size())
        RaiseBadParameter("Invalid stream size " + std::to_string(size));
    // One version decides about two parameters, the mode and the record-error flag; an older
    // client sends neither.
    const bool withModes = ClientVersion >= wire_version::kStreamModes;
    const TStreamMode mode = ReadStreamMode(Host().Engine(), Params(), withModes);
    const bool progress = Params().ReadBool();
    // withModes comes first so that nothing is read for an older client. The flag is read before
    // the mode is compared, so it is consumed in every mode, yet it counts only for
    // ChangedRecords: with Records a sent true still gives false.
    const bool recordErrors = withModes && Params().ReadBool() && mode == TStreamMode::ChangedRecords;
    cursor->SetProgressCallback(ProgressToClient(*this, progress));
    cursor->SetRecordErrorCallback(RecordErrorToClient(*this, cursor->RecordSize(), recordErrors));
    // The span is only a view of the request's parameter. The copy gives the load bytes of its own
    // while its callbacks exchange messages with the client.
    const std::vector<uint8_t> held(stream.begin(), stream.end());
    cursor->LoadFromStream(held, mode, progress, recordErrors);
    ReplyCursorState(*cursor);
}

void TServerThread::SaveToStream() {
    const std::shared_ptr<TDataCursor> cursor = ReadPositionedCursor();
    CheckDatabaseRight(cursor->Database(), drRead);
    const TStreamMode mode =
        ReadStreamMode(Host().Engine(), Params(), ClientVersion >= wire_version::kStreamModes);
    const bool progress = Params().ReadBool();
    cursor->SetProgressCallback(ProgressToClient(*this, progress));
    // The stream is complete before the reply begins, so an error while saving cannot leave a
    // half-written reply.
    const std::vector<uint8_t> stream = cursor->SaveToStream(mode, progress);
    BeginReply(0);
    // The size goes ahead of the bytes, the same pair that LoadFromStream reads and compares.
    Reply().WriteValue<int32_t>(static_cast<int32_t>(stream.size()));
    Reply().WriteParam(stream);
    // The state is written into this reply, after the stream; ReplyCursorState would send a reply
    // of its own.
    WriteCursorState(*cursor);
    FinishReply();
}

void TServerThread::AddIndex(uint16_t code) {
    const std::shared_ptr<TDataCursor> cursor = ReadPositionedCursor();
    // Adding an index needs the right that creating a table does, and deleting one needs the right
    // that dropping a table does.
    CheckDatabaseRight(cursor->Database(), drCreate);
    TIndexDescriptor descriptor;
    Params().ReadExact(descriptor.bytes);
    const bool progress = Params().ReadBool();
    // An older client is never asked about lost data: it could not answer.
    const bool dataLost = ClientVersion >= wire_version::kIndexDataLost && Params().ReadBool();
    // Unlike AlterTable, the add calls below are not given these two flags, so the callbacks alone
    // carry them.
    cursor->SetProgressCallback(ProgressToClient(*this, progress));
    cursor->SetDataLostCallback(DataLostToClient(*this, dataLost));
    if (code == REQUEST_ADDPRIMARYINDEX)
        cursor->AddPrimaryIndex(descriptor, false);
    else
        cursor->AddSecondaryIndex(descriptor, false);
    ReplyCursorState(*cursor);
}

// An index name is in the message only when a single index is deleted, so it is read inside that
// branch, after the right has been checked.
void TServerThread::DeleteIndexes(uint16_t code) {
    const std::shared_ptr<TDataCursor> cursor = ReadPositionedCursor();
    CheckDatabaseRight(cursor->Database(), drDrop);
    if (code == REQUEST_DELETEINDEX)
        cursor->DeleteIndex(Params().ReadShortString());
    else
        cursor->DeleteAllIndexes();
    ReplyCursorState(*cursor);
}

}  // namespace zeltra
