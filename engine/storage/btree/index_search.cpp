// Searches of the active index: inside one page, and descents from the root
// to a leaf that end in a position of the cursor.
#include <algorithm>
#include <cstring>

#include "engine/storage/btree/btree_entries.h"
#include "engine/storage/btree/index_descent.h"
#include "engine/storage/btree/key_field_comparison.h"
#include "engine/storage/files/index_file.h"
#include "engine/storage/storage_cursor.h"

namespace zeltra {
// ---- Inside one page ------------------------------------------------------------------

int32_t TStorageCursor::BinarySearchPage(const TPage& page, const uint8_t* key, int32_t length,
                                         bool& equal) const {
    const int32_t count = page.GetKeyCount();
    if (count == 0) RaiseIndexCorrupt();
    equal = false;
    // The keys lie a stride apart from the first to the last, both checked
    // once: the search reads those between without a check each.
    const std::ptrdiff_t stride = EntryStride(page);
    const uint8_t* first = EntryKey(page, 1);
    EntryKey(page, count);
    const auto search = [&](auto compare) {
        int32_t low = 1;
        int32_t high = count;
        while (low <= high) {
            const int32_t mid = (low + high) / 2;
            const int result = compare(first + (mid - 1) * stride);
            if (result == 0) {
                equal = true;
                return mid;
            }
            if (result < 0) {
                low = mid + 1;
            } else {
                high = mid - 1;
            }
        }
        return low - 1;
    };
    // Decided once for the page: most keys compare as their bytes.
    if (KeysOrderAsBytes(*layout_, [this] { return GetLocaleID(); }))
        return search(
            [&](const uint8_t* entryKey) { return CompareKeyBytesByWords(entryKey, key, length); });
    return search([&](const uint8_t* entryKey) { return CompareKeys(entryKey, key, length); });
}

int32_t TStorageCursor::FindInsertPosition(const TPage& page, const uint8_t* key, bool& equal) const {
    // Keys mostly come in ascending order (counters, dates): one above the
    // last entry is placed by one comparison instead of a search, of the
    // first word when the keys compare as their bytes.
    const int32_t count = page.GetKeyCount();
    if (count > 0) {
        const uint8_t* last = EntryKey(page, count);
        const int32_t length = layout_->KeyLength;
        const bool above = KeysOrderAsBytes(*layout_, [this] { return GetLocaleID(); })
                               ? CompareKeyBytesByWords(last, key, length) < 0
                               : CompareKeys(last, key, length) < 0;
        if (above) {
            equal = false;
            return count;
        }
    }
    const int32_t below = BinarySearchPage(page, key, layout_->KeyLength, equal);
    // In a leaf 0 inserts before the first entry; an internal page's key
    // below every separator still belongs to its first child.
    return equal || page.IsLeaf() ? below : std::max(below, 1);
}

bool TStorageCursor::SearchPage(const TPage& page, const uint8_t* key, int32_t length, int32_t& entry) const {
    bool equal = false;
    // The equal entry, else the last one below the key (entry 1 when every one is above).
    entry = std::max(BinarySearchPage(page, key, length, equal), 1);
    return equal && page.IsLeaf();
}

bool TStorageCursor::SearchPageCounting(const TPage& page, const uint8_t* key, bool nearest, int32_t& entry,
                                        int32_t& keyNumber) const {
    bool equal = false;
    const int32_t below = BinarySearchPage(page, key, layout_->KeyLength, equal);
    if (equal) {
        entry = below;
    } else if (page.IsLeaf() && nearest) {
        // Between two keys: a nearest search in a leaf takes the one above.
        entry = std::min(below + 1, page.GetKeyCount());
    } else {
        entry = std::max(below, 1);
    }
    keyNumber += static_cast<int32_t>(page.CountKeysBefore(entry));
    return equal;
}

bool TStorageCursor::SearchPageFiltered(const TPage& page, const uint8_t* key, bool nearest, int32_t& entry,
                                        int32_t& keyNumber, const uint8_t* rangeEndKey) const {
    const int32_t count = page.GetKeyCount();
    if (count == 0) RaiseIndexCorrupt();
    bool found = false;
    entry = 1;
    for (int32_t n = 1; n <= count; ++n) {
        const uint8_t* entryKey = EntryKey(page, n);
        const bool pastRange = CompareKeys(entryKey, rangeEndKey, layout_->KeyLength) > 0;
        const int result = pastRange ? 1 : CompareKeys(entryKey, key, layout_->KeyLength);
        if (result == 0) {
            entry = n;
            found = true;
            break;
        }
        if (result > 0) {
            if (page.IsLeaf()) entry = nearest ? n : std::max(n - 1, 1);
            break;
        }
        entry = n;
    }
    keyNumber += static_cast<int32_t>(page.CountKeysBefore(entry));
    return found;
}

// No key lies before entry 1: the key number stays.
void TStorageCursor::FirstPageEntry(const TPage& page, int32_t& entry, int32_t& /*keyNumber*/) const {
    if (page.GetKeyCount() == 0) RaiseIndexCorrupt();
    entry = 1;
}

void TStorageCursor::LastPageEntry(const TPage& page, int32_t& entry, int32_t& keyNumber) const {
    if (page.GetKeyCount() == 0) RaiseIndexCorrupt();
    entry = page.GetKeyCount();
    keyNumber += static_cast<int32_t>(page.CountKeysBefore(entry));
}

void TStorageCursor::LowerBoundInPage(const TPage& page, int32_t& entry, const uint8_t* key) const {
    bool equal = false;
    const int32_t below = BinarySearchPage(page, key, layout_->KeyLength, equal);
    // The first entry not below the key in a leaf, the last one not above it in an internal page.
    if (equal) {
        entry = below;
    } else {
        entry = page.IsLeaf() ? std::min(below + 1, page.GetKeyCount()) : std::max(below, 1);
    }
}

void TStorageCursor::UpperBoundInPage(const TPage& page, int32_t& entry, const uint8_t* key) const {
    bool equal = false;
    entry = std::max(BinarySearchPage(page, key, layout_->KeyLength, equal), 1);
}

void TStorageCursor::CountToLowerBound(const TPage& page, int32_t& keyNumber, const uint8_t* key,
                                       int32_t& entry) const {
    LowerBoundInPage(page, entry, key);
    keyNumber += static_cast<int32_t>(page.CountKeysBefore(entry));
}

void TStorageCursor::CountToUpperBound(const TPage& page, int32_t& keyNumber, const uint8_t* key,
                                       int32_t& entry) const {
    UpperBoundInPage(page, entry, key);
    keyNumber += static_cast<int32_t>(page.CountKeysBefore(entry));
}

void TStorageCursor::FirstPageEntryFrom(const TPage& page, int32_t& keyNumber, const uint8_t* key,
                                        int32_t& entry) const {
    CountToLowerBound(page, keyNumber, key, entry);
}

void TStorageCursor::LastPageEntryUpTo(const TPage& page, int32_t& keyNumber, const uint8_t* key,
                                       int32_t& entry) const {
    CountToUpperBound(page, keyNumber, key, entry);
}

bool TStorageCursor::SearchPageByPosition(const TPage& page, int32_t recNo, int32_t& entry,
                                          int32_t& keyNumber) const {
    const int32_t count = page.GetKeyCount();
    if (count == 0) RaiseIndexCorrupt();
    const int64_t target = int64_t{recNo} + rangeStart_ - 1;
    for (entry = 1; entry < count; ++entry) {
        const int32_t keys = page.GetEntryKeyCount(entry);
        if (keyNumber + keys > target) break;
        keyNumber += keys;
    }
    return page.IsLeaf() && keyNumber == target;
}

// ---- Descents ----------------------------------------------------------------------------

void TStorageCursor::SetPosition(const TPage& leaf, int32_t entry, int32_t keyNumber) {
    // The entry's key and record only: the leaf stays in the cache, and what
    // else of it the position reads is read there while its version stays.
    std::copy_n(leaf.GetEntryKey(entry), layout_->KeyLength, currentKey_.begin());
    currentPointer_ = leaf.GetEntryPointer(entry);
    currentLeafNo_ = leaf.UnitNumber();
    currentLeafVersion_ = leaf.Version();
    currentEntry_ = entry;
    keyNumber_ = keyNumber;
    recordNo_ = currentPointer_;
    bof_ = false;
    eof_ = false;
}

void TStorageCursor::ClearPosition() {
    currentEntry_ = 0;
    currentLeafNo_ = 0;
    currentLeafVersion_ = 0;
    currentPointer_ = 0;
    keyNumber_ = 0;
    recordNo_ = 0;
    bof_ = true;
    eof_ = true;
}

bool TStorageCursor::PassesFilters(const TPage& page, int32_t entry) const {
    return !filtersActive_ || filterBitmap_.IsSet(page.GetEntryPointer(entry));
}

bool TStorageCursor::SeekKey(const uint8_t* key, bool nearest, bool keepCrack) {
    if (GetRecordCount() == 0) {
        ClearPosition();
        return false;
    }
    const bool wasBof = bof_;
    const bool wasEof = eof_;
    const bool found = Restarting([&](bool& retry) {
        if (rangeActive_) {
            if (CompareKeys(key, rangeStartKey_.data(), layout_->KeyLength) < 0) {
                GotoFirstIndexPosition();
                return false;
            }
            if (CompareKeys(key, rangeEndKey_.data(), layout_->KeyLength) > 0) {
                GotoLastIndexPosition();
                return false;
            }
        }
        TPagePin page(Index());
        int32_t entry = 0;
        int32_t keyNumber = 1;
        bool hit = false;
        const bool reached =
            Descend(page, entry, keyNumber, retry, hit, [&](const TPage& p, int32_t& e, int32_t& n) {
                return rangeActive_ ? SearchPageFiltered(p, key, nearest, e, n, rangeEndKey_.data())
                                    : SearchPageCounting(p, key, nearest, e, n);
            });
        if (!reached) {
            if (!retry) ClearPosition();
            return false;
        }
        hit = hit && PassesFilters(*page, entry);
        if (hit) {
            SetPosition(*page, entry, keyNumber);
            return true;
        }
        if (nearest) SettleNearest(page, entry, keyNumber, key, retry);
        return false;
    });
    if (keepCrack) {
        if (wasBof) {
            SkipIndexKeys(-1);
            if (!bof_) SkipIndexKeys(1);
        } else {
            bof_ = false;
        }
        if (wasEof) {
            SkipIndexKeys(1);
            if (!eof_) SkipIndexKeys(-1);
        } else {
            eof_ = false;
        }
    }
    return found;
}

bool TStorageCursor::PositionOnInsertedKey(const TKeyPlace& place, int32_t recordNo) {
    if (place.PageNo == 0 || rangeActive_ || GetRecordCount() == 0) return false;
    // The insertion leaves its leaf in the cache: looked at there, it is the
    // page a fetch would give, without asking for it. Not pinned: nothing
    // here uses the cache before the position is taken.
    const auto* leaf = static_cast<const TPage*>(Index().PeekCached(place.PageNo));
    TPagePin page(Index());
    if (leaf == nullptr) {
        if (!GetIndexPage(place.PageNo, page)) return false;
        leaf = page.get();
    }
    if (!leaf->IsLeaf() || place.Entry < 1 || place.Entry > leaf->GetKeyCount() ||
        leaf->GetEntryPointer(place.Entry) != recordNo || !PassesFilters(*leaf, place.Entry))
        return false;
    SetPosition(*leaf, place.Entry, place.KeyNumber);
    return true;
}

bool TStorageCursor::SettleNearest(TPagePin& page, int32_t entry, int32_t keyNumber, const uint8_t* key,
                                   bool& retry) {
    if (CompareKeys(EntryKey(*page, entry), key, layout_->KeyLength) >= 0 && PassesFilters(*page, entry)) {
        SetPosition(*page, entry, keyNumber);
        return true;
    }
    bool moved = false;
    if (Step(page, keyNumber, moved, retry, entry, true, rangeActive_, filtersActive_)) {
        SetPosition(*page, entry, keyNumber);
        return true;
    }
    if (retry) return false;
    // Past the last key: the last one stays when it passes, else the nearest before it.
    if (moved || !PassesFilters(*page, entry)) {
        if (!Step(page, keyNumber, moved, retry, entry, false, rangeActive_, filtersActive_)) {
            if (!retry) ClearPosition();
            return false;
        }
    }
    SetPosition(*page, entry, keyNumber);
    eof_ = true;
    return false;
}

bool TStorageCursor::SeekFirstKey(const uint8_t* key, bool& retry) {
    retry = false;
    if (GetRecordCount() == 0) {
        ClearPosition();
        return false;
    }
    TPagePin page(Index());
    int32_t entry = 0;
    int32_t keyNumber = 1;
    bool found = false;
    Descend(page, entry, keyNumber, retry, found,
            [&](const TPage& p, int32_t& e, int32_t& n) { return SearchPageCounting(p, key, false, e, n); });
    if (found && !retry) SetPosition(*page, entry, keyNumber);
    return found && !retry;
}

bool TStorageCursor::FindKey(const uint8_t* key, int32_t length, bool position) {
    return Restarting([&](bool& retry) {
        TPagePin page(Index());
        int32_t entry = 0;
        int32_t keyNumber = 1;
        bool found = false;
        const bool reached =
            Descend(page, entry, keyNumber, retry, found, [&](const TPage& p, int32_t& e, int32_t& n) {
                const bool hit = SearchPage(p, key, length, e);
                // Only a position needs the key number; a mere check spares the count.
                if (position) n += static_cast<int32_t>(p.CountKeysBefore(e));
                return hit;
            });
        if (position && !reached && !retry) ClearPosition();
        if (position && found) SetPosition(*page, entry, keyNumber);
        return found;
    });
}

bool TStorageCursor::KeyExists(const uint8_t* key) {
    const int32_t length = layout_->KeyLength - (layout_->Unique ? 0 : kRecordIDSuffixSize);
    return FindKey(key, length, true);
}

bool TStorageCursor::FindKeyExact(const uint8_t* key) {
    return FindKey(key, layout_->KeyLength, false);
}

bool TStorageCursor::KeyExistsExact(const uint8_t* key, TCheckedDescent& descent) {
    // Within a transaction and in a table held exclusively the pages above the
    // leaves stay held from one append's check to the next
    // (TIndexFile::TakeHeldPage): the check takes them without asking the
    // cache, and holds those it had to ask for.
    const int32_t slot = layout_->IndexNo;
    const bool holds = slot < kIndexSlotCount;
    TPage* taken = nullptr;
    const auto fetch = [&](int32_t level, int32_t pageNo, TPagePin& into) {
        taken = holds ? Index().TakeHeldPage(slot, level, pageNo) : nullptr;
        if (taken == nullptr) return GetIndexPage(pageNo, into);
        into.Reset(taken);
        return true;
    };
    return Restarting([&](bool& retry) {
        descent.Levels = 0;
        descent.Held.clear();
        TPagePin page(Index());
        int32_t entry = 0;
        int32_t keyNumber = 1;
        bool found = false;
        const auto choose = [&](TPage& p, int32_t& e, int32_t& /*n*/) {
            bool equal = false;
            const int32_t levelNo = ++descent.Levels;
            const auto level = static_cast<std::size_t>(levelNo);
            descent.Page[level] = p.UnitNumber();
            descent.Version[level] = p.Version();
            descent.Held.emplace_back(Index()).Share(p);
            descent.Entry[level] = FindInsertPosition(p, key, equal);
            if (holds && &p != taken && WorthHolding(p, descent.Entry[level])) Index().HoldPage(slot, levelNo, p);
            // The child to go down to, as a search for the key takes it.
            e = std::max(descent.Entry[level], 1);
            return equal && p.IsLeaf();
        };
        Descend(page, entry, keyNumber, retry, found, TFetchingChoice{choose, fetch});
        if (retry) {
            descent.Levels = 0;
            descent.Held.clear();
        }
        return found;
    });
}

bool TStorageCursor::FindKeyOfRecord(const uint8_t* key, int32_t recordNo) {
    return Restarting([&](bool& retry) {
        TPagePin page(Index());
        if (!GetRootPage(page, retry)) return false;
        for (int32_t level = 1;; ++level) {
            int32_t entry = 0;
            const bool found = SearchPage(*page, key, layout_->KeyLength, entry);
            if (page->IsLeaf()) return found && page->GetEntryPointer(entry) == recordNo;
            if (level == kMaxTreeLevels) RaiseIndexCorrupt();
            TPagePin child(Index());
            if (!GetIndexPage(page->GetEntryPointer(entry), child)) {
                retry = true;
                return false;
            }
            if (child->GetKeyCount() == 0 ||
                std::memcmp(EntryKey(*page, entry), EntryKey(*child, 1), layout_->KeyLength) != 0)
                return false;
            page = std::move(child);
        }
    });
}

}  // namespace zeltra
