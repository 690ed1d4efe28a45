// Steps from key to key along the leaf level of the active index, the ends
// of the index (inside the range and the filters), and the range scan that
// marks records in a bitmap or lists them.
#include <algorithm>
#include <utility>

#include "engine/storage/btree/btree_entries.h"
#include "engine/storage/btree/index_descent.h"
#include "engine/storage/btree/key_equality.h"
#include "engine/storage/storage_cursor.h"
#include "platform/rtl/endian.h"

namespace zeltra {
namespace {

// Whether Key lies past the range's Bound in the walk's direction.
bool PastRangeBound(const TStorageCursor& cursor, const uint8_t* key, const uint8_t* bound, bool forward) {
    const int result = cursor.CompareKeys(key, bound, cursor.KeyLayout().KeyLength);
    return forward ? result > 0 : result < 0;
}

}  // namespace

bool TStorageCursor::GotoNextLeafPage(TPagePin& page, bool& retry, int32_t& entry) {
    const int32_t next = page->GetNextPage();
    if (next == 0) return false;
    TPagePin neighbour(Index());
    if (!GetIndexPage(next, neighbour) || neighbour->GetKeyCount() == 0) {
        retry = true;
        return false;
    }
    page = std::move(neighbour);
    entry = 1;
    return true;
}

bool TStorageCursor::GotoPriorLeafPage(TPagePin& page, bool& retry, int32_t& entry) {
    const int32_t prior = page->GetPriorPage();
    if (prior == 0) return false;
    TPagePin neighbour(Index());
    if (!GetIndexPage(prior, neighbour) || neighbour->GetKeyCount() == 0) {
        retry = true;
        return false;
    }
    page = std::move(neighbour);
    entry = page->GetKeyCount();
    return true;
}

bool TStorageCursor::StepOnce(TPagePin& page, int32_t& keyNumber, bool& moved, bool& retry, int32_t& entry,
                              bool forward) {
    moved = forward ? entry < page->GetKeyCount() : entry > 1;
    if (moved) {
        entry += forward ? 1 : -1;
    } else {
        moved = forward ? GotoNextLeafPage(page, retry, entry) : GotoPriorLeafPage(page, retry, entry);
        if (!moved) return false;
    }
    keyNumber += forward ? 1 : -1;
    return true;
}

bool TStorageCursor::Step(TPagePin& page, int32_t& keyNumber, bool& moved, bool& retry, int32_t& entry,
                          bool forward, bool inRange, bool filtered) {
    for (;;) {
        if (!StepOnce(page, keyNumber, moved, retry, entry, forward)) return false;
        const uint8_t* bound = forward ? rangeEndKey_.data() : rangeStartKey_.data();
        if (inRange && PastRangeBound(*this, EntryKey(*page, entry), bound, forward)) return false;
        if (!filtered || PassesFilters(*page, entry)) return true;
    }
}

const TPage* TStorageCursor::CachedPositionLeaf() const {
    // Looked at in the cache only: a leaf read again from the disk has another
    // version, and a read here would come in the middle of another file's. A
    // version names one content of one buffer: a buffer that took in another
    // page has another.
    if (currentEntry_ == 0) return nullptr;
    const TBuffer* cached = Index().PeekCached(currentLeafNo_);
    if (cached == nullptr || cached->Version() != currentLeafVersion_) return nullptr;
    return static_cast<const TPage*>(cached);
}

bool TStorageCursor::StepInCachedLeaf(int32_t& steps, bool forward) {
    const TPage* cached = CachedPositionLeaf();
    if (cached == nullptr) return false;
    const TPage& leaf = *cached;
    const int32_t count = leaf.GetKeyCount();
    const int32_t step = forward ? 1 : -1;
    const uint8_t* bound = forward ? rangeEndKey_.data() : rangeStartKey_.data();
    int32_t entry = currentEntry_;
    int32_t keyNumber = keyNumber_;
    while (steps > 0) {
        entry += step;
        keyNumber += step;
        // Past the leaf's ends the pages decide, from the last position taken.
        if (entry < 1 || entry > count) return false;
        if (rangeActive_ && PastRangeBound(*this, EntryKey(leaf, entry), bound, forward)) {
            (forward ? eof_ : bof_) = true;
            return true;
        }
        if (!PassesFilters(leaf, entry)) continue;
        SetPosition(leaf, entry, keyNumber);
        --steps;
    }
    return true;
}

bool TStorageCursor::NextKey(TPagePin& page, int32_t& keyNumber, bool& moved, bool& retry, int32_t& entry) {
    return Step(page, keyNumber, moved, retry, entry, true, false, false);
}

bool TStorageCursor::PriorKey(TPagePin& page, int32_t& keyNumber, bool& moved, bool& retry, int32_t& entry) {
    return Step(page, keyNumber, moved, retry, entry, false, false, false);
}

bool TStorageCursor::NextKeyInRange(TPagePin& page, int32_t& keyNumber, bool& moved, bool& retry,
                                    int32_t& entry) {
    return Step(page, keyNumber, moved, retry, entry, true, true, false);
}

bool TStorageCursor::PriorKeyInRange(TPagePin& page, int32_t& keyNumber, bool& moved, bool& retry,
                                     int32_t& entry) {
    return Step(page, keyNumber, moved, retry, entry, false, true, false);
}

bool TStorageCursor::NextFilteredKey(TPagePin& page, int32_t& keyNumber, bool& moved, bool& retry,
                                     int32_t& entry) {
    return Step(page, keyNumber, moved, retry, entry, true, false, true);
}

bool TStorageCursor::PriorFilteredKey(TPagePin& page, int32_t& keyNumber, bool& moved, bool& retry,
                                      int32_t& entry) {
    return Step(page, keyNumber, moved, retry, entry, false, false, true);
}

bool TStorageCursor::NextFilteredKeyInRange(TPagePin& page, int32_t& keyNumber, bool& moved, bool& retry,
                                            int32_t& entry) {
    return Step(page, keyNumber, moved, retry, entry, true, true, true);
}

bool TStorageCursor::PriorFilteredKeyInRange(TPagePin& page, int32_t& keyNumber, bool& moved, bool& retry,
                                             int32_t& entry) {
    return Step(page, keyNumber, moved, retry, entry, false, true, true);
}

void TStorageCursor::GotoIndexEnd(bool last) {
    Restarting([&](bool& retry) {
        TPagePin page(Index());
        int32_t entry = 0;
        int32_t keyNumber = 1;
        bool found = false;
        const bool reached =
            Descend(page, entry, keyNumber, retry, found, [&](const TPage& p, int32_t& e, int32_t& n) {
                if (!rangeActive_) {
                    if (last)
                        LastPageEntry(p, e, n);
                    else
                        FirstPageEntry(p, e, n);
                } else if (last) {
                    CountToUpperBound(p, n, rangeEndKey_.data(), e);
                } else {
                    CountToLowerBound(p, n, rangeStartKey_.data(), e);
                }
                return false;
            });
        if (!reached) {
            if (!retry) ClearPosition();
            return false;
        }
        // The bound searches may end one key outside the range; the step
        // toward the inside also passes filtered records.
        for (;;) {
            const uint8_t* key = EntryKey(*page, entry);
            const bool inside =
                !rangeActive_ || (CompareKeys(key, rangeStartKey_.data(), layout_->KeyLength) >= 0 &&
                                  CompareKeys(key, rangeEndKey_.data(), layout_->KeyLength) <= 0);
            if (inside && PassesFilters(*page, entry)) break;
            bool moved = false;
            if (!Step(page, keyNumber, moved, retry, entry, !last, rangeActive_, filtersActive_)) {
                if (!retry) ClearPosition();
                return false;
            }
        }
        SetPosition(*page, entry, keyNumber);
        return true;
    });
}

void TStorageCursor::GotoFirstIndexPosition() {
    GotoIndexEnd(false);
}

void TStorageCursor::GotoLastIndexPosition() {
    GotoIndexEnd(true);
}

void TStorageCursor::SkipIndexKeys(int32_t count) {
    if (count == 0 || currentEntry_ == 0) return;
    const bool forward = count > 0;
    int32_t remaining = forward ? count : -count;
    if (StepInCachedLeaf(remaining, forward)) return;
    TKeyBuffer current;  // only its first KeyLength bytes are ever read
    std::copy_n(currentKey_.begin(), layout_->KeyLength, current.begin());
    bool firstAttempt = true;
    Restarting([&](bool& retry) {
        TPagePin page(Index());
        int32_t steps = remaining;
        // Until an attempt moves it, the position is as it was taken: a leaf
        // of the version it was taken at holds the key stood on at its entry.
        const bool asTaken = std::exchange(firstAttempt, false);
        const auto stillThere = [&] {
            if (page->GetKeyCount() < currentEntry_) return false;
            return (asTaken && page->Version() == currentLeafVersion_) ||
                   KeysEqual(*this, EntryKey(*page, currentEntry_), current.data(), layout_->KeyLength);
        };
        if (!GetIndexPage(currentLeafNo_, page) || !stillThere()) {
            // The leaf changed under the position: find the key again first.
            page.Reset();
            const bool found = SeekFirstKey(current.data(), retry);
            if (!retry) retry = currentEntry_ == 0;
            if (retry) return false;
            if (!found && !SettleWhereKeyWas(current.data(), forward, steps)) return false;
            if (steps == 0) return true;
            if (!GetIndexPage(currentLeafNo_, page)) {
                retry = true;
                return false;
            }
        }
        int32_t entry = currentEntry_;
        int32_t keyNumber = keyNumber_;
        for (int32_t n = steps; n > 0; --n) {
            bool moved = false;
            if (!Step(page, keyNumber, moved, retry, entry, forward, rangeActive_, filtersActive_)) {
                if (retry) return false;
                (forward ? eof_ : bof_) = true;
                return false;
            }
            SetPosition(*page, entry, keyNumber);
        }
        return true;
    });
}

bool TStorageCursor::SettleWhereKeyWas(const uint8_t* key, bool forward, int32_t& steps) {
    // The nearest key after it, or the last one, before it, with the crack
    // beyond: the first step toward it is already made.
    if (SeekKey(key, true, false)) return true;
    if (currentEntry_ == 0) return false;
    const bool above = !eof_;
    if (above == forward) --steps;
    if (!above && forward) return false;
    eof_ = false;
    return true;
}

template <typename Sink>
bool TStorageCursor::CollectRangeRecords(TPagePin& page, Sink& sink, bool& retry, int32_t& entry,
                                         const uint8_t* highKey) {
    for (;;) {
        const int32_t count = page->GetKeyCount();
        if (count == 0) RaiseIndexCorrupt();
        if (CompareKeys(EntryKey(*page, entry), highKey, layout_->KeyLength) > 0) return false;
        // The first key is inside: a sink that wants one record has it
        // before the page's end is compared.
        if (!sink.Include(page->GetEntryPointer(entry))) return false;
        int32_t last = count;
        const bool endsHere = CompareKeys(EntryKey(*page, count), highKey, layout_->KeyLength) > 0;
        // An equality's range is a key or a few: the key after the first one
        // usually ends it, without a search of the whole page.
        const bool endsAtEntry =
            endsHere && CompareKeys(EntryKey(*page, entry + 1), highKey, layout_->KeyLength) > 0;
        if (endsAtEntry)
            last = entry;
        else if (endsHere)
            UpperBoundInPage(*page, last, highKey);
        for (int32_t n = entry + 1; n <= last; ++n)
            if (!sink.Include(page->GetEntryPointer(n))) return false;
        if (endsHere) return false;
        if (!GotoNextLeafPage(page, retry, entry)) return false;
    }
}

template <typename Sink>
void TStorageCursor::WalkKeyRange(const uint8_t* lowKey, const uint8_t* highKey, Sink& sink) {
    Restarting([&](bool& retry) {
        sink.Clear();
        if (CompareKeys(lowKey, highKey, layout_->KeyLength) > 0) return false;
        TPagePin page(Index());
        int32_t entry = 0;
        int32_t keyNumber = 1;
        bool found = false;
        // The records are taken, not numbered: the keys before them go uncounted.
        if (!Descend(page, entry, keyNumber, retry, found, [&](const TPage& p, int32_t& e, int32_t& /*n*/) {
                LowerBoundInPage(p, e, lowKey);
                return false;
            }))
            return false;
        if (CompareKeys(EntryKey(*page, entry), lowKey, layout_->KeyLength) < 0 &&
            !GotoNextLeafPage(page, retry, entry))
            return false;
        return CollectRangeRecords(page, sink, retry, entry, highKey);
    });
}

void TStorageCursor::ScanKeyRange(const uint8_t* lowKey, const uint8_t* highKey, TRecordsBitmap& bitmap) {
    struct TMarking {
        TRecordsBitmap& Bitmap;
        void Clear() { Bitmap.ClearAll(); }
        bool Include(int32_t recordNo) {
            Bitmap.Include(recordNo);
            return true;
        }
    } sink{bitmap};
    WalkKeyRange(lowKey, highKey, sink);
}

void TStorageCursor::CollectKeyRangeRecords(const uint8_t* lowKey, const uint8_t* highKey, int32_t max,
                                            std::vector<int32_t>& recordNos) {
    struct TListing {
        std::vector<int32_t>& RecordNos;
        int32_t Slots;
        std::size_t Max;
        void Clear() { RecordNos.clear(); }
        bool Include(int32_t recordNo) {
            if (recordNo >= 1 && recordNo <= Slots) RecordNos.push_back(recordNo);
            return RecordNos.size() < Max;
        }
    } sink{recordNos, GetRecordSlotCount(), static_cast<std::size_t>(max)};
    WalkKeyRange(lowKey, highKey, sink);
}

int32_t TStorageCursor::CountConsecutiveRecords(const TPage& page, int32_t max, int32_t entry,
                                                bool forward) const {
    const int32_t count = page.GetKeyCount();
    if (count == 0) RaiseIndexCorrupt();
    const int32_t step = forward ? 1 : -1;
    // The entries the run can reach: those left on the page, and no more than asked for.
    const int32_t reach = std::min(forward ? count - entry + 1 : entry, max);
    if (reach <= 1) return 1;
    // Records past the range are not the walk's, however near they lie.
    const uint8_t* bound = forward ? rangeEndKey_.data() : rangeStartKey_.data();
    // Each entry's record number is read once: it is compared with the one before.
    int32_t record = page.GetEntryPointer(entry);
    int32_t run = 1;
    for (int32_t n = entry + step; run < reach; n += step, ++run) {
        const int32_t next = page.GetEntryPointer(n);
        if (next != record + step) break;
        if (rangeActive_ && PastRangeBound(*this, EntryKey(page, n), bound, forward)) break;
        record = next;
    }
    return run;
}

void TStorageCursor::CollectRecordsAhead(const TPage& page, int32_t entry, bool forward, int32_t max,
                                         std::vector<int32_t>& recordNos) const {
    recordNos.clear();
    const int32_t count = page.GetKeyCount();
    const int32_t ahead = forward ? count - entry : entry - 1;
    if (ahead <= 0 || entry > count || max <= 0) return;
    const int32_t step = forward ? 1 : -1;
    const uint8_t* bound = forward ? rangeEndKey_.data() : rangeStartKey_.data();
    // A walk reads ahead a leaf at a time: the entries lie a stride apart
    // between the two ends checked here, and are read without a check each.
    const uint8_t* key = EntryKey(page, entry + step);
    const uint8_t* farthest = EntryKey(page, entry + step * ahead);
    const std::ptrdiff_t stride = step * EntryStride(page);
    const int32_t pointerAt = page.KeyLength();
    // The keys lie in order: when the farthest is inside the range, so are all.
    const bool boundAhead = rangeActive_ && PastRangeBound(*this, farthest, bound, forward);
    for (int32_t n = 0; n < ahead && static_cast<int32_t>(recordNos.size()) < max; ++n, key += stride) {
        if (boundAhead && PastRangeBound(*this, key, bound, forward)) return;
        const auto recordNo = rtl::LoadLE<int32_t>(key + pointerAt);
        if (!filtersActive_ || filterBitmap_.IsSet(recordNo)) recordNos.push_back(recordNo);
    }
}

int32_t TStorageCursor::CountConsecutiveRecordsAhead(int32_t max, bool forward) {
    const TPage* leaf = CachedPositionLeaf();
    return leaf != nullptr ? CountConsecutiveRecords(*leaf, max, currentEntry_, forward) : 1;
}

void TStorageCursor::CollectRecordsAheadOfPosition(bool forward, int32_t max,
                                                   std::vector<int32_t>& recordNos) {
    const TPage* leaf = CachedPositionLeaf();
    if (leaf != nullptr)
        CollectRecordsAhead(*leaf, currentEntry_, forward, max, recordNos);
    else
        recordNos.clear();
}

}  // namespace zeltra
