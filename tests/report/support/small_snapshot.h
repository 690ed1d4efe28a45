#pragma once
// A small snapshot with one item of every kind, whose layout the tests know:
// the header, then page 1 (its item count at ItemCountAt, its text run
// first), then page 2, then the index.
#include <cstdint>
#include <vector>

#include "platform/report/report_page.h"

namespace reporttest {

std::vector<report::TReportPage> SmallPages();
std::vector<uint8_t> SmallSnapshot();

// Offsets in SmallSnapshot: page 1 starts after the 24-byte header with its
// width and height; its first item is the text run in "Arial".
inline constexpr size_t ItemCountAt = 24 + 16;
inline constexpr size_t TextRunAt = ItemCountAt + 4;  // kind byte
inline constexpr size_t TextXAt = TextRunAt + 1;
inline constexpr size_t TextLengthAt = TextRunAt + 1 + 16 + 1 + 5 + 8 + 1 + 4;

}  // namespace reporttest
