#pragma once
// Byte operations of index-key compression, key comparison and the old file
// formats' scrambler. Callers pass buffers at least as long as the counts.
#include <cstdint>

namespace zeltra {

// Equal leading bytes of A and B: at most the smaller of MaxLength and 254,
// the most a compressed key's prefix count can hold.
int32_t CountEqualPrefixBytes(const uint8_t* a, const uint8_t* b, uint16_t maxLength);
// Zero bytes going backwards from LastByte, at most the smaller of MaxLength and 254.
int32_t CountTrailingZeroBytes(const uint8_t* lastByte, uint16_t maxLength);
void ZeroFill(uint8_t* buffer, uint8_t count);
// -1, 0 or 1 over the first Count bytes as unsigned values, inverted when
// Descending; 1 when A is absent.
int32_t CompareBytes(const uint8_t* a, const uint8_t* b, uint16_t count, bool descending);
// Reversible: applying it twice with the same seeds restores the buffer.
void ScrambleBuffer(uint8_t* buffer, uint16_t length, uint8_t seedA, uint8_t seedB);

// Counter + 1, where the largest signed 32-bit value is followed by 1, so a
// counter handed out never turns negative or 0.
inline int32_t IncCounter(int32_t counter) {
    return counter == INT32_MAX ? 1 : counter + 1;
}

}  // namespace zeltra
