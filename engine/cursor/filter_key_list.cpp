// Which filters are active, and the sorted keys of the few records they let
// through, kept current while this cursor writes.
#include <algorithm>
#include <numeric>

#include "engine/cursor/data_cursor.h"
#include "engine/foundation/core/data_engine.h"
#include "engine/foundation/core/error_codes.h"
#include "engine/foundation/core/request_codes.h"
#include "engine/storage/files/index_file.h"
#include "engine/storage/filters/filter.h"
#include "engine/storage/read_unlock_guard.h"
#include "engine/storage/tables/data_table.h"
#include "platform/os/system_info.h"

namespace zeltra {

void TDataCursor::CheckOwnFilter(const TFilter* filter) {
    if (filter == nullptr || std::ranges::any_of(Filters(), [&](const auto& f) { return f.get() == filter; }))
        return;
    UpdateFilteredFlag();
    RaiseTableError(ZELTRA_NOSUCHFILTER);
}

void TDataCursor::ActivateFilter(TFilter* filter) {
    CheckOwnFilter(filter);
    if (IsRemote()) return ChangeRemoteFilter(REQUEST_ACTIVATEFILTER, filter);
    TReadUnlockGuard unlock(*this);
    CheckForChangeDetection();
    for (const auto& f : Filters())
        if (filter == nullptr || f.get() == filter) f->Activate();
    const uint32_t start = os::GetTicks();
    if (filter != nullptr)
        EvaluateFilter(*filter);
    else
        EvaluateFilters();
    filterEvaluationTime_ = std::max(os::TicksBetween(start, os::GetTicks()), 0) / 1000.0;
    FilterBitmapsChanged();
}

void TDataCursor::DeactivateFilter(TFilter* filter) {
    CheckOwnFilter(filter);
    if (IsRemote()) return ChangeRemoteFilter(REQUEST_DEACTIVATEFILTER, filter);
    TReadUnlockGuard unlock(*this);
    CheckForChangeDetection();
    for (const auto& f : Filters())
        if (filter == nullptr || f.get() == filter) f->Deactivate();
    // The filters still active hold bitmaps that are still valid.
    FilterBitmapsChanged();
}

void TDataCursor::DropFilter(TFilter* filter) {
    CheckOwnFilter(filter);
    if (IsRemote()) return ChangeRemoteFilter(REQUEST_DROPFILTER, filter);
    TReadUnlockGuard unlock(*this);
    CheckForChangeDetection();
    if (filter != nullptr)
        RemoveFilter(*filter);
    else
        FreeFilterList();
    FilterBitmapsChanged();
}

void TDataCursor::RefreshJoinFilter(TFilter& filter, const TEvaluation& outerValues) {
    CheckOwnFilter(&filter);
    TReadUnlockGuard unlock(*this);
    // Under the read lock, which reads again the headers another process
    // wrote, change detection re-evaluates the filters of a changed table.
    ReadLockTable();
    CheckForChangeDetection();
    filter.BindJoinValues(outerValues);
    // A join rebinds its filter for every outer row: it is evaluated again
    // only when a bound value or a filter before it changed, and not even
    // then for values whose evaluation it keeps from before.
    const TFilterInputs inputs = FilterInputs(filter);
    if (!filter.Active() || !filter.EvaluationCurrent(inputs)) {
        const bool keeps = filter.Active() && table_ != nullptr && TableFieldDefsStamp() != 0;
        TTableState table{};
        if (keeps) {
            const TChangeCounters counters = CurrentCounters();
            const TIndexFile& index = table_->IndexFile();
            table = {.Counters = {counters.Data, counters.Index, counters.Blob, counters.Rollbacks},
                     .DescriptorsStamp = index.DescriptorsStamp(),
                     .FieldDefsStamp = TableFieldDefsStamp(),
                     .SecondaryIndexCount = index.GetSecondaryIndexCount()};
        }
        if (!keeps || !filter.TakeKeptEvaluation(inputs, table)) {
            if (keeps) filter.PlanJoinEvaluation(table);
            EvaluateFilter(filter);
            if (keeps) filter.KeepEvaluation(table);
        }
        CombineFiltersAndKeyList();
    }
    // The join's next step reads the first record from the start of the
    // order: standing before it reads nothing here, once for each outer row.
    StandBeforeFirstRecord();
}

void TDataCursor::FreeAllFilters() {
    FreeFilterList();
    filterKeyList_.clear();
}

void TDataCursor::CombineFiltersAndKeyList() {
    CombineRangeAndFilters();
    BuildFilterKeyList();
}

void TDataCursor::FilterBitmapsChanged() {
    CombineFiltersAndKeyList();
    // Before the first record, as a join's filter refreshed leaves it: the
    // next step reads that record. Read here as well, it cost a query the
    // record its walk reads again at once, and a dropped filter a record
    // nobody asked for.
    StandBeforeFirstRecord();
}

void TDataCursor::StandBeforeFirstRecord() {
    betweenKeys_ = false;
    ClearPosition();
    SetCrack(true, GetRecordCount() == 0);
}

void TDataCursor::UpdateRangeAndFilters() {
    TStorageCursor::UpdateRangeAndFilters();
    BuildFilterKeyList();
}

void TDataCursor::BuildFilterKeyList() {
    filterKeyList_.clear();
    // Asked first what costs nothing to ask: a join's cursor walks its table
    // in physical order, and combines its filter again for each outer row.
    if (!FiltersActive() || ActiveIndex() == kPhysicalOrder || RangeActive()) return;
    const int32_t slots = GetRecordSlotCount();
    const int32_t visible = GetRecordCount();
    if (slots == 0 || visible == 0) return;
    const double percent = static_cast<double>(visible) / slots * 100.0;
    if (percent > GetDataEngine().TableFilterIndexThreshhold) return;
    TReadUnlockGuard unlock(*this);
    filterKeyListIndex_ = ActiveIndex();
    filterKeyList_.reserve(static_cast<std::size_t>(visible));
    std::vector<uint8_t> image;
    for (int32_t recordNo = 0; FilterBitmap().FindNext(recordNo, 1);) {
        if (!ReadRecordImage(recordNo, image)) continue;
        BuildKey(image.data(), filterKeyList_.emplace_back().data());
    }
    // A key buffer holds the longest key there is: the keys' places are
    // sorted, and each key then moves once, along the cycles of that order.
    const int32_t length = GetKeyLength();
    std::vector<uint32_t> order(filterKeyList_.size());
    std::iota(order.begin(), order.end(), 0u);
    std::ranges::sort(order, [&](uint32_t a, uint32_t b) {
        return CompareKeys(filterKeyList_[a].data(), filterKeyList_[b].data(), length) < 0;
    });
    TKeyBuffer moving;
    for (uint32_t start = 0; start < order.size(); ++start) {
        if (order[start] == start) continue;
        moving = filterKeyList_[start];
        uint32_t at = start;
        for (uint32_t from = order[at]; from != start; at = from, from = order[at]) {
            filterKeyList_[at] = filterKeyList_[from];
            order[at] = at;
        }
        filterKeyList_[at] = moving;
        order[at] = at;
    }
}

std::size_t TDataCursor::FindInFilterKeyList(const uint8_t* key, bool& found) const {
    const int32_t length = GetKeyLength();
    const auto at = std::lower_bound(
        filterKeyList_.begin(), filterKeyList_.end(), key,
        [&](const TKeyBuffer& entry, const uint8_t* k) { return CompareKeys(entry.data(), k, length) < 0; });
    found = at != filterKeyList_.end() && CompareKeys(at->data(), key, length) == 0;
    return static_cast<std::size_t>(at - filterKeyList_.begin());
}

bool TDataCursor::FilterKeyListInUse() const {
    return FiltersActive() && !filterKeyList_.empty() && filterKeyListIndex_ == ActiveIndex();
}

bool TDataCursor::MoveInFilterKeyList(TKeyListMove move, int32_t count) {
    for (int32_t attempt = 0; FilterKeyListInUse(); ++attempt) {
        if (GetRecordCount() == 0) {
            ClearPosition();
            return true;
        }
        const auto last = static_cast<std::ptrdiff_t>(filterKeyList_.size()) - 1;
        std::ptrdiff_t target = move == TKeyListMove::Last ? last : 0;
        if (move == TKeyListMove::Step) {
            const uint8_t* current = GetCurrentKey();
            if (current == nullptr) return true;
            bool found = false;
            const auto place = static_cast<std::ptrdiff_t>(FindInFilterKeyList(current, found));
            // A current key missing from the list lies just before the entry at its place.
            target = place + count - (found || count < 0 ? 0 : 1);
        }
        const bool bof = target < 0;
        const bool eof = target > last;
        target = std::clamp<std::ptrdiff_t>(target, 0, last);
        bool retry = false;
        if (SeekFirstKey(filterKeyList_[static_cast<std::size_t>(target)].data(), retry)) {
            // Stepping past either end stays on the entry at that end, on the crack beyond it.
            SetCrack(bof, eof);
            return true;
        }
        // An index page changed under the seek, or the key is gone: the list
        // is built again once from the records; a key still missing leaves no position.
        if (!retry && attempt > 0) {
            ClearPosition();
            return true;
        }
        if (attempt == kMaxDescentRestarts) RaiseTableError(ZELTRA_READLOCK);
        BuildFilterKeyList();
    }
    return false;
}

void TDataCursor::RetestRecordFilters(int32_t recordNo, std::span<const uint8_t> newRecord,
                                      std::span<const uint8_t> oldRecord) {
    UpdateAfterRecordChange(recordNo, newRecord);
    // The list is never rebuilt here: it stays in use even when it grows past the threshold.
    if (filterKeyList_.empty() || filterKeyListIndex_ != ActiveIndex()) return;
    if (!oldRecord.empty()) RemoveFromFilterKeyList(oldRecord);
    if (!FilterBitmap().IsSet(recordNo) || GetRecordCount() == 0) return;
    TKeyBuffer key{};
    BuildKey(newRecord.data(), key.data());
    bool found = false;
    const std::size_t at = FindInFilterKeyList(key.data(), found);
    if (!found) filterKeyList_.insert(filterKeyList_.begin() + static_cast<std::ptrdiff_t>(at), key);
}

void TDataCursor::RemoveRecordFromFilters(int32_t recordNo, std::span<const uint8_t> record) {
    UpdateAfterRecordDelete(recordNo);
    if (!filterKeyList_.empty() && filterKeyListIndex_ == ActiveIndex()) RemoveFromFilterKeyList(record);
}

void TDataCursor::RemoveFromFilterKeyList(std::span<const uint8_t> record) {
    TKeyBuffer key{};
    BuildKey(record.data(), key.data());
    bool found = false;
    const std::size_t at = FindInFilterKeyList(key.data(), found);
    if (found) filterKeyList_.erase(filterKeyList_.begin() + static_cast<std::ptrdiff_t>(at));
}

}  // namespace zeltra
