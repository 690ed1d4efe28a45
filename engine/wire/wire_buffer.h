#pragma once
// Message buffers grow in steps of 64 KiB, new bytes zero, and shrink back
// to one step between requests, so one large message keeps no memory. A
// growing buffer at least doubles its room, so a message of n bytes built or
// received piece by piece is copied O(n) times in all, not O(n^2 / 64 KiB);
// the doubling stops at limit (a received message's announced total), so a
// peer's bytes never buy more room than they said they would fill.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace zeltra {

void GrowWireBuffer(std::vector<uint8_t>& buffer, std::size_t size, std::size_t limit = SIZE_MAX);
void ShrinkWireBuffer(std::vector<uint8_t>& buffer);

}  // namespace zeltra
