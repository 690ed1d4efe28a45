// The cursor's side of the table's locks: when each is taken, what it skips,
// and how the cursor reacts to a change a lock reveals; and the table's
// information: the size of its files and its header values. The lock state itself (locked records, the table
// lock, semaphores) belongs to the shared table, so every cursor of a database sees the same locks.
//
// An exclusive cursor, and one whose files may only be read, takes no record,
// table, read or write lock: nobody else can be writing. Semaphores are
// flags between applications and are taken in any case.

#include "engine/cursor/data_cursor.h"
#include "engine/foundation/core/data_engine.h"
#include "engine/foundation/core/request_codes.h"
#include "engine/foundation/core/run_then_finish.h"
#include "engine/storage/files/index_page_layout.h"
#include "engine/storage/tables/data_table.h"

namespace zeltra {

void TDataCursor::RefreshAfterLock(bool headersChanged) {
    // A stopped commit the lock found and put back is told now, not at the next open.
    LogTableFindings();
    if (headersChanged || TableChanged()) RefreshCursor();
}

void TDataCursor::LogTableFindings() {
    for (const std::string& line : table_->TakeOpenFindings()) DoLogMessage(line);
}

void TDataCursor::LockRecord(int32_t recordNo) {
    if (LocksSkipped()) return;
    if (recordNo == 0) recordNo = GetCurrentRecordNo();
    // The server locked it already with the request that asked for it: the client's table only notes it.
    if (IsRemote()) {
        table_->LockRecord(recordNo);
        return;
    }
    const bool headersChanged = table_->LockRecord(recordNo);
    // A lock its caller never learns it holds would stay until the table
    // closes: a failing refresh gives it back.
    RunOrUndo([&] { RefreshAfterLock(headersChanged); }, [&] { table_->UnlockRecord(recordNo); });
}

void TDataCursor::UnlockRecord(int32_t recordNo) {
    if (LocksSkipped()) return;
    if (IsRemote()) return RemoteUnlockRecord(recordNo);
    table_->UnlockRecord(recordNo);
}

void TDataCursor::LockTable() {
    if (LocksSkipped()) return;
    if (IsRemote()) return RemoteLockTable();
    const bool headersChanged = table_->LockTable();
    RunOrUndo([&] { RefreshAfterLock(headersChanged); }, [&] { table_->UnlockTable(); });
}

void TDataCursor::UnlockTable() {
    if (LocksSkipped()) return;
    if (IsRemote()) return RemoteUnlockTable();
    table_->UnlockTable();
}

void TDataCursor::WriteLockTable() {
    // A remote table is written by the server, under the server's write lock.
    if (LocksSkipped() || IsRemote()) return;
    const bool headersChanged = table_->WriteLock();
    RunOrUndo([&] { RefreshAfterLock(headersChanged); }, [&] { table_->WriteUnlock(); });
}

void TDataCursor::WriteUnlockTable() {
    if (LocksSkipped() || IsRemote()) return;
    table_->WriteUnlock();
}

bool TDataCursor::LockSemaphore(int32_t slot) {
    if (table_ == nullptr) return false;
    if (IsRemote()) return RemoteSemaphore(REQUEST_LOCKSEMAPHORE, slot);
    return table_->LockSemaphore(slot);
}

bool TDataCursor::UnlockSemaphore(int32_t slot) {
    if (table_ == nullptr) return false;
    if (IsRemote()) return RemoteSemaphore(REQUEST_UNLOCKSEMAPHORE, slot);
    return table_->UnlockSemaphore(slot);
}

int64_t TDataCursor::GetTableSize() {
    if (table_ == nullptr) return 0;
    if (IsRemote()) return RemoteTableSize();
    TDataTable& table = *table_;
    int64_t size = table.DataFile().EngineFile().GetSize() + table.IndexFile().EngineFile().GetSize();
    if (table.HasBlobFields()) size += table.BlobFile().EngineFile().GetSize();
    return size;
}

int32_t TDataCursor::GetIndexPageDataSize() const {
    return static_cast<int32_t>(GetIndexPageSize()) - kPageHeaderSize;
}

uint16_t TDataCursor::GetRecordSize() const {
    return table_->DataFile().GetRecordSize();
}

uint16_t TDataCursor::GetFieldCount() const {
    return table_->DataFile().GetFieldCount();
}

uint16_t TDataCursor::GetBlobFieldCount() const {
    return table_->DataFile().GetBlobFieldCount();
}

uint32_t TDataCursor::GetLastAutoIncValue() const {
    return table_->DataFile().GetLastAutoIncValue();
}

uint32_t TDataCursor::GetBlobBlockSize() const {
    return table_->DataFile().GetBlobBlockSize();
}

uint32_t TDataCursor::GetIndexPageSize() const {
    return table_->DataFile().GetIndexPageSize();
}

uint16_t TDataCursor::GetUserMajorVersion() const {
    return table_->DataFile().GetUserMajorVersion();
}

uint16_t TDataCursor::GetUserMinorVersion() const {
    return table_->DataFile().GetUserMinorVersion();
}

rtl::ShortString TDataCursor::GetTableVersion() const {
    return TDataEngine::GetTableVersionText(table_->DataFile().GetVersion());
}

}  // namespace zeltra
