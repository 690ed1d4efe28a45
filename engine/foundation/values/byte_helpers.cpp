/*
 * Counts what a compressed key can leave out (a prefix shared with another key, zeros at the end),
 * compares keys bytewise and scrambles buffers. The functions keep no state and work directly on
 * the caller's memory.
 */
#include "engine/foundation/values/byte_helpers.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "platform/rtl/endian.h"

namespace zeltra {

namespace {

constexpr uint16_t kMaxCompressedCount = 254;

}  // namespace

int32_t CountEqualPrefixBytes(const uint8_t* a, const uint8_t* b, uint16_t maxLength) {
    const int32_t limit = std::min(maxLength, kMaxCompressedCount);
    int32_t count = 0;
    // Eight bytes at a time, read in the order they lie in: the first that
    // differs is the lowest byte of the words' difference.
    for (; count + 8 <= limit; count += 8) {
        const uint64_t difference = rtl::LoadLE<uint64_t>(a + count) ^ rtl::LoadLE<uint64_t>(b + count);
        // A first difference at offset 10 shows in the second word: count is 8, the lowest set bit
        // is one of 16 to 23, and the result is 8 + 2.
        if (difference != 0) return count + std::countr_zero(difference) / 8;
    }
    while (count < limit && a[count] == b[count]) ++count;
    return count;
}

int32_t CountTrailingZeroBytes(const uint8_t* lastByte, uint16_t maxLength) {
    const int32_t limit = std::min(maxLength, kMaxCompressedCount);
    int32_t count = 0;
    while (count < limit && *(lastByte - count) == 0) ++count;
    return count;
}

void ZeroFill(uint8_t* buffer, uint8_t count) {
    std::memset(buffer, 0, count);
}

int32_t CompareBytes(const uint8_t* a, const uint8_t* b, uint16_t count, bool descending) {
    // Returned before the direction is looked at, so an absent A gives 1 in descending order too.
    if (a == nullptr) return 1;
    for (uint16_t i = 0; i < count; ++i) {
        if (a[i] != b[i]) {
            const int32_t c = a[i] > b[i] ? 1 : -1;
            return descending ? -c : c;
        }
    }
    return 0;
}

void ScrambleBuffer(uint8_t* buffer, uint16_t length, uint8_t seedA, uint8_t seedB) {
    uint8_t a = seedA;
    uint8_t b = seedB;
    for (uint16_t i = 0; i < length; ++i) {
        // The mask depends on the position and the seeds, not on the data, which makes a second
        // pass undo the first. Seeds 1 and 255 give masks 254, then 252; both counters wrap at a
        // byte.
        buffer[i] = static_cast<uint8_t>(buffer[i] ^ a ^ b);
        ++a;
        --b;
    }
}

}  // namespace zeltra
