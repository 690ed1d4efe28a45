#pragma once
// The 34-byte binary-coded decimal in which BCD fields are stored:
// byte 0 precision (digits held), byte 1 sign (bit 7) and scale (bits 0-5),
// bytes 2..33 sixty-four digit nibbles, high nibble first.
#include <array>
#include <cstdint>

namespace rtl {

struct TBcd {
    static constexpr std::size_t kSize = 34;
    static constexpr std::size_t kNibbles = 64;

    std::array<uint8_t, kSize> bytes{};

    uint8_t Precision() const { return bytes[0]; }
    bool IsNegative() const { return (bytes[1] & 0x80) != 0; }
    uint8_t Scale() const { return bytes[1] & 0x3F; }
    uint8_t Nibble(std::size_t i) const {
        uint8_t b = bytes[2 + i / 2];
        return (i % 2 == 0) ? (b >> 4) : (b & 0x0F);
    }
    void SetNibble(std::size_t i, uint8_t digit) {
        uint8_t& b = bytes[2 + i / 2];
        b = (i % 2 == 0) ? static_cast<uint8_t>((b & 0x0F) | (digit << 4))
                         : static_cast<uint8_t>((b & 0xF0) | (digit & 0x0F));
    }

    friend bool operator==(const TBcd&, const TBcd&) = default;
};
static_assert(sizeof(TBcd) == TBcd::kSize);

}  // namespace rtl
