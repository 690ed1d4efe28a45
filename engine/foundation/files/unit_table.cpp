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

std::size_t TUnitTable::Distance(std::size_t slot) const {
    return (slot - slots_[slot].Home) & (slots_.size() - 1);
}

std::size_t TUnitTable::Locate(int32_t unitNo) const {
    const std::size_t mask = slots_.size() - 1;
    std::size_t slot = HomeSlot(unitNo);
    // A unit nearer its home than the probe is lies past where unitNo would be.
    for (std::size_t distance = 0; slots_[slot].Buffer != nullptr && Distance(slot) >= distance;
         ++distance, slot = (slot + 1) & mask) {
        if (slots_[slot].UnitNo == unitNo) return slot;
    }
    return slots_.size();
}

TBuffer* TUnitTable::Find(int32_t unitNo) const {
    if (size_ == 0) return nullptr;
    const std::size_t slot = Locate(unitNo);
    return slot < slots_.size() ? slots_[slot].Buffer.get() : nullptr;
}

void TUnitTable::Insert(std::unique_ptr<TBuffer> buffer) {
    if ((size_ + 1) * 2 > slots_.size())
        Resize(std::max(kMinSlots, slots_.size() * 2));
    const int32_t unitNo = buffer->UnitNumber();
    const std::size_t home = HomeSlot(unitNo);
    // A walk finds the home of most units it takes in empty.
    if (slots_[home].Buffer == nullptr)
        slots_[home] = {unitNo, static_cast<uint32_t>(home), std::move(buffer)};
    else
        Place({unitNo, static_cast<uint32_t>(home), std::move(buffer)});
    ++size_;
}

void TUnitTable::Place(TSlot placed) {
    const std::size_t mask = slots_.size() - 1;
    std::size_t slot = placed.Home;
    // The unit takes the place of the first one nearer its home, which moves
    // on in its stead: the run stays in the order of its homes.
    for (std::size_t distance = 0; slots_[slot].Buffer != nullptr; ++distance, slot = (slot + 1) & mask) {
        const std::size_t residentDistance = Distance(slot);
        if (residentDistance < distance) {
            std::swap(slots_[slot], placed);
            distance = residentDistance;
        }
    }
    slots_[slot] = std::move(placed);
}

std::unique_ptr<TBuffer> TUnitTable::Extract(int32_t unitNo) {
    if (size_ == 0) return nullptr;
    std::size_t hole = Locate(unitNo);
    if (hole == slots_.size()) return nullptr;
    std::unique_ptr<TBuffer> taken = std::move(slots_[hole].Buffer);
    --size_;
    // The units after it up to one at home (or an empty slot) each move one
    // slot nearer their home; the one at home and those after it stay.
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t next = (hole + 1) & mask; slots_[next].Buffer != nullptr && Distance(next) > 0;
         hole = next, next = (next + 1) & mask)
        std::swap(slots_[hole], slots_[next]);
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
        if (slot.Buffer != nullptr) {
            slot.Home = static_cast<uint32_t>(HomeSlot(slot.UnitNo));
            Place(std::move(slot));
        }
    }
}

}  // namespace zeltra
