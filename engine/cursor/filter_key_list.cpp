// Which filters are active, and the sorted keys of the few records they let
// through, kept current while this cursor writes.
#include <algorithm>

#include "engine/cursor/data_cursor.h"
#include "engine/foundation/core/data_engine.h"
#include "engine/foundation/core/error_codes.h"
#include "engine/storage/filter.h"
#include "engine/storage/read_unlock_guard.h"

namespace zeltra {

void TDataCursor::CheckOwnFilter(const TFilter* filter) {
    if (filter == nullptr || std::ranges::any_of(Filters(), [&](const auto& f) { return f.get() == filter; }))
        return;
    UpdateFilteredFlag();
    RaiseTableError(ZELTRA_NOSUCHFILTER);
}

void TDataCursor::ActivateFilter(TFilter* filter) {
    CheckOwnFilter(filter);
    TReadUnlockGuard unlock(*this);
    CheckForChangeDetection();
    for (const auto& f : Filters())
        if (filter == nullptr || f.get() == filter) f->Activate();
    FiltersChanged();
}

void TDataCursor::DeactivateFilter(TFilter* filter) {
    CheckOwnFilter(filter);
    TReadUnlockGuard unlock(*this);
    CheckForChangeDetection();
    for (const auto& f : Filters())
        if (filter == nullptr || f.get() == filter) f->Deactivate();
    FiltersChanged();
}

void TDataCursor::DropFilter(TFilter* filter) {
    CheckOwnFilter(filter);
    TReadUnlockGuard unlock(*this);
    CheckForChangeDetection();
    if (filter != nullptr) {
        TStorageCursor::DropFilter(*filter);
    } else {
        while (!Filters().empty()) TStorageCursor::DropFilter(*Filters().back());
    }
    FiltersChanged();
}

void TDataCursor::FiltersChanged() {
    UpdateRangeAndFilters();
    SetToBegin();
}

void TDataCursor::UpdateRangeAndFilters() {
    TStorageCursor::UpdateRangeAndFilters();
    BuildFilterKeyList();
}

void TDataCursor::BuildFilterKeyList() {
    filterKeyList_.clear();
    const int32_t slots = GetRecordSlotCount();
    const int32_t visible = GetRecordCount();
    if (!FiltersActive() || slots == 0 || ActiveIndex() == kPhysicalOrder || RangeActive() || visible == 0)
        return;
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
    const int32_t length = GetKeyLength();
    std::ranges::sort(filterKeyList_, [&](const TKeyBuffer& a, const TKeyBuffer& b) {
        return CompareKeys(a.data(), b.data(), length) < 0;
    });
}

std::size_t TDataCursor::FindInFilterKeyList(const uint8_t* key, bool& found) const {
    const int32_t length = GetKeyLength();
    const auto at = std::lower_bound(
        filterKeyList_.begin(), filterKeyList_.end(), key,
        [&](const TKeyBuffer& entry, const uint8_t* k) { return CompareKeys(entry.data(), k, length) < 0; });
    found = at != filterKeyList_.end() && CompareKeys(at->data(), key, length) == 0;
    return static_cast<std::size_t>(at - filterKeyList_.begin());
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
