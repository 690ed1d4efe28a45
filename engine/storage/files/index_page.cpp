#include "engine/storage/files/index_page.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>
#include <vector>

#include "engine/foundation/values/byte_helpers.h"
#include "engine/storage/files/index_file.h"
#include "platform/rtl/endian.h"

namespace zeltra {
TPage::TPage(TIndexFile& owner, TBufferRoom room) : TBuffer(owner, room), file_(owner) {}

int32_t TPage::PayloadSize() const {
    return std::max(file_.GetUnitSize() - kPageHeaderSize, 0);
}

void TPage::RaiseCorrupt() const {
    file_.RaiseCorrupt();
}

void TPage::Assign(const TBuffer& source) {
    // A page takes in only a page of its own file: the cache's units and a
    // write's undo copies are all made by the index file's NewBuffer. A table
    // held exclusively copies the pages of every row it appends so, unchecked.
    const auto& page = static_cast<const TPage&>(source);
    // Every byte of the page's size is copied over.
    SetSizeToOverwrite(page.Size());
    TBuffer::Assign(source);
    pageType_ = page.pageType_;
    keyCount_ = page.keyCount_;
    priorPage_ = page.priorPage_;
    nextPage_ = page.nextPage_;
    usedBytes_ = page.usedBytes_;
    keyLength_ = page.keyLength_;
    unique_ = page.unique_;
    compression_ = page.compression_;
    noKeyStatistics_ = page.noKeyStatistics_;
}

void TPage::Clear(int32_t indexNo) {
    // Emptied first: an empty page has no bytes to zero.
    MakeEmpty();
    TBuffer::Clear(indexNo);
    priorPage_ = 0;
    nextPage_ = 0;
    TakeIndexAttributes(indexNo);
}

void TPage::TakeIndexAttributes(int32_t indexNo) {
    // 255 (physical order) and 128 stand for no index.
    static const TIndexDescriptor noIndex{};
    const TIndexDescriptor& desc =
        indexNo >= 0 && indexNo < kIndexSlotCount ? file_.GetIndexDesc(indexNo) : noIndex;
    keyLength_ = desc.KeyLength();
    unique_ = desc.Unique();
    compression_ = desc.Compression();
    noKeyStatistics_ = desc.NoKeyStatistics();
    // Room for every entry the page may hold, so that filling it does not reallocate it.
    AllocData(EntryRoom(PayloadSize(), keyLength_));
}

void TPage::MakeEmpty() {
    pageType_ = 0;
    keyCount_ = 0;
    usedBytes_ = 0;
    SetSize(0);
}

// ---- Page header -----------------------------------------------------------------

void TPage::SetPageType(uint8_t type) {
    if (type == pageType_) return;
    pageType_ = type;
    SetModified(true);
}

void TPage::SetKeyCount(int32_t count) {
    const int64_t size = int64_t{count} * Stride();
    if (count < 0 || count > UINT16_MAX || size > INT32_MAX) RaiseCorrupt();
    if (count == keyCount_) return;
    keyCount_ = count;
    SetSize(static_cast<int32_t>(size));
    SetModified(true);
}

void TPage::SetPriorPage(int32_t pageNo) {
    if (pageNo == priorPage_) return;
    priorPage_ = pageNo;
    SetModified(true);
}

void TPage::SetNextPage(int32_t pageNo) {
    if (pageNo == nextPage_) return;
    nextPage_ = pageNo;
    SetModified(true);
}

void TPage::ResetEntries() {
    SetSize(PayloadSize());
}

// ---- Entries -----------------------------------------------------------------------

void TPage::SetEntryKey(const uint8_t* key, int32_t entry) {
    std::memcpy(EntryAt(entry), key, keyLength_);
    SetModified(true);
}

void TPage::SetEntryPointer(int32_t entry, int32_t value) {
    if (keyCount_ == 0) return;
    rtl::StoreLE<int32_t>(EntryAt(entry) + keyLength_ + kPointerAt, value);
    SetModified(true);
}

void TPage::InsertEntry(const uint8_t* key, int32_t& position, int32_t pointer, int32_t keyCount) {
    if (position < 0 || position > keyCount_) RaiseCorrupt();
    const int32_t count = keyCount_ + 1;
    const std::ptrdiff_t stride = Stride();
    // A count the page cannot hold is refused before anything changes.
    if (count > UINT16_MAX || count * stride > INT32_MAX) RaiseCorrupt();
    // Every byte the page grows by is written below (the entries after the
    // new one move into them, the key, its pointer and zeros fill its own):
    // none is zeroed first.
    SetSizeToOverwrite(static_cast<int32_t>(count * stride));
    keyCount_ = count;
    uint8_t* at = Data() + position * stride;
    // An entry after the last moves none.
    if (position + 1 < count)
        std::memmove(at + stride, at, static_cast<std::size_t>((count - position - 1) * stride));
    std::memcpy(at, key, keyLength_);
    uint8_t* counts = at + keyLength_;
    std::fill_n(counts, kEntryStrideOverhead, uint8_t{0});
    rtl::StoreLE<int32_t>(counts + kPointerAt, pointer);
    if (KeepsKeyCounts()) rtl::StoreLE<int32_t>(counts + kKeyCountAt, keyCount);
    ++position;
    if (IsCompressedLeaf()) {
        RecountInserted(at, position);
    } else {
        usedBytes_ = 0;
    }
    SetModified(true);
}

void TPage::DeleteEntry(int32_t& position) {
    uint8_t* at = EntryAt(position);
    std::memmove(at, at + Stride(), static_cast<std::size_t>(keyCount_ - position) * Stride());
    SetKeyCount(keyCount_ - 1);
    position = std::min(position, keyCount_);
}

// ---- Key counts ----------------------------------------------------------------------

int32_t TPage::GetEntryKeyCount(int32_t entry) const {
    if (IsLeaf()) return 1;
    if (keyCount_ == 0) return 0;
    return rtl::LoadLE<int32_t>(EntryAt(entry) + keyLength_ + kKeyCountAt);
}

void TPage::SetEntryKeyCount(int32_t entry, int32_t count) {
    if (!KeepsKeyCounts() || keyCount_ == 0) return;
    uint8_t* at = EntryAt(entry) + keyLength_ + kKeyCountAt;
    const bool totalKnown = totalVersion_ == Version();
    if (totalKnown) total_ += int64_t{count} - rtl::LoadLE<int32_t>(at);
    rtl::StoreLE<int32_t>(at, count);
    SetModified(true);
    if (totalKnown) totalVersion_ = Version();
}

void TPage::IncEntryKeyCount(int32_t entry) {
    if (KeepsKeyCounts() && keyCount_ > 0) SetEntryKeyCount(entry, GetEntryKeyCount(entry) + 1);
}

void TPage::DecEntryKeyCount(int32_t entry) {
    if (KeepsKeyCounts() && keyCount_ > 0) SetEntryKeyCount(entry, GetEntryKeyCount(entry) - 1);
}

int64_t TPage::GetTotalKeyCount() const {
    if (IsLeaf()) return keyCount_;
    if (totalVersion_ != Version()) {
        total_ = keyCount_ == 0 ? 0 : SumKeyCounts(1, keyCount_);
        totalVersion_ = Version();
    }
    return total_;
}

namespace {

// The keys before each entry of an internal page as it was at Version. A
// lookup descends through the same upper pages again and again, where each
// count would be summed anew; a page is kept at the second count asked at one
// version, so that a page counted once, or changed between counts as an
// insertion's pages are, sums no more than it did. Versions are never reused:
// a kept page whose version is the page's holds that page's content.
struct TKeptKeysBefore {
    uint64_t Version = 0;
    std::vector<int64_t> Before;
};

// Two pages a set, the one kept longer ago making room, so that two upper
// pages of one set asked in turn stay kept; the set remembers the page last
// counted without being kept.
struct TKeptPageSet {
    uint64_t CountedVersion = 0;
    std::size_t Older = 0;
    std::array<TKeptKeysBefore, 2> Pages;
};

constexpr int kKeptSetBits = 6;

// Per thread: pages are counted under their file's lock, not this table's.
// Page numbers are spread by a multiplicative hash: the upper pages of an
// index are made at steps as its leaves fill, which a remainder would crowd
// into few sets.
TKeptPageSet& KeptSetOf(int32_t unitNumber) {
    thread_local std::array<TKeptPageSet, std::size_t{1} << kKeptSetBits> sets;
    constexpr uint64_t kSpread = 0x9E3779B97F4A7C15;
    return sets[(static_cast<uint64_t>(static_cast<uint32_t>(unitNumber)) * kSpread) >> (64 - kKeptSetBits)];
}

}  // namespace

int64_t TPage::CountKeysBefore(int32_t entry) const {
    if (IsLeaf()) return entry - 1;
    if (keyCount_ == 0 || entry <= 1) return 0;
    if (entry > keyCount_ + 1) RaiseCorrupt();
    if (entry > keyCount_) return GetTotalKeyCount();
    TKeptPageSet& set = KeptSetOf(UnitNumber());
    const auto at = static_cast<std::size_t>(entry - 1);
    for (std::size_t way = 0; way < set.Pages.size(); ++way) {
        if (set.Pages[way].Version == Version()) {
            set.Older = 1 - way;
            return set.Pages[way].Before[at];
        }
    }
    if (set.CountedVersion != Version()) {
        set.CountedVersion = Version();
        if (entry - 1 <= keyCount_ / 2) return SumKeyCounts(1, entry - 1);
        return GetTotalKeyCount() - SumKeyCounts(entry, keyCount_);
    }
    TKeptKeysBefore& kept = set.Pages[set.Older];
    set.Older = 1 - set.Older;
    // The last entry is checked once for all, as in a sum, and the counts are read a stride apart.
    const uint8_t* counts = EntryAt(1) + keyLength_ + kKeyCountAt;
    EntryAt(keyCount_);
    const std::ptrdiff_t stride = Stride();
    kept.Before.resize(static_cast<std::size_t>(keyCount_));
    int64_t count = 0;
    for (std::size_t n = 0; n < kept.Before.size(); ++n) {
        kept.Before[n] = count;
        count += rtl::LoadLE<int32_t>(counts + static_cast<std::ptrdiff_t>(n) * stride);
    }
    kept.Version = Version();
    return kept.Before[at];
}

int64_t TPage::SumKeyCounts(int32_t first, int32_t last) const {
    // The last entry summed is checked once for all, and the counts are read a stride apart.
    const uint8_t* at = EntryAt(last) + keyLength_ + kKeyCountAt;
    const std::ptrdiff_t stride = Stride();
    int64_t count = 0;
    for (int32_t n = last; n >= first; --n, at -= stride) count += rtl::LoadLE<int32_t>(at);
    return count;
}

// ---- Capacity --------------------------------------------------------------------------

int32_t TPage::GetMaxEntries() const {
    return PayloadSize() / PlainEntrySize();
}

bool TPage::IsFull() const {
    return IsCompressedLeaf() ? usedBytes_ > PayloadSize() : keyCount_ > GetMaxEntries();
}

// ---- Compression bookkeeping ----------------------------------------------------------

uint8_t TPage::GetDupCount(int32_t entry) const {
    return EntryAt(entry)[keyLength_ + kDupCountAt];
}

void TPage::SetDupCount(int32_t entry, uint8_t count) {
    EntryAt(entry)[keyLength_ + kDupCountAt] = count;
    SetModified(true);
}

void TPage::PutCompressionCounts(uint8_t* entry, uint8_t dup, uint8_t trail) {
    entry[keyLength_ + kDupCountAt] = dup;
    entry[keyLength_ + kTrailCountAt] = trail;
}

uint8_t TPage::GetTrailCount(int32_t entry) const {
    return EntryAt(entry)[keyLength_ + kTrailCountAt];
}

void TPage::SetTrailCount(int32_t entry, uint8_t count) {
    EntryAt(entry)[keyLength_ + kTrailCountAt] = count;
    SetModified(true);
}

int32_t TPage::TrailingFillLength(int32_t entry, int32_t start) const {
    return KeyTrailingFill(EntryAt(entry), start);
}

int32_t TPage::KeyTrailingFill(const uint8_t* key, int32_t start) const {
    if (unique_) {
        if (keyLength_ - start <= 0) return 0;
        return CountTrailingZeroBytes(key + keyLength_ - 1, static_cast<uint16_t>(keyLength_ - start));
    }
    if (!SuffixKeptApart(start)) return 0;
    return CountTrailingZeroBytes(key + keyLength_ - kRecordIDSuffixSize - 1,
                                  static_cast<uint16_t>(keyLength_ - start - kRecordIDSuffixSize));
}

int32_t TPage::PlainEntrySize() const {
    return keyLength_ + kEntryPointerSize + (KeepsKeyCounts() ? kEntryKeyCountSize : 0);
}

int32_t TPage::MinPackedEntrySize() const {
    // A compressed leaf entry may drop every key byte, never its pointer and count bytes.
    if (!IsCompressedLeaf()) return PlainEntrySize();
    return kEntryPointerSize + (HasDupCount() ? 1 : 0) + (HasTrailCount() ? 1 : 0);
}

int32_t TPage::PackedEntrySize(int32_t entry) const {
    if (!IsLeaf()) return PlainEntrySize();
    // The entry is found once for both counts: every key a leaf takes in is
    // sized so, more than once.
    return CountedEntrySize() - SavedBytes(EntryAt(entry) + keyLength_, entry == 1);
}

int32_t TPage::CountedEntrySize() const {
    // Each count takes a byte of its own.
    return PlainEntrySize() + (HasDupCount() ? 1 : 0) + (HasTrailCount() ? 1 : 0);
}

int32_t TPage::SavedBytes(const uint8_t* counts, bool first) const {
    // Each count saves as many key bytes as it counts; the first entry's
    // duplicate count saves none.
    return (HasDupCount() && !first ? counts[kDupCountAt] : 0) +
           (HasTrailCount() ? counts[kTrailCountAt] : 0);
}

int32_t TPage::Recount(uint8_t* key, const uint8_t* previous, bool first) {
    uint8_t* counts = key + keyLength_;
    if (compression_ == keycompression::TrailByte) {
        counts[kTrailCountAt] = static_cast<uint8_t>(KeyTrailingFill(key, 0));
    } else {
        // The leading bytes it shares with the previous key (none before the first), at most 254.
        const int32_t dup = previous == nullptr ? 0 : CountEqualPrefixBytes(previous, key, keyLength_);
        counts[kDupCountAt] = static_cast<uint8_t>(dup);
        if (compression_ == keycompression::Full)
            counts[kTrailCountAt] = static_cast<uint8_t>(KeyTrailingFill(key, dup));
    }
    return SavedBytes(counts, first);
}

int32_t TPage::RecountGain(uint8_t* key, const uint8_t* previous, bool first) {
    // The counts are read before they are set again.
    const int32_t savedBefore = SavedBytes(key + keyLength_, first);
    return Recount(key, previous, first) - savedBefore;
}

void TPage::RecompressEntry(int32_t entry, int32_t previous) {
    // The used bytes change by what the saved bytes change by.
    usedBytes_ -= RecountGain(EntryAt(entry), previous == 0 ? nullptr : EntryAt(previous), entry == 1);
    // One change of the page for both counts.
    SetModified(true);
}

void TPage::RecountRemoved(int32_t entry) {
    usedBytes_ -= PackedEntrySize(entry);
    if (compression_ != keycompression::TrailByte && entry < keyCount_) RecompressEntry(entry + 1, entry - 1);
}

void TPage::RecountInserted(uint8_t* key, int32_t entry) {
    // The entries before and after the new one lie a stride either side of it.
    const bool first = entry == 1;
    usedBytes_ += CountedEntrySize() - Recount(key, first ? nullptr : key - Stride(), first);
    if (compression_ != keycompression::TrailByte && entry < keyCount_)
        usedBytes_ -= RecountGain(key + Stride(), key, false);
}

void TPage::RecalcUsedBytes() {
    usedBytes_ = 0;
    if (!IsCompressedLeaf()) return;
    for (int32_t entry = 1; entry <= keyCount_; ++entry) usedBytes_ += PackedEntrySize(entry);
}

}  // namespace zeltra
