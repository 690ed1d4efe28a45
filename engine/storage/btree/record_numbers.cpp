// Record numbers of the active order: the key numbers that bound the range,
// the count and number of the current record, moving to a record number by
// the key counts of internal pages, reading the current record, and the
// check of an index subtree.
#include <algorithm>

#include "engine/foundation/core/engine_error.h"
#include "engine/storage/btree/index_descent.h"
#include "engine/storage/files/record_image.h"
#include "engine/storage/storage_cursor.h"

namespace zeltra {

void TStorageCursor::SetRangeStartKey(const uint8_t* key) {
    rangeStartKey_.fill(0);
    std::copy_n(key, layout_->KeyLength, rangeStartKey_.begin());
}

void TStorageCursor::SetRangeEndKey(const uint8_t* key) {
    rangeEndKey_.fill(0);
    std::copy_n(key, layout_->KeyLength, rangeEndKey_.begin());
}

void TStorageCursor::ClearRange() {
    rangeStartKey_.fill(0);
    rangeEndKey_.fill(0);
    rangeStart_ = 1;
    rangeEnd_ = table_->GetActiveRecordCount();
    rangeActive_ = false;
}

void TStorageCursor::SetFilterBitmap(const TRecordsBitmap& bitmap) {
    filterBitmap_.Assign(bitmap);
    filteredCount_ = filterBitmap_.CountSet();
    filtersActive_ = true;
}

void TStorageCursor::SetFilterBitmapRecord(int32_t recordNo, bool visible) {
    // Counted by the change alone: every record a statement deletes or
    // changes under a filter passes here, and a recount walks the whole bitmap.
    const bool was = filterBitmap_.IsSet(recordNo);
    if (visible)
        filterBitmap_.Include(recordNo);
    else
        filterBitmap_.Exclude(recordNo);
    filteredCount_ += int32_t{filterBitmap_.IsSet(recordNo)} - int32_t{was};
}

void TStorageCursor::ClearFilters() {
    filtersActive_ = false;
    filteredCount_ = 0;
}

void TStorageCursor::UpdateRangePositions() {
    if (layout_->IndexNo == kPhysicalOrder || !rangeActive_ || filtersActive_) {
        rangeStart_ = 1;
        rangeEnd_ = table_->GetActiveRecordCount();
        return;
    }
    KeyRangePositions(rangeStartKey_.data(), rangeEndKey_.data(), rangeStart_, rangeEnd_);
}

int32_t TStorageCursor::CountKeyRange(const uint8_t* lowKey, const uint8_t* highKey) {
    int32_t start = 0;
    int32_t end = 0;
    KeyRangePositions(lowKey, highKey, start, end);
    return start > 0 && end > 0 ? std::max(end - start + 1, 0) : 0;
}

void TStorageCursor::KeyRangePositions(const uint8_t* lowKey, const uint8_t* highKey, int32_t& start,
                                       int32_t& end) {
    start = 0;
    end = 0;
    if (CompareKeys(lowKey, highKey, layout_->KeyLength) > 0) return;
    Restarting([&](bool& retry) { return KeyRangePositionsOnce(lowKey, highKey, start, end, retry); });
}

// Both bounds go down one path while they fall under the same entry: a
// small range's two searches read the pages above its leaf once.
bool TStorageCursor::KeyRangePositionsOnce(const uint8_t* lowKey, const uint8_t* highKey, int32_t& start,
                                           int32_t& end, bool& retry) {
    start = 0;
    end = 0;
    const auto count = [&](const TPage& page, bool atStart, int32_t& keyNumber, int32_t& entry) {
        if (atStart)
            CountToLowerBound(page, keyNumber, lowKey, entry);
        else
            CountToUpperBound(page, keyNumber, highKey, entry);
    };
    // A child of an internal page, the pin moved onto it.
    const auto down = [&](TPagePin& pin, const TPage& parent, int32_t entry, int32_t level) {
        if (level == kMaxTreeLevels) RaiseIndexCorrupt();
        TPagePin child(Index());
        if (!GetIndexPage(parent.GetEntryPointer(entry), child)) {
            retry = true;
            return false;
        }
        if (child->GetKeyCount() == 0) RaiseIndexCorrupt();
        pin = std::move(child);
        return true;
    };
    TPagePin shared(Index());
    if (!GetRootPage(shared, retry)) return false;
    int32_t sharedLevel = 1;
    // Each bound's key number and entry on the shared page.
    int32_t numbers[2] = {1, 1};
    int32_t entries[2] = {0, 0};
    for (;; ++sharedLevel) {
        // Under one entry so far, so with one key number.
        numbers[1] = numbers[0];
        count(*shared, true, numbers[0], entries[0]);
        count(*shared, false, numbers[1], entries[1]);
        if (shared->IsLeaf() || entries[0] != entries[1]) break;
        if (!down(shared, *shared, entries[0], sharedLevel)) return false;
    }
    const int32_t length = layout_->KeyLength;
    for (const bool atStart : {true, false}) {
        const uint8_t* bound = atStart ? lowKey : highKey;
        int32_t keyNumber = numbers[atStart ? 0 : 1];
        int32_t entry = entries[atStart ? 0 : 1];
        // Its own pin from below the shared page on, or the shared leaf's.
        TPagePin own(Index());
        const TPage* page = shared.get();
        for (int32_t level = sharedLevel; !page->IsLeaf(); ++level) {
            if (!down(own, *page, entry, level)) return false;
            page = own.get();
            count(*page, atStart, keyNumber, entry);
        }
        // The bound search ends one key outside when the bound falls between two leaves.
        const int result = CompareKeys(EntryKey(*page, entry), bound, length);
        if (atStart ? result < 0 : result > 0) {
            // The step moves a pin: the other bound may still need the shared leaf.
            if (!own && !GetIndexPage(shared.PageNo(), own)) {
                retry = true;
                return false;
            }
            const bool stepped =
                atStart ? GotoNextLeafPage(own, retry, entry) : GotoPriorLeafPage(own, retry, entry);
            if (retry) return false;
            const int again = stepped ? CompareKeys(EntryKey(*own, entry), bound, length) : 0;
            keyNumber = stepped && (atStart ? again >= 0 : again <= 0) ? keyNumber + (atStart ? 1 : -1) : 0;
        }
        (atStart ? start : end) = keyNumber;
    }
    return true;
}

int32_t TStorageCursor::GetRecordCount() const {
    if (served_) return served_->RecordCount;
    if (filtersActive_) return filteredCount_;
    return rangeStart_ > 0 && rangeEnd_ > 0 ? std::max(rangeEnd_ - rangeStart_ + 1, 0) : 0;
}

int32_t TStorageCursor::GetRecordNumber() const {
    if (served_) return served_->RecordNumber;
    if (GetRecordCount() == 0 || keyNumber_ <= 0) return 0;
    return keyNumber_ - rangeStart_ + 1;
}

int32_t TStorageCursor::GetCurrentRecordNo() const {
    if (served_) return served_->RecordNo;
    if (layout_->IndexNo == kPhysicalOrder) return recordNo_;
    return currentEntry_ > 0 ? currentPointer_ : 0;
}

const uint8_t* TStorageCursor::GetCurrentKey() const {
    return currentEntry_ > 0 ? currentKey_.data() : nullptr;
}

void TStorageCursor::MoveToRecordNumber(int32_t recNo) {
    if (GetRecordCount() == 0) {
        ClearPosition();
        return;
    }
    if (layout_->IndexNo == kPhysicalOrder) {
        bof_ = false;
        eof_ = false;
        keyNumber_ = 0;
        recordNo_ = 0;
        if (!filterBitmap_.FindNext(recordNo_, recNo)) eof_ = true;
        return;
    }
    GotoFirstIndexPosition();
    if (recNo < GetRecordNumber()) {
        bof_ = true;
        eof_ = false;
        return;
    }
    GotoLastIndexPosition();
    if (recNo > GetRecordNumber()) {
        eof_ = true;
        bof_ = false;
        return;
    }
    Restarting([&](bool& retry) {
        TPagePin page(Index());
        int32_t entry = 0;
        int32_t keyNumber = 1;
        bool found = false;
        if (!Descend(page, entry, keyNumber, retry, found, [&](const TPage& p, int32_t& e, int32_t& n) {
                return SearchPageByPosition(p, recNo, e, n);
            })) {
            if (!retry) ClearPosition();
            return false;
        }
        if (found && PassesFilters(*page, entry)) {
            SetPosition(*page, entry, keyNumber);
            return true;
        }
        bool moved = false;
        if (Step(page, keyNumber, moved, retry, entry, true, rangeActive_, filtersActive_)) {
            SetPosition(*page, entry, keyNumber);
            return true;
        }
        if (retry) return false;
        if ((moved || !PassesFilters(*page, entry)) &&
            !Step(page, keyNumber, moved, retry, entry, false, rangeActive_, filtersActive_)) {
            if (!retry) ClearPosition();
            return false;
        }
        SetPosition(*page, entry, keyNumber);
        eof_ = true;
        return false;
    });
}

namespace {

// Reads for a cursor whose next records lie just after this one though its
// position and filter do not say so (lookups by key climbing through the
// file): a miss takes in every record after the one asked for, as far as a
// walk's read-ahead reaches. Under the cursor's read lock and change check.
class TClimbReader final : public IBufferedFileCursor {
public:
    explicit TClimbReader(IBufferedFileCursor& cursor) : cursor_(cursor) {}
    bool ReadLockTable() override { return cursor_.ReadLockTable(); }
    int32_t GetRecordReadAhead(int32_t maxCount, TReadDirection) override { return maxCount; }
    int32_t GetBlobReadAhead(int32_t maxCount) override { return cursor_.GetBlobReadAhead(maxCount); }
    TReachedRun NextReachedRun(int32_t recordNo, int32_t last) override { return {recordNo, last}; }

private:
    IBufferedFileCursor& cursor_;
};

}  // namespace

void TStorageCursor::ReadIntoRecordBuffer(IBufferedFileCursor& reader, int32_t recordNo, bool readAhead) {
    // The read writes the whole buffer, zeros past the record's image: it is
    // not cleared first, only when the read fails, so that no part of an
    // earlier record stays behind.
    try {
        Restarting([&](bool& retry) {
            retry = !table_->ReadRecord(reader, recordNo, readAhead, recordBuffer_);
            return true;
        });
    } catch (...) {
        std::fill(recordBuffer_.begin(), recordBuffer_.end(), uint8_t{0});
        throw;
    }
    StampRecordLink(recordBuffer_, recordNo);
}

void TStorageCursor::RefreshCurrentRecord(bool readAhead) {
    const int32_t recordNo = GetCurrentRecordNo();
    if (recordNo > 0)
        ReadIntoRecordBuffer(*this, recordNo, readAhead);
    else
        std::fill(recordBuffer_.begin(), recordBuffer_.end(), uint8_t{0});
    CalculateFields(recordBuffer_.data());
}

void TStorageCursor::ReadRecordByNumber(int32_t recordNo, bool readAhead) {
    ReadRecordThrough(*this, recordNo, readAhead);
}

void TStorageCursor::ReadRecordClimbing(int32_t recordNo) {
    TClimbReader reader(*this);
    ReadRecordThrough(reader, recordNo, true);
}

void TStorageCursor::ReadRecordThrough(IBufferedFileCursor& reader, int32_t recordNo, bool readAhead) {
    if (recordNo >= 1 && recordNo <= table_->GetRecordSlotCount())
        ReadIntoRecordBuffer(reader, recordNo, readAhead);
    else
        std::fill(recordBuffer_.begin(), recordBuffer_.end(), uint8_t{0});
    StandOnReadRecord(recordNo);
}

void TStorageCursor::TakeRecordImage(int32_t recordNo, std::span<const uint8_t> image) {
    // As a read does: the image, then zeros past it, each byte written once.
    const auto taken = static_cast<std::ptrdiff_t>(std::min(image.size(), recordBuffer_.size()));
    std::copy_n(image.begin(), taken, recordBuffer_.begin());
    std::fill(recordBuffer_.begin() + taken, recordBuffer_.end(), uint8_t{0});
    StampRecordLink(recordBuffer_, recordNo);
    StandOnReadRecord(recordNo);
}

void TStorageCursor::StandOnReadRecord(int32_t recordNo) {
    CalculateFields(recordBuffer_.data());
    recordNo_ = recordNo;
    bof_ = false;
    eof_ = false;
}

bool TStorageCursor::VerifyIndexPage(int32_t pageNo, const uint8_t* firstKey, int32_t expectedCount) {
    // Every walk of the index follows the links between pages of a level: a
    // link that leads anywhere else fails them all, though the tree is whole.
    TTreeLevels levels;
    const int32_t keys = VerifySubtree(pageNo, firstKey, expectedCount, 1, levels);
    // The keys the tree holds are counted whether or not its branches keep
    // counts: one key more than the records leads past them or to a record
    // that is gone.
    return keys >= 0 && (expectedCount < 0 || keys == expectedCount) && LevelsLinked(levels);
}

bool TStorageCursor::LevelsLinked(const TTreeLevels& levels) {
    for (const std::vector<TLevelPage>& level : levels) {
        if (level.front().Prior != 0 || level.back().Next != 0) return false;
        for (std::size_t n = 1; n < level.size(); ++n)
            if (level[n - 1].Next != level[n].PageNo || level[n].Prior != level[n - 1].PageNo) return false;
    }
    return true;
}

int32_t TStorageCursor::VerifySubtree(int32_t pageNo, const uint8_t* firstKey, int32_t expectedCount,
                                      int32_t depth, TTreeLevels& levels) {
    if (depth > kMaxTreeLevels || !Index().IsValidPage(pageNo) || pageNo == 0) return -1;
    TPagePin page(Index());
    try {
        GetPageForWrite(pageNo, page);
    } catch (const EZELTRAEngineError&) {
        return -1;
    }
    const int32_t count = page->GetKeyCount();
    if (count == 0) return -1;
    if (levels.size() < static_cast<std::size_t>(depth)) levels.resize(static_cast<std::size_t>(depth));
    levels[static_cast<std::size_t>(depth - 1)].push_back(
        {.PageNo = pageNo, .Prior = page->GetPriorPage(), .Next = page->GetNextPage()});
    if (firstKey != nullptr && CompareKeys(EntryKey(*page, 1), firstKey, layout_->KeyLength) != 0) return -1;
    int64_t sum = 0;
    for (int32_t entry = 1; entry <= count; ++entry) {
        const int32_t pointer = page->GetEntryPointer(entry);
        if (page->IsLeaf()) {
            if (pointer < 1 || pointer > table_->GetRecordSlotCount()) return -1;
            ++sum;
            continue;
        }
        const int32_t keys = page->GetEntryKeyCount(entry);
        const int32_t below = VerifySubtree(pointer, EntryKey(*page, entry), keys, depth + 1, levels);
        if (below < 0) return -1;
        sum += below;
    }
    if (!layout_->NoKeyStatistics && expectedCount >= 0 && sum != expectedCount) return -1;
    return static_cast<int32_t>(sum);
}

}  // namespace zeltra
