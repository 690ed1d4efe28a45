/*
 * Resizes malloc'ed blocks whose length the caller keeps beside the pointer, and rounds sizes up
 * to a multiple.
 */
#include "platform/os/buffers.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace os {

void ResizeBuffer(int32_t newSize, void*& buffer, int32_t& size, bool shrink) {
    if (newSize <= 0) {
        if (size > 0) {
            std::free(buffer);
            buffer = nullptr;
            size = 0;
        }
        return;
    }
    if (newSize == size || (newSize < size && !shrink)) return;
    // A size of 0 means that no block is held, whatever buffer contains, so a fresh one is
    // allocated and the old pointer is not read.
    void* resized = size == 0 ? std::calloc(static_cast<std::size_t>(newSize), 1)
                              : std::realloc(buffer, static_cast<std::size_t>(newSize));
    if (resized == nullptr) throw std::bad_alloc();
    // realloc leaves the added tail undefined: growing from 8 to 12 bytes clears bytes 8 to 11.
    if (size > 0 && newSize > size) {
        std::memset(static_cast<char*>(resized) + size, 0, static_cast<std::size_t>(newSize - size));
    }
    buffer = resized;
    size = newSize;
}

int32_t RoundUpToMultiple(int32_t value, int32_t multiple) {
    // Computed wide and wrapped back like the 32-bit arithmetic it stands for,
    // instead of overflowing.
    int64_t wideValue = value, wideMultiple = multiple;
    if (wideMultiple == 0 || wideValue % wideMultiple == 0) return value;
    // With 5 and 4 this is 5 / 4 * 4 + 4 = 8.
    return static_cast<int32_t>(wideValue / wideMultiple * wideMultiple + wideMultiple);
}

}  // namespace os
