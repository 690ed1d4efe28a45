#pragma once
// The cached units of a buffered file by unit number. Every miss, read-ahead
// and append looks a unit up or takes one in, so the table is flat: open
// addressing with linear probing, at most half full, so that a lookup reads
// one or two neighbouring slots and taking a unit in allocates nothing but the
// table's own growth.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/foundation/files/buffer.h"

namespace zeltra {

class TUnitTable {
public:
    TBuffer* Find(int32_t unitNo) const;
    // Buffer's unit number is its key: it must not be in the table already,
    // and must not change while the buffer is in it.
    void Insert(std::unique_ptr<TBuffer> buffer);
    // Takes the unit's buffer out; nullptr when the unit is not in the table.
    std::unique_ptr<TBuffer> Extract(int32_t unitNo);
    void Clear();
    int32_t Size() const { return size_; }

    // Visit(TBuffer&) for every unit, in no particular order.
    template <typename Visit>
    void ForEach(Visit&& visit) const {
        for (const std::unique_ptr<TBuffer>& slot : slots_) {
            if (slot != nullptr) visit(*slot);
        }
    }
    // Empties the table, handing every buffer to Take(std::unique_ptr<TBuffer>).
    template <typename Take>
    void Release(Take&& take) {
        for (std::unique_ptr<TBuffer>& slot : slots_) {
            if (slot != nullptr) take(std::move(slot));
        }
        Clear();
    }

private:
    static constexpr std::size_t kMinSlots = 16;

    std::size_t HomeSlot(int32_t unitNo) const;
    // The slot holding unitNo, or the empty slot where its probe ends.
    std::size_t Probe(int32_t unitNo) const;
    void Resize(std::size_t slotCount);

    std::vector<std::unique_ptr<TBuffer>> slots_;  // empty, or a power of two long
    int32_t size_ = 0;
    int shift_ = 0;  // 64 minus the bits of the slot count
};

}  // namespace zeltra
