#pragma once
// One bit per record slot of a table: record r (1-based) is bit (r - 1) mod 32
// of word (r - 1) div 32, bit 0 the least significant. The bits of the last
// word above Size are always 0, so whole words can be counted and scanned
// without masking.
//
// The words lie in blocks of kBitsPerBlock records. A block whose records
// are all clear or all set says so in one byte and holds no words: a filter
// over a large table combines, copies and counts bitmaps that are mostly
// empty or full at a cost that follows the blocks with mixed bits, not the
// table's size. Only a mixed block's words are ever read or written; a block
// takes words when a record of it is set or cleared one by one. The word
// buffer never shrinks while the bitmap lives.
#include <cstdint>
#include <memory>
#include <vector>

namespace zeltra {

class TRecordsBitmap {
    enum class TBlock : uint8_t { Clear, Set, Mixed };

public:
    static constexpr int32_t kWordsPerBlock = 64;
    static constexpr int32_t kBitsPerBlock = kWordsPerBlock * 32;

    int32_t Size() const { return size_; }
    int32_t BitCount() const { return wordCount_ * 32; }
    int32_t LastBits() const { return size_ % 32; }
    int32_t WordCount() const { return wordCount_; }
    // The bits of word Index (0-based, below WordCount) as the layout above has them.
    uint32_t Word(int32_t index) const;
    // The words held bit by bit: those of the blocks with both set and clear records.
    int32_t MixedWordCount() const;

    // Records newly covered start clear; records cut off are cleared.
    // A size of 0 frees the buffer.
    void SetSize(int32_t recordCount);

    // Record numbers outside 1..Size are ignored (and test False). Inline:
    // filters and walks test and change records one by one.
    bool IsSet(int32_t recordNo) const {
        if (recordNo < 1 || recordNo > size_) return false;
        const auto bit = static_cast<uint32_t>(recordNo - 1);
        const TBlock state = blocks_[bit / kBitsPerBlock];
        if (state != TBlock::Mixed) return state == TBlock::Set;
        return (words_[bit / 32] >> (bit % 32) & 1u) != 0;
    }
    void Include(int32_t recordNo) { Change(recordNo, true); }
    void Exclude(int32_t recordNo) { Change(recordNo, false); }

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
    int32_t FirstSetBetween(int32_t from, int32_t to) const { return FirstBetween(from, to, true); }
    // The first clear record alike.
    int32_t FirstClearBetween(int32_t from, int32_t to) const { return FirstBetween(from, to, false); }

    // Over records 1..Size; words that Other lacks count as clear.
    void AndWith(const TRecordsBitmap& other);
    void OrWith(const TRecordsBitmap& other);
    void Invert();
    void ClearAll();
    void SetAll();
    void Assign(const TRecordsBitmap& source);

private:
    // The first record from From toward To that is set (Set) or clear.
    int32_t FirstBetween(int32_t from, int32_t to, bool set) const;
    void Change(int32_t recordNo, bool set) {
        if (recordNo < 1 || recordNo > size_) return;
        const auto bit = static_cast<uint32_t>(recordNo - 1);
        const TBlock state = blocks_[bit / kBitsPerBlock];
        if (state == (set ? TBlock::Set : TBlock::Clear)) return;
        if (state != TBlock::Mixed) SpellOut(static_cast<int32_t>(bit / kBitsPerBlock));
        if (set)
            words_[bit / 32] |= 1u << (bit % 32);
        else
            words_[bit / 32] &= ~(1u << (bit % 32));
    }
    int32_t BlockCount() const { return static_cast<int32_t>(blocks_.size()); }
    // The records of a block below Size.
    int32_t BlockRecords(int32_t block) const;
    int32_t BlockEndWord(int32_t block) const;
    // The first block from Block on, upward (Forward) or downward, that is not all clear;
    // -1 or BlockCount() when none.
    int32_t NotClearBlockFrom(int32_t block, bool forward) const;
    // Words a shorter bitmap lacks read as clear.
    uint32_t WordOrClear(int32_t index) const { return index < wordCount_ ? Word(index) : 0; }
    uint32_t UsedMask(int32_t wordIndex) const;
    // Gives the block its words, as its state says they are.
    void SpellOut(int32_t block);
    void Reserve(int32_t wordCount);
    // Counts Count set records from the given (already masked) word onwards.
    bool CountSetFrom(int32_t wordIndex, uint32_t word, int32_t count, bool forward, int32_t& recordNo) const;
    void ClearUnusedBits();

    std::unique_ptr<uint32_t[]> words_;  // holds capacity_ words; only mixed blocks' are valid
    int32_t capacity_ = 0;
    std::vector<TBlock> blocks_;
    int32_t size_ = 0;
    int32_t wordCount_ = 0;
};

}  // namespace zeltra
