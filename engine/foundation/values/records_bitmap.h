#pragma once
// One bit per record slot of a table: record r (1-based) is bit (r - 1) mod 32
// of word (r - 1) div 32, bit 0 the least significant. The bits of the last
// word above Size are always 0, so whole words can be counted and scanned
// without masking. The word buffer never shrinks while the bitmap lives.
#include <cstdint>
#include <vector>

namespace zeltra {

class TRecordsBitmap {
public:
    int32_t Size() const { return size_; }
    int32_t BitCount() const { return wordCount_ * 32; }
    int32_t LastBits() const { return size_ % 32; }
    int32_t WordCount() const { return wordCount_; }
    const uint32_t* Words() const { return words_.data(); }

    // Records newly covered start clear; records cut off are cleared.
    // A size of 0 frees the buffer.
    void SetSize(int32_t recordCount);

    // Record numbers outside 1..Size are ignored (and test False).
    bool IsSet(int32_t recordNo) const;
    void Include(int32_t recordNo);
    void Exclude(int32_t recordNo);

    int32_t CountSet() const;
    // Moves RecordNo Count set records forward (after it) or back (before it);
    // False, RecordNo unchanged, when fewer follow. FindNext(0, 1) is the
    // first set record, FindPrior(Size + 1, 1) the last.
    bool FindNext(int32_t& recordNo, int32_t count) const;
    bool FindPrior(int32_t& recordNo, int32_t count) const;
    // The slots one read from RecordNo on (Forward) or back takes in to reach
    // the set records ahead: RecordNo itself, then runs of set records joined
    // across gaps short enough that reading them costs less than another
    // read (a quarter of MaxCount and two slots); 1 to MaxCount.
    int32_t ReadAheadSpan(int32_t recordNo, int32_t maxCount, bool forward) const;
    // The first set record from From toward To (either way, To included), a
    // word at a time; 0 when none, or when From lies outside 1..Size.
    int32_t FirstSetBetween(int32_t from, int32_t to) const;

    // Over records 1..Size; words that Other lacks count as clear.
    void AndWith(const TRecordsBitmap& other);
    void OrWith(const TRecordsBitmap& other);
    void Invert();
    void ClearAll();
    void SetAll();
    void Assign(const TRecordsBitmap& source);

private:
    uint32_t UsedMask(int32_t wordIndex) const;
    // Counts Count set records from the given (already masked) word onwards.
    bool CountSetFrom(int32_t wordIndex, uint32_t word, int32_t count, bool forward, int32_t& recordNo) const;
    void ClearUnusedBits();

    std::vector<uint32_t> words_;  // holds wordCount_ words; capacity only grows
    int32_t size_ = 0;
    int32_t wordCount_ = 0;
};

}  // namespace zeltra
