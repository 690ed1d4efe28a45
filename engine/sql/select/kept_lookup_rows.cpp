#include "engine/sql/select/kept_lookup_rows.h"

#include <algorithm>
#include <utility>

#include "engine/expr/expression_tree.h"
#include "engine/foundation/values/word_hash.h"

namespace zeltra {

namespace {

// The rows looked up are kept for a table whose keys all fit: up to so many
// values, each of at most so many rows, and so many bytes in all, the oldest
// giving way to the newest. A larger table's values mostly do not come back
// soon: each would cost a copy and be looked for in vain. So would values of
// a small table that do not come back: the store stops keeping after so many
// kept without one taken.
constexpr std::size_t kMaxKept = 1024;
constexpr std::size_t kMaxKeptBytes = std::size_t{1} << 20;
constexpr int32_t kMaxKeptRows = 16;
constexpr int32_t kMaxKeptInVain = 2 * kMaxKept;

// Power of two, twice the entries: chains stay short.
constexpr std::size_t kChains = 2 * kMaxKept;

std::size_t ChainOf(uint64_t hash) {
    return static_cast<std::size_t>(hash >> 32) & (kChains - 1);
}

// Everything a bound value compares by besides its bytes, in one word.
uint64_t ValueFacts(const TExpToken& value) {
    return uint64_t{value.DataType} | uint64_t{value.SubType} << 8 | uint64_t{value.Scale} << 16 |
           uint64_t{value.IsNull} << 24 | uint64_t{value.RangeClamped} << 32;
}

}  // namespace

std::span<const uint8_t> TKeptLookupRows::ValueBytes(const TExpToken& value) {
    return value.IsNull ? std::span<const uint8_t>() : value.ValueBytes();
}

void TKeptLookupRows::Restart() {
    keeping_ = true;
    inVain_ = 0;
}

bool TKeptLookupRows::Keeps(int32_t tableRecords) const {
    return keeping_ && tableRecords <= static_cast<int32_t>(kMaxKept);
}

const TKeptLookupRows::TEntry* TKeptLookupRows::Find(const TState& state, const TExpToken& value) {
    boundKeepable_ = false;
    // A store that stopped keeping rows keeps none.
    if (!keeping_) return nullptr;
    if (state != keptUnder_) {
        Forget();
        keptUnder_ = state;
        keepsUnder_ = state != TState{};
    }
    if (!keepsUnder_) return nullptr;
    const uint64_t facts = ValueFacts(value);
    const std::span<const uint8_t> bytes = ValueBytes(value);
    boundHash_ = HashByWords(bytes, facts);
    boundKeepable_ = true;
    if (chains_.empty()) return nullptr;
    for (uint32_t at = chains_[ChainOf(boundHash_)]; at != 0;) {
        const TEntry& entry = entries_[at - 1];
        if (entry.Hash == boundHash_ && entry.Facts == facts && entry.ValueSize == bytes.size() &&
            std::equal(bytes.begin(), bytes.end(), entry.Bytes.begin())) {
            inVain_ = 0;
            return &entry;
        }
        at = entry.Next;
    }
    return nullptr;
}

const TKeptLookupRows::TEntry* TKeptLookupRows::Keep(const TExpToken& value, std::vector<uint8_t>& bytes,
                                                     int32_t count) {
    if (!std::exchange(boundKeepable_, false) || count > kMaxKeptRows) return nullptr;
    if (++inVain_ > kMaxKeptInVain) {
        keeping_ = false;
        Forget();
        std::vector<TEntry>().swap(entries_);
        std::vector<uint32_t>().swap(chains_);
        return nullptr;
    }
    const bool full = entries_.size() == kMaxKept || bytes_ + bytes.size() > kMaxKeptBytes;
    if (full && entries_.empty()) return nullptr;
    if (chains_.empty()) chains_.assign(kChains, 0);
    std::size_t at = entries_.size();
    if (full) {
        at = next_ % entries_.size();
        next_ = at + 1;
        Unchain(static_cast<uint32_t>(at));
        bytes_ -= entries_[at].Bytes.size();
    } else {
        entries_.emplace_back();
    }
    TEntry& entry = entries_[at];
    entry.Hash = boundHash_;
    entry.Facts = ValueFacts(value);
    entry.ValueSize = static_cast<uint32_t>(ValueBytes(value).size());
    // The entry's old bytes become the next lookup's room.
    entry.Bytes.swap(bytes);
    entry.Count = count;
    bytes_ += entry.Bytes.size();
    uint32_t& chain = chains_[ChainOf(boundHash_)];
    entry.Next = chain;
    chain = static_cast<uint32_t>(at + 1);
    return &entry;
}

void TKeptLookupRows::Forget() {
    entries_.clear();
    std::ranges::fill(chains_, 0u);
    bytes_ = 0;
    next_ = 0;
}

void TKeptLookupRows::Unchain(uint32_t at) {
    uint32_t* link = &chains_[ChainOf(entries_[at].Hash)];
    while (*link != at + 1) link = &entries_[*link - 1].Next;
    *link = entries_[at].Next;
}

}  // namespace zeltra
