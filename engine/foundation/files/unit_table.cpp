#include "engine/foundation/files/unit_table.h"

#include <algorithm>
#include <bit>
#include <utility>

namespace zeltra {

std::size_t TUnitTable::HomeSlot(int32_t unitNo) const {
    // Fibonacci hashing of the run: neighbouring runs land far apart.
    const auto unit = static_cast<uint32_t>(unitNo);
    const uint64_t run = (uint64_t{unit >> kRunBits} * 0x9E3779B97F4A7C15ull) >> shift_;
    return static_cast<std::size_t>((run << kRunBits) | (unit & ((1u << kRunBits) - 1)));
}

std::size_t TUnitTable::Probe(int32_t unitNo) const {
    const std::size_t mask = slots_.size() - 1;
    std::size_t slot = HomeSlot(unitNo);
    while (slots_[slot].Buffer != nullptr && slots_[slot].UnitNo != unitNo) slot = (slot + 1) & mask;
    return slot;
}

TBuffer* TUnitTable::Find(int32_t unitNo) const {
    if (size_ == 0) return nullptr;
    return slots_[Probe(unitNo)].Buffer.get();
}

void TUnitTable::Insert(std::unique_ptr<TBuffer> buffer) {
    if ((size_ + 1) * 2 > slots_.size())
        Resize(std::max(kMinSlots, slots_.size() * 2));
    const int32_t unitNo = buffer->UnitNumber();
    slots_[Probe(unitNo)] = {unitNo, std::move(buffer)};
    ++size_;
}

std::unique_ptr<TBuffer> TUnitTable::Extract(int32_t unitNo) {
    if (size_ == 0) return nullptr;
    const std::size_t mask = slots_.size() - 1;
    std::size_t hole = Probe(unitNo);
    std::unique_ptr<TBuffer> taken = std::move(slots_[hole].Buffer);
    if (taken == nullptr) return nullptr;
    --size_;
    // Backward shift: each later unit of the run whose home does not lie
    // between the hole and itself moves into the hole, so that no probe
    // stops early at it.
    for (std::size_t next = (hole + 1) & mask; slots_[next].Buffer != nullptr; next = (next + 1) & mask) {
        const std::size_t home = HomeSlot(slots_[next].UnitNo);
        if (((next - home) & mask) >= ((next - hole) & mask)) {
            slots_[hole] = std::move(slots_[next]);
            hole = next;
        }
    }
    return taken;
}

void TUnitTable::ShrinkToFit() {
    const std::size_t fitting = std::max(kMinSlots, std::bit_ceil(size_ * 4));
    if (fitting < slots_.size()) Resize(fitting);
}

void TUnitTable::Clear() {
    slots_.clear();
    slots_.shrink_to_fit();
    size_ = 0;
}

void TUnitTable::Resize(std::size_t slotCount) {
    std::vector<TSlot> old = std::exchange(slots_, {});
    slots_.resize(slotCount);
    shift_ = 64 - std::countr_zero(slotCount) + kRunBits;
    for (TSlot& slot : old) {
        if (slot.Buffer != nullptr) slots_[Probe(slot.UnitNo)] = std::move(slot);
    }
}

}  // namespace zeltra
