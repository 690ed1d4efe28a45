#pragma once
// Sortable key encoding: fixed-size values written so that comparing the key
// bytes as unsigned bytes (memcmp) gives the values' natural order. Index
// keys are compared with no knowledge of the types inside them, so every
// stored key depends on these exact bytes; they are part of the file format.
//
// The encoders are inline because they run for every key field of every
// record written or searched; they write straight into the key buffer.
#include <bit>
#include <cstdint>
#include <type_traits>

#include "platform/rtl/endian.h"

namespace zeltra {

namespace detail {

// Two's complement big-endian with the sign bit flipped: the most negative
// value becomes all zero bytes and the largest all 0xFF.
template <typename Signed>
inline void EncodeSignedKey(uint8_t* key, Signed value) {
    using Unsigned = std::make_unsigned_t<Signed>;
    constexpr Unsigned kSignBit = Unsigned{1} << (sizeof(Unsigned) * 8 - 1);
    rtl::StoreBE(key, static_cast<Unsigned>(static_cast<Unsigned>(value) ^ kSignBit));
}

}  // namespace detail

// The argument orders differ between encoders; they are kept as every caller
// of the engine knows them.
inline void EncodeIntegerKey(int32_t value, uint8_t* key) {
    detail::EncodeSignedKey(key, value);
}
inline void EncodeSmallIntKey(int16_t value, uint8_t* key) {
    detail::EncodeSignedKey(key, value);
}
inline void EncodeWordKey(uint16_t value, uint8_t* key) {
    rtl::StoreBE(key, value);
}
inline void EncodeLargeIntKey(uint8_t* key, int64_t value) {
    detail::EncodeSignedKey(key, value);
}

// A fixed-point value (x 10,000) orders like its raw 64-bit integer.
inline void EncodeBCDKey(uint8_t* key, int64_t value) {
    EncodeLargeIntKey(key, value);
}

// Non-negative values get the sign bit set, which lifts them above every
// negative value; negative values are inverted whole, which reverses the
// order of their magnitudes. -0.0 passes the ">= 0.0" test and so encodes
// exactly as 0.0; a NaN fails it and lands with the negatives.
inline void EncodeFloatKey(uint8_t* key, double value) {
    constexpr uint64_t kSignBit = uint64_t{1} << 63;
    const uint64_t bits = std::bit_cast<uint64_t>(value);
    rtl::StoreBE(key, value >= 0.0 ? (bits | kSignBit) : ~bits);
}

}  // namespace zeltra
