#pragma once
// Growable zero-filled memory blocks shared by the engine's buffers.
#include <cstdint>

namespace os {

// Grows a block with zero-filled bytes, frees it at NewSize <= 0, and shrinks
// it only when asked. Throws std::bad_alloc, leaving the block as it was, when
// memory runs out. Blocks are malloc'ed: free them with ResizeBuffer(0, ...).
void ResizeBuffer(int32_t newSize, void*& buffer, int32_t& size, bool shrink);

// Value rounded up to the next multiple of Multiple (signed 32-bit arithmetic,
// division toward zero); a Multiple of 0 leaves Value as it is.
int32_t RoundUpToMultiple(int32_t value, int32_t multiple);

}  // namespace os
