#include "engine/foundation/values/records_bitmap.h"

#include <algorithm>
#include <bit>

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

}  // namespace

uint32_t TRecordsBitmap::UsedMask(int32_t wordIndex) const {
    int32_t lastBits = LastBits();
    if (wordIndex != wordCount_ - 1 || lastBits == 0) return kAllBits;
    return kAllBits >> (32 - lastBits);
}

void TRecordsBitmap::ClearUnusedBits() {
    if (wordCount_ > 0) words_[wordCount_ - 1] &= UsedMask(wordCount_ - 1);
}

void TRecordsBitmap::SetSize(int32_t recordCount) {
    if (recordCount == size_) return;
    int32_t newSize = std::max(recordCount, 0);
    size_ = newSize;
    wordCount_ = newSize / 32 + (newSize % 32 != 0 ? 1 : 0);
    if (wordCount_ == 0) {
        std::vector<uint32_t>().swap(words_);
        return;
    }
    // Shrinking keeps the capacity; growing zero-fills the words added.
    words_.resize(static_cast<size_t>(wordCount_));
    ClearUnusedBits();
}

bool TRecordsBitmap::IsSet(int32_t recordNo) const {
    if (recordNo < 1 || recordNo > size_) return false;
    uint32_t bit = static_cast<uint32_t>(recordNo - 1);
    return (words_[bit / 32] >> (bit % 32) & 1u) != 0;
}

void TRecordsBitmap::Include(int32_t recordNo) {
    if (recordNo < 1 || recordNo > size_) return;
    uint32_t bit = static_cast<uint32_t>(recordNo - 1);
    words_[bit / 32] |= 1u << (bit % 32);
}

void TRecordsBitmap::Exclude(int32_t recordNo) {
    if (recordNo < 1 || recordNo > size_) return;
    uint32_t bit = static_cast<uint32_t>(recordNo - 1);
    words_[bit / 32] &= ~(1u << (bit % 32));
}

int32_t TRecordsBitmap::ReadAheadSpan(int32_t recordNo, int32_t maxCount, bool forward) const {
    const int32_t longestGap = maxCount / 4 + 2;
    const int32_t step = forward ? 1 : -1;
    int32_t count = 1;
    // Each set record within a longest gap of the last one joins the span.
    for (int32_t last = recordNo; count < maxCount;) {
        last = FirstSetBetween(last + step, last + step * (longestGap + 1));
        if (last == 0) break;
        count = (last - recordNo) * step + 1;
    }
    return std::max(std::min(count, maxCount), 1);
}

int32_t TRecordsBitmap::FirstSetBetween(int32_t from, int32_t to) const {
    if (from < 1 || from > size_) return 0;
    to = std::clamp(to, 1, size_);
    // Bit indexes from here on.
    const int32_t first = from - 1;
    const int32_t last = to - 1;
    if (first <= last) {
        for (int32_t bit = first; bit <= last; bit = (bit / 32 + 1) * 32) {
            uint32_t word = words_[bit / 32] & (kAllBits << (bit % 32));
            if (bit / 32 == last / 32) word &= kAllBits >> (31 - last % 32);
            if (word != 0) return bit / 32 * 32 + std::countr_zero(word) + 1;
        }
        return 0;
    }
    for (int32_t bit = first; bit >= last; bit = bit / 32 * 32 - 1) {
        uint32_t word = words_[bit / 32] & (kAllBits >> (31 - bit % 32));
        if (bit / 32 == last / 32) word &= kAllBits << (last % 32);
        if (word != 0) return bit / 32 * 32 + (31 - std::countl_zero(word)) + 1;
    }
    return 0;
}

// An empty word is passed without counting its bits: where the processor
// has no population count instruction, counting is a library call, and the
// bitmaps of joins and narrow filters are mostly empty words.
int32_t TRecordsBitmap::CountSet() const {
    int32_t count = 0;
    for (int32_t i = 0; i < wordCount_; ++i)
        if (words_[i] != 0) count += std::popcount(words_[i]);
    return count;
}

// Whole words at a time: popcount skips empty and full words alike, and only
// the word holding the answer is looked at bit by bit.
bool TRecordsBitmap::CountSetFrom(int32_t wordIndex, uint32_t word, int32_t count, bool forward,
                                  int32_t& recordNo) const {
    for (;;) {
        int32_t inWord = word == 0 ? 0 : std::popcount(word);
        if (inWord >= count) {
            recordNo =
                wordIndex * 32 + (forward ? NthLowestBit(word, count) : NthHighestBit(word, count)) + 1;
            return true;
        }
        count -= inWord;
        wordIndex += forward ? 1 : -1;
        if (wordIndex < 0 || wordIndex == wordCount_) return false;
        word = words_[wordIndex];
    }
}

bool TRecordsBitmap::FindNext(int32_t& recordNo, int32_t count) const {
    // Bit index of the first record after RecordNo.
    int32_t first = std::max(recordNo, 0);
    if (count < 1 || first >= size_) return false;
    uint32_t word = words_[first / 32] & (kAllBits << (first % 32));
    return CountSetFrom(first / 32, word, count, true, recordNo);
}

bool TRecordsBitmap::FindPrior(int32_t& recordNo, int32_t count) const {
    if (count < 1 || recordNo - 1 <= 0 || size_ == 0) return false;
    // Bit index of the last record before RecordNo.
    int32_t last = std::min(recordNo - 1, size_) - 1;
    uint32_t word = words_[last / 32] & (kAllBits >> (31 - last % 32));
    return CountSetFrom(last / 32, word, count, false, recordNo);
}

void TRecordsBitmap::AndWith(const TRecordsBitmap& other) {
    int32_t common = std::min(wordCount_, other.wordCount_);
    for (int32_t i = 0; i < common; ++i) words_[i] &= other.words_[i];
    std::fill(words_.begin() + common, words_.begin() + wordCount_, 0u);
    ClearUnusedBits();
}

void TRecordsBitmap::OrWith(const TRecordsBitmap& other) {
    int32_t common = std::min(wordCount_, other.wordCount_);
    for (int32_t i = 0; i < common; ++i) words_[i] |= other.words_[i];
    ClearUnusedBits();
}

void TRecordsBitmap::Invert() {
    for (int32_t i = 0; i < wordCount_; ++i) words_[i] = ~words_[i];
    ClearUnusedBits();
}

void TRecordsBitmap::ClearAll() {
    std::fill(words_.begin(), words_.begin() + wordCount_, 0u);
}

void TRecordsBitmap::SetAll() {
    std::fill(words_.begin(), words_.begin() + wordCount_, kAllBits);
    ClearUnusedBits();
}

void TRecordsBitmap::Assign(const TRecordsBitmap& source) {
    if (&source == this) return;
    SetSize(source.size_);
    std::copy_n(source.words_.begin(), wordCount_, words_.begin());
}

}  // namespace zeltra
