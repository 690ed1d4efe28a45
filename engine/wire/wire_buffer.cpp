/*
 * Sizes message buffers: growing reserves whole chunks before resizing, shrinking swaps in new
 * storage.
 */
#include "engine/wire/wire_buffer.h"

#include <algorithm>

#include "engine/wire/wire_format.h"

namespace zeltra {

void GrowWireBuffer(std::vector<uint8_t>& buffer, std::size_t size, std::size_t limit) {
    if (size > buffer.capacity()) {
        // A size of 65,537 rounds up to 131,072.
        const std::size_t steps = (size + kWireChunkSize - 1) / kWireChunkSize * kWireChunkSize;
        buffer.reserve(std::max(steps, std::min(buffer.capacity() * 2, limit)));
    }
    buffer.resize(size);
}

void ShrinkWireBuffer(std::vector<uint8_t>& buffer) {
    if (buffer.capacity() <= kWireChunkSize) return;
    // The swap frees the large block on return, contents included; resizing down would keep it.
    std::vector<uint8_t> smaller;
    smaller.reserve(kWireChunkSize);
    buffer.swap(smaller);
}

}  // namespace zeltra
