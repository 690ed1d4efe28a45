#pragma once
// One index page in the index file's cache.
//
// Invariants:
// - in memory every entry is uncompressed at a fixed stride of key length +
//   10 bytes (key, pointer, key count, duplicate count, trailing count), so
//   entry n is found by multiplication; the data holds exactly entry count
//   strides, except in a full-text parameter page, whose data is the raw
//   payload;
// - entries are numbered from 1; an entry number outside the page raises the
//   index corruption error instead of touching memory that is not the page's;
// - leaves of a compressed index are packed only on the way to disk; the used
//   bytes (the sum of their packed sizes) are kept as entries come and go, so
//   fullness is known without packing;
// - unpacking checks every count and length against the page's payload: a
//   damaged page raises 8965 and is never read past its end; a page that fails
//   to unpack is left empty.
#include <cstddef>
#include <cstdint>
#include <utility>

#include "engine/foundation/files/buffer.h"
#include "engine/storage/files/index_descriptor.h"
#include "engine/storage/files/index_page_layout.h"
#include "platform/rtl/endian.h"

namespace zeltra {

class TIndexFile;

class TPage : public TBuffer {
public:
    explicit TPage(TIndexFile& owner, TBufferRoom room = {});

    // Data, page header and the index attributes.
    void Assign(const TBuffer& source) override;
    // Empty, with the attributes of the index in slot IndexNo (none for 128 and 255).
    void Clear(int32_t indexNo) override;
    void ReadFrom(const uint8_t* image) override;
    // Read over whatever the buffer held, which the entries overwrite byte by byte.
    void TakeIn(int32_t indexNo, const uint8_t* image) override;
    void MakeImage(uint8_t* image) const override;

    // ---- Page header; setters mark the page modified only on a change ----------
    uint8_t GetPageType() const { return pageType_; }
    void SetPageType(uint8_t type);
    int32_t GetKeyCount() const { return keyCount_; }
    // Sizes the data to Count entries; new entries are zero.
    void SetKeyCount(int32_t count);
    int32_t GetPriorPage() const { return priorPage_; }
    void SetPriorPage(int32_t pageNo);
    int32_t GetNextPage() const { return nextPage_; }
    void SetNextPage(int32_t pageNo);
    int32_t GetUsedBytes() const { return usedBytes_; }
    bool IsLeaf() const { return pageType_ == pagetype::Leaf || pageType_ == pagetype::RootLeaf; }

    // ---- Attributes of the page's index ----------------------------------------
    uint16_t KeyLength() const { return keyLength_; }
    bool Unique() const { return unique_; }
    uint8_t Compression() const { return compression_; }
    bool NoKeyStatistics() const { return noKeyStatistics_; }
    // Bytes of entries a page of this file holds: page size - 13.
    int32_t PayloadSize() const;
    // The bytes a page of Payload bytes holds in memory for keys of KeyLength:
    // the most plain leaf entries it holds, and the one that makes it split.
    static int32_t EntryRoom(int32_t payload, int32_t keyLength) {
        return keyLength > 0
                   ? (payload / (keyLength + kEntryPointerSize) + 1) * (keyLength + kEntryStrideOverhead)
                   : 0;
    }

    // ---- Entries -------------------------------------------------------------------
    uint8_t* GetEntryKey(int32_t entry) { return EntryAt(entry); }
    const uint8_t* GetEntryKey(int32_t entry) const { return EntryAt(entry); }
    void SetEntryKey(const uint8_t* key, int32_t entry);
    // The record number in a leaf, the child page in an internal page; 0 in an empty page.
    int32_t GetEntryPointer(int32_t entry) const {
        if (keyCount_ == 0) return 0;
        return rtl::LoadLE<int32_t>(EntryAt(entry) + keyLength_ + kPointerAt);
    }
    // Nothing in an empty page.
    void SetEntryPointer(int32_t entry, int32_t value);
    // The key becomes entry Position + 1 with Pointer and KeyCount (kept only
    // where the page keeps key counts), its compression counts and the used
    // bytes set, in one change of the page; Position moves to it. Every key
    // any page takes in passes here, most of them after the last entry.
    void InsertEntry(const uint8_t* key, int32_t& position, int32_t pointer, int32_t keyCount);
    // Later entries move down; Position becomes at most the new count.
    void DeleteEntry(int32_t& position);

    // ---- Key counts ------------------------------------------------------------------
    // 1 in a leaf, 0 in an empty page, else the leaf keys below the entry.
    int32_t GetEntryKeyCount(int32_t entry) const;
    // These act only on internal pages with entries of an index with key statistics.
    void SetEntryKeyCount(int32_t entry, int32_t count);
    void IncEntryKeyCount(int32_t entry);
    void DecEntryKeyCount(int32_t entry);
    int64_t GetTotalKeyCount() const;
    // Summed from the nearer end of the page: an append counts past the last
    // entry of every internal page on its way down.
    int64_t CountKeysBefore(int32_t entry) const;

    // ---- Capacity ----------------------------------------------------------------------
    int32_t GetMaxEntries() const;
    // One entry too many may be held in memory; the page is split before it is written.
    bool IsFull() const;

    // ---- Compression bookkeeping --------------------------------------------------------
    uint8_t GetDupCount(int32_t entry) const;
    void SetDupCount(int32_t entry, uint8_t count);
    uint8_t GetTrailCount(int32_t entry) const;
    void SetTrailCount(int32_t entry, uint8_t count);
    // Zero bytes that can be dropped from the key's end when its first Start
    // bytes are not stored; in an index that is not unique they are counted
    // before the RecordID suffix, which is always stored.
    int32_t TrailingFillLength(int32_t entry, int32_t start) const;
    // Before Entry is removed: the used bytes without it, and the counts of
    // the entry after it against the one before it.
    void UncountEntry(int32_t entry) {
        if (IsCompressedLeaf()) {
            RecountRemoved(entry);
        } else {
            usedBytes_ = 0;
        }
    }
    void RecalcUsedBytes();

    // A full-text parameter page: the whole payload as data.
    void ResetEntries();
    // The entries in their disk form at Dest (payload size bytes); the bytes
    // written. An over-full page raises 8965 rather than write past the page.
    int32_t PackEntries(uint8_t* dest) const;
    // Entry count entries from their disk form at Source (payload size bytes).
    void UnpackEntries(const uint8_t* source);

private:
    // Offsets inside an entry, after its key.
    static constexpr int32_t kPointerAt = 0;
    static constexpr int32_t kKeyCountAt = 4;
    static constexpr int32_t kDupCountAt = 8;
    static constexpr int32_t kTrailCountAt = 9;

    int32_t Stride() const { return keyLength_ + kEntryStrideOverhead; }
    bool IsCompressedLeaf() const { return IsLeaf() && compression_ != keycompression::None; }
    bool KeepsKeyCounts() const { return !IsLeaf() && !noKeyStatistics_; }
    // The entry's bytes in memory, after checking that the page has it.
    // Inline: a walk reads a key and a record number of each entry it passes.
    uint8_t* EntryAt(int32_t entry) { return const_cast<uint8_t*>(std::as_const(*this).EntryAt(entry)); }
    const uint8_t* EntryAt(int32_t entry) const {
        // A full-text parameter page counts what its payload holds, not entries.
        if (entry < 1 || entry > keyCount_ || int64_t{entry} * Stride() > Size()) RaiseCorrupt();
        return Data() + static_cast<std::ptrdiff_t>(entry - 1) * Stride();
    }
    // Both counts of the entry whose bytes lie at Entry, leaving Modified as it is.
    void PutCompressionCounts(uint8_t* entry, uint8_t dup, uint8_t trail);
    // The duplicate count as packed: the first entry has no previous key.
    int32_t StoredDupCount(int32_t entry) const { return entry == 1 ? 0 : GetDupCount(entry); }
    bool HasDupCount() const {
        return compression_ == keycompression::DupByte || compression_ == keycompression::Full;
    }
    bool HasTrailCount() const {
        return compression_ == keycompression::TrailByte || compression_ == keycompression::Full;
    }
    // Whether a leaf entry whose first Start bytes are shared keeps its
    // RecordID suffix apart from the dropped trailing zeros.
    bool SuffixKeptApart(int32_t start) const {
        return !unique_ && keyLength_ - start >= kRecordIDSuffixSize + 1;
    }
    // The key bytes a leaf entry stores between its Dup shared bytes and its
    // Trail dropped zeros (and the suffix kept apart); -1 when the counts
    // cannot belong to a key of this length.
    int32_t StoredMiddleLength(int32_t dup, int32_t trail) const;
    // TrailingFillLength of the key whose bytes lie at Key.
    int32_t KeyTrailingFill(const uint8_t* key, int32_t start) const;
    // An entry without compression: key, pointer and the key count it keeps.
    int32_t PlainEntrySize() const;
    int32_t PackedEntrySize(int32_t entry) const;
    // A leaf entry that saves nothing: the plain entry and its count bytes.
    int32_t CountedEntrySize() const;
    // The key bytes a leaf entry's counts (at Counts) save when packed.
    int32_t SavedBytes(const uint8_t* counts, bool first) const;
    // Sets the counts of the leaf entry whose bytes lie at Key against the key
    // at Previous (nullptr: none before it); the bytes they save.
    int32_t Recount(uint8_t* key, const uint8_t* previous, bool first);
    // Recount, less the bytes the entry's counts saved before it.
    int32_t RecountGain(uint8_t* key, const uint8_t* previous, bool first);
    // The fewest payload bytes an entry of this page can take.
    int32_t MinPackedEntrySize() const;
    // The counts of the new entry Entry of a compressed leaf, whose bytes lie
    // at Key, and of the entry after it, and the used bytes; the page's
    // change is left to the caller.
    void RecountInserted(uint8_t* key, int32_t entry);
    // UncountEntry in a compressed leaf.
    void RecountRemoved(int32_t entry);
    // Recomputes the counts of Entry against Previous, adjusting the used bytes.
    void RecompressEntry(int32_t entry, int32_t previous);
    void MakeEmpty();
    // Key length, uniqueness, compression and statistics of the index in slot IndexNo.
    void TakeIndexAttributes(int32_t indexNo);
    // The key counts of entries First to Last, checked to lie in the page.
    int64_t SumKeyCounts(int32_t first, int32_t last) const;
    [[noreturn]] void RaiseCorrupt() const;

    TIndexFile& file_;
    uint8_t pageType_ = 0;
    int32_t keyCount_ = 0;
    int32_t priorPage_ = 0;
    int32_t nextPage_ = 0;
    int32_t usedBytes_ = 0;
    uint16_t keyLength_ = 0;
    bool unique_ = false;
    uint8_t compression_ = 0;
    bool noKeyStatistics_ = false;
    // The total key count of an internal page as it was at totalVersion_:
    // every change of the content changes the version, and the key count
    // setters carry the total over theirs. 0 is no buffer's version.
    mutable int64_t total_ = 0;
    mutable uint64_t totalVersion_ = 0;
};

}  // namespace zeltra
