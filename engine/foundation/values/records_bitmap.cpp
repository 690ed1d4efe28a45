#include "engine/foundation/values/records_bitmap.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace zeltra {
namespace {

constexpr uint32_t kAllBits = 0xFFFFFFFFu;

// The position of the Count-th lowest (1-based) set bit of a word that has at least Count.
int32_t NthLowestBit(uint32_t word, int32_t count) {
    for (; count > 1; --count) word &= word - 1;
    return std::countr_zero(word);
}

// The position of the Count-th highest (1-based) set bit of a word that has at least Count.
int32_t NthHighestBit(uint32_t word, int32_t count) {
    for (; count > 1; --count) word &= ~(0x80000000u >> std::countl_zero(word));
    return 31 - std::countl_zero(word);
}

// The position of the first set bit of Word from position At on, upward (Forward) or downward; -1 when none.
int32_t NearestBitFrom(uint32_t word, int32_t at, bool forward) {
    if (forward) {
        const uint32_t ahead = word & (kAllBits << at);
        return ahead != 0 ? std::countr_zero(ahead) : -1;
    }
    const uint32_t behind = word & (kAllBits >> (31 - at));
    return behind != 0 ? 31 - std::countl_zero(behind) : -1;
}

int32_t BlockOfWord(int32_t wordIndex) {
    return wordIndex / TRecordsBitmap::kWordsPerBlock;
}

// Without a population count instruction in the build, std::popcount is a
// library call: the bits are added in place instead.
int32_t SetBits(uint32_t word) {
    word -= (word >> 1) & 0x55555555u;
    word = (word & 0x33333333u) + ((word >> 2) & 0x33333333u);
    word = (word + (word >> 4)) & 0x0F0F0F0Fu;
    return static_cast<int32_t>((word * 0x01010101u) >> 24);
}

// Sixteen words are tested as one, two at a time: a join's bitmap is a few
// set records among empty words, and each of its lookups counts it and walks
// it to its end.
constexpr int32_t kWordsTestedAsOne = 16;

bool AllClear(const uint32_t* words) {
    uint64_t any = 0;
    for (int32_t i = 0; i < kWordsTestedAsOne; i += 2) {
        uint64_t pair = 0;
        std::memcpy(&pair, words + i, sizeof pair);
        any |= pair;
    }
    return any == 0;
}

// The first word of From..End-1 (upward) or of End+1..From (downward) that is not 0; End when none.
int32_t NonZeroWordFrom(const uint32_t* words, int32_t from, int32_t end, bool forward) {
    if (forward) {
        while (end - from >= kWordsTestedAsOne && AllClear(words + from)) from += kWordsTestedAsOne;
        while (from < end && words[from] == 0) ++from;
    } else {
        while (from - end >= kWordsTestedAsOne && AllClear(words + from - kWordsTestedAsOne + 1))
            from -= kWordsTestedAsOne;
        while (from > end && words[from] == 0) --from;
    }
    return from;
}

}  // namespace

uint32_t TRecordsBitmap::UsedMask(int32_t wordIndex) const {
    int32_t lastBits = LastBits();
    if (wordIndex != wordCount_ - 1 || lastBits == 0) return kAllBits;
    return kAllBits >> (32 - lastBits);
}

int32_t TRecordsBitmap::BlockRecords(int32_t block) const {
    return std::min(kBitsPerBlock, size_ - block * kBitsPerBlock);
}

int32_t TRecordsBitmap::BlockEndWord(int32_t block) const {
    return std::min((block + 1) * kWordsPerBlock, wordCount_);
}

int32_t TRecordsBitmap::NotClearBlockFrom(int32_t block, bool forward) const {
    const int32_t step = forward ? 1 : -1;
    while (block >= 0 && block < BlockCount() && blocks_[static_cast<std::size_t>(block)] == TBlock::Clear)
        block += step;
    return block;
}

uint32_t TRecordsBitmap::Word(int32_t index) const {
    switch (blocks_[static_cast<std::size_t>(BlockOfWord(index))]) {
        case TBlock::Clear:
            return 0;
        case TBlock::Set:
            return UsedMask(index);
        case TBlock::Mixed:
            break;
    }
    return words_[static_cast<std::size_t>(index)];
}

int32_t TRecordsBitmap::MixedWordCount() const {
    int32_t count = 0;
    for (int32_t b = 0; b < BlockCount(); ++b)
        if (blocks_[static_cast<std::size_t>(b)] == TBlock::Mixed)
            count += BlockEndWord(b) - b * kWordsPerBlock;
    return count;
}

void TRecordsBitmap::SpellOut(int32_t block) {
    TBlock& state = blocks_[static_cast<std::size_t>(block)];
    if (state == TBlock::Mixed) return;
    std::fill(words_.get() + block * kWordsPerBlock, words_.get() + BlockEndWord(block),
              state == TBlock::Set ? kAllBits : 0u);
    state = TBlock::Mixed;
    if (block == BlockCount() - 1) ClearUnusedBits();
}

void TRecordsBitmap::Reserve(int32_t wordCount) {
    if (wordCount <= capacity_) return;
    const int32_t blocks = BlockOfWord(std::max(wordCount, 2 * capacity_) + kWordsPerBlock - 1);
    auto words =
        std::make_unique_for_overwrite<uint32_t[]>(static_cast<std::size_t>(blocks) * kWordsPerBlock);
    for (int32_t b = 0; b < BlockCount(); ++b)
        if (blocks_[static_cast<std::size_t>(b)] == TBlock::Mixed)
            std::copy(words_.get() + b * kWordsPerBlock, words_.get() + BlockEndWord(b),
                      words.get() + b * kWordsPerBlock);
    words_ = std::move(words);
    capacity_ = blocks * kWordsPerBlock;
}

void TRecordsBitmap::ClearUnusedBits() {
    if (wordCount_ > 0 && blocks_.back() == TBlock::Mixed) words_[wordCount_ - 1] &= UsedMask(wordCount_ - 1);
}

void TRecordsBitmap::SetSize(int32_t recordCount) {
    if (recordCount == size_) return;
    const int32_t newSize = std::max(recordCount, 0);
    const int32_t newWordCount = newSize / 32 + (newSize % 32 != 0 ? 1 : 0);
    if (newWordCount == 0) {
        words_.reset();
        capacity_ = 0;
        std::vector<TBlock>().swap(blocks_);
        size_ = 0;
        wordCount_ = 0;
        return;
    }
    const int32_t last = BlockCount() - 1;
    if (newSize > size_ && last >= 0 && blocks_.back() != TBlock::Clear) {
        // The last block's records newly covered start clear: a set block
        // says nothing of them, and a mixed one may keep words cut off before.
        Reserve(newWordCount);
        SpellOut(last);
        const int32_t end = std::min((last + 1) * kWordsPerBlock, newWordCount);
        std::fill(words_.get() + wordCount_, words_.get() + std::max(end, wordCount_), 0u);
    }
    Reserve(newWordCount);
    size_ = newSize;
    wordCount_ = newWordCount;
    blocks_.resize(static_cast<std::size_t>(BlockOfWord(newWordCount + kWordsPerBlock - 1)), TBlock::Clear);
    ClearUnusedBits();
}

// One pass over the words from RecordNo on: each word is fetched once, and
// its runs of set and clear records are stepped over a run at a time. A walk
// asks for a span on every read, so this is the per-record cost of a
// filtered walk.
int32_t TRecordsBitmap::ReadAheadSpan(int32_t recordNo, int32_t maxCount, bool forward) const {
    if (maxCount <= 1) return 1;
    const int32_t longestGap = maxCount / 4 + 2;
    const int32_t step = forward ? 1 : -1;
    // Bit indexes and distances from RecordNo's slot; Joined is the distance of the last slot joined.
    const int32_t origin = recordNo - 1;
    const auto distanceOf = [&](int32_t bit) { return (bit - origin) * step; };
    int32_t joined = 0;
    for (int32_t distance = 1; distance - joined - 1 <= longestGap;) {
        const int32_t bit = origin + step * distance;
        if (bit < 0 || bit >= size_) break;
        const int32_t base = bit / 32 * 32;
        const uint32_t word = Word(bit / 32);
        const int32_t farEnd = distanceOf(forward ? base + 31 : base);
        for (int32_t at = bit % 32;;) {
            const int32_t set = NearestBitFrom(word, at, forward);
            if (set < 0) break;
            const int32_t setDistance = distanceOf(base + set);
            if (setDistance - joined - 1 > longestGap) return std::min(joined + 1, maxCount);
            if (setDistance >= maxCount - 1) return maxCount;
            if (longestGap >= 31) {
                // No gap inside a word is long enough to stop the walk: it joins up to the word's
                // furthest set record.
                joined = distanceOf(base + NearestBitFrom(word, forward ? 31 : 0, !forward));
                break;
            }
            const int32_t clear = NearestBitFrom(~word, set, forward);
            if (clear < 0) {
                joined = farEnd;
                break;
            }
            joined = distanceOf(base + clear) - 1;
            at = clear;
        }
        if (joined >= maxCount - 1) return maxCount;
        distance = farEnd + 1;
    }
    return joined + 1;
}

int32_t TRecordsBitmap::FirstBetween(int32_t from, int32_t to, bool set) const {
    if (from < 1 || from > size_) return 0;
    to = std::clamp(to, 1, size_);
    // Bit indexes from here on; a clear record is looked for as a set bit of the inverted word.
    const int32_t first = from - 1;
    const int32_t last = to - 1;
    const uint32_t invert = set ? 0u : kAllBits;
    // A walk mostly asks about a record that is what it looks for.
    if ((((Word(first / 32) ^ invert) >> (first % 32)) & 1u) != 0) return from;
    if (first <= last) {
        for (int32_t bit = first; bit <= last; bit = (bit / 32 + 1) * 32) {
            uint32_t word = (Word(bit / 32) ^ invert) & (kAllBits << (bit % 32));
            if (bit / 32 == last / 32) word &= kAllBits >> (31 - last % 32);
            if (word != 0) return bit / 32 * 32 + std::countr_zero(word) + 1;
        }
        return 0;
    }
    for (int32_t bit = first; bit >= last; bit = bit / 32 * 32 - 1) {
        uint32_t word = (Word(bit / 32) ^ invert) & (kAllBits >> (31 - bit % 32));
        if (bit / 32 == last / 32) word &= kAllBits << (last % 32);
        if (word != 0) return bit / 32 * 32 + (31 - std::countl_zero(word)) + 1;
    }
    return 0;
}

// Runs of empty words are passed without counting their bits: the bitmaps
// of joins and narrow filters are mostly empty words.
int32_t TRecordsBitmap::CountSet() const {
    int32_t count = 0;
    for (int32_t b = 0; b < BlockCount(); ++b) {
        const TBlock state = blocks_[static_cast<std::size_t>(b)];
        if (state == TBlock::Set) count += BlockRecords(b);
        if (state != TBlock::Mixed) continue;
        const int32_t end = BlockEndWord(b);
        for (int32_t i = NonZeroWordFrom(words_.get(), b * kWordsPerBlock, end, true); i < end;
             i = NonZeroWordFrom(words_.get(), i + 1, end, true))
            count += SetBits(words_[i]);
    }
    return count;
}

// Whole words at a time: only the word holding the answer is looked at bit
// by bit. Runs of empty words of a block with mixed records are passed
// without counting, and a block whose records are all clear or all set is
// passed in one step when the answer lies beyond it.
bool TRecordsBitmap::CountSetFrom(int32_t wordIndex, uint32_t word, int32_t count, bool forward,
                                  int32_t& recordNo) const {
    const int32_t step = forward ? 1 : -1;
    for (;;) {
        const int32_t inWord = word == 0 ? 0 : SetBits(word);
        if (inWord >= count) {
            recordNo =
                wordIndex * 32 + (forward ? NthLowestBit(word, count) : NthHighestBit(word, count)) + 1;
            return true;
        }
        count -= inWord;
        wordIndex += step;
        for (;;) {
            if (wordIndex < 0 || wordIndex >= wordCount_) return false;
            int32_t block = BlockOfWord(wordIndex);
            // A run of clear blocks holds nothing to count: passed a block state
            // at a time, as most of a filter over a large table is.
            if (blocks_[static_cast<std::size_t>(block)] == TBlock::Clear) {
                block = NotClearBlockFrom(block, forward);
                if (block < 0 || block >= BlockCount()) return false;
                wordIndex = forward ? block * kWordsPerBlock : BlockEndWord(block) - 1;
            }
            const TBlock state = blocks_[static_cast<std::size_t>(block)];
            // The first word past the block the way the walk goes.
            const int32_t beyond = forward ? BlockEndWord(block) : block * kWordsPerBlock - 1;
            if (state == TBlock::Mixed) {
                wordIndex = NonZeroWordFrom(words_.get(), wordIndex, beyond, forward);
                if (wordIndex != beyond) break;
                continue;
            }
            const bool enteredWhole =
                forward ? wordIndex % kWordsPerBlock == 0 : (wordIndex + 1) % kWordsPerBlock == 0;
            const int32_t inBlock = state == TBlock::Set ? BlockRecords(block) : 0;
            if (state == TBlock::Set && (!enteredWhole || inBlock >= count)) break;
            count -= inBlock;
            wordIndex = beyond;
        }
        word = Word(wordIndex);
    }
}

bool TRecordsBitmap::FindNext(int32_t& recordNo, int32_t count) const {
    // Bit index of the first record after RecordNo.
    int32_t first = std::max(recordNo, 0);
    if (count < 1 || first >= size_) return false;
    // A walk's single step mostly lands on the slot next to it.
    if (count == 1 && IsSet(first + 1)) {
        recordNo = first + 1;
        return true;
    }
    uint32_t word = Word(first / 32) & (kAllBits << (first % 32));
    return CountSetFrom(first / 32, word, count, true, recordNo);
}

bool TRecordsBitmap::FindPrior(int32_t& recordNo, int32_t count) const {
    if (count < 1 || recordNo - 1 <= 0 || size_ == 0) return false;
    // Bit index of the last record before RecordNo.
    int32_t last = std::min(recordNo - 1, size_) - 1;
    if (count == 1 && IsSet(last + 1)) {
        recordNo = last + 1;
        return true;
    }
    uint32_t word = Word(last / 32) & (kAllBits >> (31 - last % 32));
    return CountSetFrom(last / 32, word, count, false, recordNo);
}

void TRecordsBitmap::AndWith(const TRecordsBitmap& other) {
    for (int32_t b = 0; b < BlockCount(); ++b) {
        TBlock& state = blocks_[static_cast<std::size_t>(b)];
        if (state == TBlock::Clear) continue;
        const TBlock with =
            b < other.BlockCount() ? other.blocks_[static_cast<std::size_t>(b)] : TBlock::Clear;
        if (with == TBlock::Clear) {
            state = TBlock::Clear;
        } else if (with == TBlock::Mixed || other.BlockRecords(b) < BlockRecords(b)) {
            SpellOut(b);
            for (int32_t i = b * kWordsPerBlock; i < BlockEndWord(b); ++i) words_[i] &= other.WordOrClear(i);
        }
    }
}

void TRecordsBitmap::OrWith(const TRecordsBitmap& other) {
    for (int32_t b = 0; b < std::min(BlockCount(), other.BlockCount()); ++b) {
        TBlock& state = blocks_[static_cast<std::size_t>(b)];
        const TBlock with = other.blocks_[static_cast<std::size_t>(b)];
        if (state == TBlock::Set || with == TBlock::Clear) continue;
        if (with == TBlock::Set && other.BlockRecords(b) >= BlockRecords(b)) {
            state = TBlock::Set;
            continue;
        }
        SpellOut(b);
        for (int32_t i = b * kWordsPerBlock; i < BlockEndWord(b); ++i) words_[i] |= other.WordOrClear(i);
    }
    ClearUnusedBits();
}

void TRecordsBitmap::Invert() {
    for (int32_t b = 0; b < BlockCount(); ++b) {
        TBlock& state = blocks_[static_cast<std::size_t>(b)];
        if (state == TBlock::Mixed) {
            for (int32_t i = b * kWordsPerBlock; i < BlockEndWord(b); ++i) words_[i] = ~words_[i];
        } else {
            state = state == TBlock::Set ? TBlock::Clear : TBlock::Set;
        }
    }
    ClearUnusedBits();
}

void TRecordsBitmap::ClearAll() {
    std::ranges::fill(blocks_, TBlock::Clear);
}

void TRecordsBitmap::SetAll() {
    std::ranges::fill(blocks_, TBlock::Set);
}

void TRecordsBitmap::Assign(const TRecordsBitmap& source) {
    if (&source == this) return;
    if (source.size_ == 0) return SetSize(0);
    Reserve(source.wordCount_);
    size_ = source.size_;
    wordCount_ = source.wordCount_;
    blocks_ = source.blocks_;
    for (int32_t b = 0; b < BlockCount(); ++b)
        if (blocks_[static_cast<std::size_t>(b)] == TBlock::Mixed)
            std::copy(source.words_.get() + b * kWordsPerBlock, source.words_.get() + BlockEndWord(b),
                      words_.get() + b * kWordsPerBlock);
}

}  // namespace zeltra
