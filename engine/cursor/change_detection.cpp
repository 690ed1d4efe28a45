// Change detection: a cursor remembers the change counters of its table's
// three file headers and, when they move, recomputes its range and finds its
// current record again. The counters compared are the shared table's, in
// memory: they move at once when another cursor of the database writes, and
// when a lock of this process re-reads headers another process wrote. An
// exclusive cursor looks only for a rollback of its table.
#include "engine/cursor/data_cursor.h"
#include "engine/foundation/core/request_codes.h"
#include "engine/storage/tables/data_session.h"
#include "engine/storage/tables/data_table.h"

namespace zeltra {

TDataCursor::TChangeCounters TDataCursor::CurrentCounters() const {
    TDataTable& table = *table_;
    return {.Data = table.DataFile().GetChangeCount(),
            .Index = table.IndexFile().GetChangeCount(),
            .Blob = table.HasBlobFields() ? table.BlobFile().GetChangeCount() : 0,
            .Rollbacks = table.RollbackCount()};
}

void TDataCursor::SaveChangeCounters() {
    savedCounters_ = CurrentCounters();
}

bool TDataCursor::TableChanged() const {
    // A rollback puts the table back beneath every cursor, an exclusive one's
    // too: the only count such a cursor reads.
    if (table_->RollbackCount() != savedCounters_.Rollbacks) return true;
    if (Exclusive || readOnlyFiles_) return false;
    return !(CurrentCounters() == savedCounters_);
}

void TDataCursor::RefreshCursor() {
    recordReadUnder_.reset();
    SaveChangeCounters();
    UpdateRangeAndFilters();
    ResyncAfterChange();
}

void TDataCursor::RefreshIfChanged() {
    if (NoChangeDetection) return;
    if (TableChanged()) RefreshCursor();
}

void TDataCursor::RefreshIfChangedStrict() {
    if (Exclusive || readOnlyFiles_) {
        // Nobody else writes the table; only a rollback can have changed it.
        if (TableChanged()) RefreshCursor();
        return;
    }
    // Held until the operation's ReadUnlockTable.
    const bool reread = table_->ReadLock();
    LogTableFindings();
    if (reread || TableChanged() || HasActiveCallbackFilter()) RefreshCursor();
}

void TDataCursor::CheckForChangeDetection() {
    // A server cursor looks for changes itself before it serves a request.
    if (IsRemote()) return;
    if (GetSession().StrictChangeDetection())
        RefreshIfChangedStrict();
    else
        RefreshIfChanged();
}

bool TDataCursor::ReadLockKeptUnchanged() const {
    return readLockHolds_ > 0 && table_ != nullptr && table_->ReadLockHeld() && !TableChanged();
}

void TDataCursor::ReadUnlockTable() {
    if (!Exclusive && table_ != nullptr && readLockHolds_ == 0) table_->ReadUnlock();
}

void TDataCursor::ResyncCursor() {
    RefreshCursor();
}

void TDataCursor::Refresh() {
    if (IsRemote())
        return RequestPosition(REQUEST_REFRESH, [this](TMessageWriter& request) { WritePosition(request); });
    try {
        RefreshIfChangedStrict();
    } catch (...) {
        ReadUnlockTable();
        throw;
    }
    ReadUnlockTable();
}

}  // namespace zeltra
