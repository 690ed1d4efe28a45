#pragma once
// Message buffers grow in steps of 64 KiB, new bytes zero, and shrink back
// to one step between requests, so one large message keeps no memory.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace zeltra {

void GrowWireBuffer(std::vector<uint8_t>& buffer, std::size_t size);
void ShrinkWireBuffer(std::vector<uint8_t>& buffer);

}  // namespace zeltra
