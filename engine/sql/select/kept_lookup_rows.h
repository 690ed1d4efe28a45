#pragma once
// The rows a join step looked up in its joined table, kept per value bound,
// so that a value met again takes them where they lie instead of reading
// the index and the records once more. A join meets a small table's keys
// again and again, within one execution and in every execution of a
// prepared statement: the store belongs to the joined table, which lives as
// long as the statement, not to the step, which is made anew whenever the
// join order is tried another way.
//
// Invariants:
// - every entry was read under the state last given to Find: the joined
//   table's change counts and rollbacks, its definitions and what chooses
//   the index scanned. A Find under another state forgets every entry first,
//   so what it hands out is what a fresh lookup under the same read lock
//   would read, whichever execution kept it;
// - nothing is kept for a table of more than kMaxKept records, nor under a
//   state of all zeros (definitions that keep no stamp, or a table not kept);
// - an entry handed out stays where it is until the next Find or Keep.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace zeltra {

class TExpToken;

class TKeptLookupRows {
public:
    // What the rows read for a value depend on besides the value.
    using TState = std::array<uint64_t, 7>;

    struct TEntry {
        uint64_t Hash = 0;
        uint64_t Facts = 0;  // everything the value compares by besides its bytes
        uint32_t ValueSize = 0;
        // The value's bytes, then its rows.
        std::vector<uint8_t> Bytes;
        int32_t Count = 0;
        uint32_t Next = 0;  // the next entry of its hash's chain, + 1; 0 ends it
    };

    // A new join filter keeps again, whatever made the last one give up.
    void Restart();
    // A table of so many records has its rows kept, unless this store gave up keeping.
    bool Keeps(int32_t tableRecords) const;
    // The rows kept for the value under state; nullptr when none are. All
    // zeros for state keeps nothing.
    const TEntry* Find(const TState& state, const TExpToken& value);
    // Keeps the rows just read for the value Find was last asked for and
    // did not have: Bytes (the value's bytes, then Count rows) is moved into
    // the entry returned and left with the room of an entry it replaced;
    // nullptr, Bytes untouched, when they are not kept.
    const TEntry* Keep(const TExpToken& value, std::vector<uint8_t>& bytes, int32_t count);
    // The bytes an entry keeps of a value: none for NULL.
    static std::span<const uint8_t> ValueBytes(const TExpToken& value);

private:
    void Forget();
    // Takes the entry out of its hash's chain.
    void Unchain(uint32_t at);

    std::vector<TEntry> entries_;
    // Per hash bucket, its chain's first entry + 1; 0 for none.
    std::vector<uint32_t> chains_;
    std::size_t bytes_ = 0;
    TState keptUnder_{};
    bool keepsUnder_ = false;  // keptUnder_ is not all zeros
    std::size_t next_ = 0;     // the entry the next value takes once the budget is spent
    int32_t inVain_ = 0;
    bool keeping_ = true;
    // The value Find was last asked for may be kept: its hash.
    bool boundKeepable_ = false;
    uint64_t boundHash_ = 0;
};

}  // namespace zeltra
