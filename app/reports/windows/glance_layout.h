#pragma once
// The sizes of the month-at-a-glance grid, in pixels: its day columns in the
// even and the small-weekend modes, and the height of a week row.
#include <array>
#include <cstdint>

namespace holvane {

inline constexpr int kGlanceDays = 7;
using TGlanceColumnWidths = std::array<int32_t, kGlanceDays>;

// Seven equal columns; the pixels left over go one each to the middle
// columns (3; 2 and 4; 2 to 4; 1, 2, 4 and 5; 1 to 5; 1 to 6).
TGlanceColumnWidths EvenColumnWidths(int32_t gridWidth);

// Sunday and Saturday as wide as the wider of their headers (weekendText)
// plus 6, the weekdays sharing the rest as the even mode shares its pixels.
TGlanceColumnWidths SmallWeekendColumnWidths(int32_t gridWidth, int32_t weekendText);

// A week row showing lineCount lines at most in one of its days: each line
// lineHeight high plus 2, never lower than minHeight.
int32_t WeekRowHeight(int32_t lineCount, int32_t lineHeight, int32_t minHeight);

}  // namespace holvane
