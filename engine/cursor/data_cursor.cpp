#include "engine/cursor/data_cursor.h"

#include <cstring>
#include <vector>

#include "engine/foundation/core/data_engine.h"
#include "engine/foundation/core/request_codes.h"
#include "engine/foundation/text/path_names.h"
#include "engine/storage/files/record.h"
#include "engine/storage/tables/data_directory.h"
#include "engine/storage/tables/data_session.h"
#include "engine/storage/tables/data_table.h"
#include "engine/wire/message_writer.h"

namespace zeltra {
namespace {

// A table name as a cursor keeps it: the file name part without the data
// extension, at most 60 characters.
rtl::ShortString CleanTableName(const rtl::ShortString& name) {
    const rtl::ShortString base = ExtractFileBaseName(name, GetDataEngine().TableDataExtension);
    return rtl::ShortString(base.view().substr(0, TFieldDefinition::kMaxNameLength));
}

}  // namespace

TDataCursor::TDataCursor(TDataDirectory& database, bool noServerCursor) : database_(database) {
    if (database.IsRemote() && !noServerCursor) {
        Exchange(
            REQUEST_CREATECURSOR,
            [&](TMessageWriter& request) { request.WriteValue<uint32_t>(database.RemoteHandle()); },
            [&](TMessageReader& reply) { ServerHandle = reply.ReadValue<uint32_t>(); });
    }
    database_.AddCursor(this);
}

TDataCursor::~TDataCursor() {
    database_.RemoveCursor(this);
    try {
        FreeCursor();
    } catch (const std::exception&) {
        // A destructor cannot report; the table's own close has written what it could.
    }
}

TDataCursor* TDataCursor::FindCursor(int32_t handle) {
    return dynamic_cast<TDataCursor*>(TSafeObject::FindByHandle(handle));
}

void TDataCursor::FreeCursor() {
    CloseCursor(true);
    FreeServerCursor();
}

TDataSession& TDataCursor::GetSession() const {
    return database_.Session();
}

bool TDataCursor::IsRemote() const {
    return database_.IsRemote();
}

// ---- Names ---------------------------------------------------------------------------------

void TDataCursor::SetTableName(const rtl::ShortString& name) {
    CheckClosed();
    tableName_ = CleanTableName(name);
}

void TDataCursor::SetDisplayName(const rtl::ShortString& name) {
    displayName_ = CleanTableName(name);
}

rtl::ShortString TDataCursor::GetDisplayName() const {
    return displayName_.empty() ? tableName_ : displayName_;
}

rtl::ShortString TDataCursor::GetDatabaseName() const {
    return database_.GetDisplayName();
}

void TDataCursor::RaiseTableError(uint16_t code, std::string_view fieldName,
                                  std::string_view indexName) const {
    GetDataEngine().RaiseError(code, {.DatabaseName = GetDatabaseName(),
                                      .TableName = GetDisplayName(),
                                      .FieldName = rtl::ShortString(fieldName),
                                      .IndexName = rtl::ShortString(indexName)});
}

// ---- First steps of table operations ---------------------------------------------------------

void TDataCursor::CommitPendingTransaction() {
    // A temporary result table takes no part in the database's transactions.
    if (ResultCursor && Temporary) return;
    database_.CommitPendingTransaction();
}

void TDataCursor::CheckExclusive() {
    if (!Exclusive) RaiseTableError(ZELTRA_NEEDEXCLACCESS);
    // What follows changes the table as a whole, not by the record writes
    // that keep every entry leading to its record.
    consistentUnderRollbacks_.reset();
}

void TDataCursor::CheckWritable() {
    if (ReadOnly) RaiseTableError(ZELTRA_OSEACCES);
}

void TDataCursor::CheckClosed() const {
    if (active_) RaiseTableError(ZELTRA_TABLEOPEN);
}

// ---- Services to the storage layer ------------------------------------------------------------

bool TDataCursor::ReadLockTable() {
    return !LocksSkipped() && table_ != nullptr && table_->ReadLock();
}

bool TDataCursor::TryReadLockTable() {
    // Nobody else writes the table of an exclusive cursor, and a server's cursor locks there.
    return Exclusive || IsRemote() || LocksSkipped() || table_ == nullptr || table_->TryReadLock();
}

TDataFile& TDataCursor::TableDataFile() {
    return table_->DataFile();
}

TBlobFile& TDataCursor::TableBlobFile() {
    return table_->BlobFile();
}

const TFieldDefinition* TDataCursor::GetTableFieldDef(int16_t fieldNo) const {
    if (fieldNo < 0) return table_->DataFile().GetFieldDef(fieldNo);
    return table_->DataFile().FindFieldDefByNumber(fieldNo);
}

const uint64_t& TDataCursor::TableFieldDefsStampSource() const {
    return table_->DataFile().FieldDefsStamp();
}

void TDataCursor::CopyIndexFileTo() {
    table_->CopyIndexFileTo(database_);
}

void TDataCursor::RestoreIndexBackup(bool skipRestore) {
    table_->RestoreIndexBackup(database_, skipRestore, false);
}

void TDataCursor::DiscardBuffers(bool rereadHeaders, bool rereadIndexDescs) {
    table_->DiscardBuffers(false, rereadHeaders, rereadIndexDescs);
}

void TDataCursor::PurgeRecord(int32_t recordNo, std::span<const uint8_t> record) {
    std::vector<uint8_t> image(record.begin(), record.end());
    // The steps of a delete after its index keys: BLOB values cut to 0 with
    // their chains kept for the slot, the full-text keys, then the slot.
    DeleteRecordBlobs(image);
    DeleteTextIndexEntries(image);
    WritePostedBlobs(TBlobPost::Delete, image);
    TDataFile& file = table_->DataFile();
    TRecord* slot = nullptr;
    file.GetRecordBuffer(nullptr, recordNo, false, TReadDirection::None, slot);
    // The slot keeps the references and stamps its chains now carry.
    slot->SetData(image.data());
    file.ChainFreeRecord(*slot);
    file.ReleaseRecordBuffer(slot);
    DecTableRecordCount();
}

int32_t TDataCursor::GetProgressPercentStep() const {
    return GetSession().GetProgressPercentStep();
}

}  // namespace zeltra
