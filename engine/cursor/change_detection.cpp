// Change detection: a cursor remembers the change counters of its table's
// three file headers and, when they move, recomputes its range and finds its
// current record again. The counters compared are the shared table's, in
// memory: they move at once when another cursor of the database writes, and
// when a lock of this process re-reads headers another process wrote.
#include "engine/cursor/data_cursor.h"
#include "engine/storage/tables/data_session.h"
#include "engine/storage/tables/data_table.h"

namespace zeltra {

TDataCursor::TChangeCounters TDataCursor::CurrentCounters() const {
    TDataTable& table = *table_;
    return {.Data = table.DataFile().GetChangeCount(),
            .Index = table.IndexFile().GetChangeCount(),
            .Blob = table.HasBlobFields() ? table.BlobFile().GetChangeCount() : 0};
}

void TDataCursor::SaveChangeCounters() {
    savedCounters_ = CurrentCounters();
}

bool TDataCursor::TableChanged() const {
    if (Exclusive || readOnlyFiles_) return false;
    return !(CurrentCounters() == savedCounters_);
}

void TDataCursor::RefreshCursor() {
    SaveChangeCounters();
    UpdateRangeAndFilters();
    ResyncAfterChange();
}

void TDataCursor::RefreshIfChanged() {
    if (NoChangeDetection) return;
    if (TableChanged()) RefreshCursor();
}

void TDataCursor::RefreshIfChangedStrict() {
    if (Exclusive || readOnlyFiles_) return;
    // Held until the operation's ReadUnlockTable.
    const bool reread = table_->ReadLock();
    if (reread || TableChanged() || HasActiveCallbackFilter()) RefreshCursor();
}

void TDataCursor::CheckForChangeDetection() {
    if (GetSession().StrictChangeDetection())
        RefreshIfChangedStrict();
    else
        RefreshIfChanged();
}

void TDataCursor::ReadUnlockTable() {
    if (!Exclusive && table_ != nullptr) table_->ReadUnlock();
}

void TDataCursor::ResyncCursor() {
    RefreshCursor();
}

void TDataCursor::Refresh() {
    try {
        RefreshIfChangedStrict();
    } catch (...) {
        ReadUnlockTable();
        throw;
    }
    ReadUnlockTable();
}

}  // namespace zeltra
