#pragma once
// The cached units of a buffered file by unit number. Every miss, read-ahead
// and append looks a unit up or takes one in, so the table is flat: open
// addressing with linear probing, at most half full, each slot holding its
// unit number and home slot beside the buffer. A lookup reads one or two
// neighbouring slots and no buffer, and taking a unit in allocates nothing
// but the table's own growth.
//
// Along a probe run the units lie in the order of their home slots (the
// unit farther from home goes first): a lookup of a missing unit stops at
// the first unit nearer its home than the probe is, and taking a unit out
// shifts back only the units up to the next one at home. A full cache that
// walks a file takes one unit out and one in for every unit it reads, and
// the runs of consecutive units the walk leaves are mostly at home.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/foundation/files/buffer.h"

namespace zeltra {

class TUnitTable {
public:
    // Every lookup of the cache comes here: defined where its callers see it.
    TBuffer* Find(int32_t unitNo) const {
        if (size_ == 0) return nullptr;
        const std::size_t slot = Locate(unitNo);
        return slot < slots_.size() ? slots_[slot].Buffer.get() : nullptr;
    }
    // Buffer's unit number is its key: it must not be in the table already,
    // and must not change while the buffer is in it.
    void Insert(std::unique_ptr<TBuffer> buffer);
    // Takes the unit's buffer out; nullptr when the unit is not in the table.
    std::unique_ptr<TBuffer> Extract(int32_t unitNo);
    // The buffer of unit From (in the table) becomes unit To's (not in it),
    // its unit number set: a full cache reuses its oldest buffer for the unit
    // it takes in by one step on the table, which keeps its size.
    TBuffer& Rekey(int32_t from, int32_t to);
    // Gives back the room of a table grown by a long transaction once its
    // cache has emptied: in one step, as every new table is fresh memory.
    void ShrinkToFit();
    int32_t Size() const { return static_cast<int32_t>(size_); }

    // Visit(TBuffer&) for every unit, in no particular order.
    template <typename Visit>
    void ForEach(Visit&& visit) const {
        for (const TSlot& slot : slots_) {
            if (slot.Buffer != nullptr) visit(*slot.Buffer);
        }
    }
    // Empties the table, handing every buffer to Take(std::unique_ptr<TBuffer>).
    template <typename Take>
    void Release(Take&& take) {
        for (TSlot& slot : slots_) {
            if (slot.Buffer != nullptr) take(std::move(slot.Buffer));
        }
        Clear();
    }

private:
    struct TSlot {
        int32_t UnitNo = 0;
        uint32_t Home = 0;  // HomeSlot(UnitNo), kept: probes compare distances from home
        std::unique_ptr<TBuffer> Buffer;  // nullptr: the slot is empty
    };
    static constexpr std::size_t kMinSlots = 16;
    // Runs of this many consecutive units share their slots' cache line, as
    // walks and appends take them one after another.
    static constexpr int kRunBits = 2;

    std::size_t HomeSlot(int32_t unitNo) const {
        // Fibonacci hashing of the run: neighbouring runs land far apart.
        const auto unit = static_cast<uint32_t>(unitNo);
        const uint64_t run = (uint64_t{unit >> kRunBits} * 0x9E3779B97F4A7C15ull) >> shift_;
        return static_cast<std::size_t>((run << kRunBits) | (unit & ((1u << kRunBits) - 1)));
    }
    // The slot holding unitNo; slots_.size() when the unit is not in the table.
    std::size_t Locate(int32_t unitNo) const {
        const std::size_t mask = slots_.size() - 1;
        std::size_t slot = HomeSlot(unitNo);
        // A unit nearer its home than the probe is lies past where unitNo would be.
        for (std::size_t distance = 0; slots_[slot].Buffer != nullptr && Distance(slot) >= distance;
             ++distance, slot = (slot + 1) & mask) {
            if (slots_[slot].UnitNo == unitNo) return slot;
        }
        return slots_.size();
    }
    // How far the slot lies past the home of the unit it holds.
    std::size_t Distance(std::size_t slot) const { return (slot - slots_[slot].Home) & (slots_.size() - 1); }
    // Places a unit not in the table, before the first unit nearer its home.
    void Place(TSlot slot);
    // Takes the slot's unit out, the units after it shifted back; the slot it held.
    TSlot TakeOut(std::size_t slot);
    void Resize(std::size_t slotCount);
    void Clear();

    std::vector<TSlot> slots_;  // empty, or a power of two long
    std::size_t size_ = 0;
    int shift_ = 0;  // 64 minus the bits of the slot count, plus the run's bits
};

}  // namespace zeltra
