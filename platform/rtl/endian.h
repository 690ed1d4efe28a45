/*
 * Moves a number between memory and a value through an unsigned integer of the same size, whose
 * bytes are swapped only when the machine's order differs from the requested one.
 */
#pragma once
// Loads and stores of integers at byte offsets in a given byte order. Every
// on-disk and wire field goes through these, never through a struct cast.
#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace rtl {

template <typename T>
concept EndianValue = std::is_integral_v<T> || std::is_floating_point_v<T>;

namespace detail {
// Any size other than 1, 2 or 4 maps to 64 bits. The bit_cast needs equal sizes, so a 16-byte long
// double fails to compile instead of being cut.
template <typename T>
using Bits = std::conditional_t<sizeof(T) == 1, uint8_t,
             std::conditional_t<sizeof(T) == 2, uint16_t,
             std::conditional_t<sizeof(T) == 4, uint32_t, uint64_t>>>;

template <typename U>
constexpr U Swap(U v) {
    if constexpr (sizeof(U) == 1) return v;
    else if constexpr (sizeof(U) == 2) return static_cast<U>(__builtin_bswap16(v));
    else if constexpr (sizeof(U) == 4) return __builtin_bswap32(v);
    else return __builtin_bswap64(v);
}
}  // namespace detail

template <EndianValue T>
inline T LoadLE(const void* p) {
    detail::Bits<T> bits;
    // Copying works at any alignment; p must have sizeof(T) readable bytes.
    std::memcpy(&bits, p, sizeof bits);
    if constexpr (std::endian::native == std::endian::big) bits = detail::Swap(bits);
    return std::bit_cast<T>(bits);
}

template <EndianValue T>
inline void StoreLE(void* p, T value) {
    auto bits = std::bit_cast<detail::Bits<T>>(value);
    if constexpr (std::endian::native == std::endian::big) bits = detail::Swap(bits);
    std::memcpy(p, &bits, sizeof bits);
}

template <EndianValue T>
inline T LoadBE(const void* p) {
    detail::Bits<T> bits;
    std::memcpy(&bits, p, sizeof bits);
    // The bytes 12 34 (hex) read as a 16-bit integer give 0x1234 on either kind of machine.
    if constexpr (std::endian::native == std::endian::little) bits = detail::Swap(bits);
    return std::bit_cast<T>(bits);
}

template <EndianValue T>
inline void StoreBE(void* p, T value) {
    auto bits = std::bit_cast<detail::Bits<T>>(value);
    if constexpr (std::endian::native == std::endian::little) bits = detail::Swap(bits);
    std::memcpy(p, &bits, sizeof bits);
}

}  // namespace rtl
