#pragma once
// Fixed point with four decimals: the value times 10,000 in a signed 64-bit
// integer. Arithmetic works on the raw integer; conversions with rounding are
// named helpers of the numeric library.
#include <compare>
#include <cstdint>

namespace rtl {

struct Currency {
    static constexpr int64_t kScale = 10000;

    int64_t raw = 0;

    static constexpr Currency FromRaw(int64_t raw) { return Currency{raw}; }
    static constexpr Currency FromUnits(int64_t units) { return Currency{units * kScale}; }

    friend constexpr bool operator==(Currency a, Currency b) = default;
    friend constexpr auto operator<=>(Currency a, Currency b) = default;
};

}  // namespace rtl
