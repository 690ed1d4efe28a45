#include "engine/wire/wire_buffer.h"

#include "engine/wire/wire_format.h"

namespace zeltra {

void GrowWireBuffer(std::vector<uint8_t>& buffer, std::size_t size) {
    if (size > buffer.capacity())
        buffer.reserve((size + kWireChunkSize - 1) / kWireChunkSize * kWireChunkSize);
    buffer.resize(size);
}

void ShrinkWireBuffer(std::vector<uint8_t>& buffer) {
    if (buffer.capacity() <= kWireChunkSize) return;
    std::vector<uint8_t> smaller;
    smaller.reserve(kWireChunkSize);
    buffer.swap(smaller);
}

}  // namespace zeltra
