#include "engine/foundation/files/unit_table.h"

#include <algorithm>
#include <bit>
#include <utility>

namespace zeltra {
namespace {

// Field by field: the buffers' owners trade pointers, with none of the
// checks for a buffer to free that moving one into the other's place makes.
template <typename TSlot>
inline void SwapSlots(TSlot& one, TSlot& other) {
    std::swap(one.UnitNo, other.UnitNo);
    std::swap(one.Home, other.Home);
    one.Buffer.swap(other.Buffer);
}

}  // namespace

// Defined before their callers, into which they are folded: a full cache
// takes one unit out and one in for every unit it reads.
inline void TUnitTable::Place(TSlot placed) {
    const std::size_t mask = slots_.size() - 1;
    std::size_t slot = placed.Home;
    // The unit takes the place of the first one nearer its home, which moves
    // on in its stead: the run stays in the order of its homes. A walk finds
    // the home of most units it takes in empty.
    for (std::size_t distance = 0; slots_[slot].Buffer != nullptr; ++distance, slot = (slot + 1) & mask) {
        const std::size_t residentDistance = Distance(slot);
        if (residentDistance < distance) {
            SwapSlots(slots_[slot], placed);
            distance = residentDistance;
        }
    }
    SwapSlots(slots_[slot], placed);
}

inline TUnitTable::TSlot TUnitTable::TakeOut(std::size_t hole) {
    TSlot taken;
    SwapSlots(taken, slots_[hole]);
    // The units after it up to one at home (or an empty slot) each move one
    // slot nearer their home; the one at home and those after it stay.
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t next = (hole + 1) & mask; slots_[next].Buffer != nullptr && Distance(next) > 0;
         hole = next, next = (next + 1) & mask)
        SwapSlots(slots_[hole], slots_[next]);
    return taken;
}

void TUnitTable::Insert(std::unique_ptr<TBuffer> buffer) {
    if ((size_ + 1) * 2 > slots_.size())
        Resize(std::max(kMinSlots, slots_.size() * 2));
    const int32_t unitNo = buffer->UnitNumber();
    Place({unitNo, static_cast<uint32_t>(HomeSlot(unitNo)), std::move(buffer)});
    ++size_;
}

std::unique_ptr<TBuffer> TUnitTable::Extract(int32_t unitNo) {
    if (size_ == 0) return nullptr;
    const std::size_t slot = Locate(unitNo);
    if (slot == slots_.size()) return nullptr;
    --size_;
    return std::move(TakeOut(slot).Buffer);
}

TBuffer& TUnitTable::Rekey(int32_t from, int32_t to) {
    TSlot moved = TakeOut(Locate(from));
    TBuffer& buffer = moved.Buffer->SetUnitNumber(to);
    moved.UnitNo = to;
    moved.Home = static_cast<uint32_t>(HomeSlot(to));
    Place(std::move(moved));
    return buffer;
}

void TUnitTable::ShrinkToFit() {
    const std::size_t fitting = std::max(kMinSlots, std::bit_ceil(size_ * 4));
    if (fitting < slots_.size()) Resize(fitting);
}

void TUnitTable::Clear() {
    // The slots keep their room: a table emptied and filled again (a
    // statement's result, every execution) would otherwise grow anew by
    // doubling, rehashing at each step. Every slot is already empty here.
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
