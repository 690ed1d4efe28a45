#pragma once
// Colours as the report builders give them: 0x00BBGGRR, or a system colour
// (high byte set), which reports print in black.
#include <cstdint>

namespace report {

using TColor = uint32_t;

inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clWindowText = 0x80000008;

// The RGB value a page records for a colour.
constexpr uint32_t ResolveColor(TColor color) {
    return (color & 0xFF000000u) != 0 ? clBlack : color;
}

}  // namespace report
