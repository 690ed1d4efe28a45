#include "app/reports/windows/glance_layout.h"

#include <algorithm>
#include <vector>

namespace holvane {

namespace {

// The columns that get one pixel more, by the pixels left over.
const std::vector<int> kExtraPixelColumns[] = {
    {}, {3}, {2, 4}, {2, 3, 4}, {1, 2, 4, 5}, {1, 2, 3, 4, 5}, {1, 2, 3, 4, 5, 6},
};

void ShareRemainder(TGlanceColumnWidths& widths, int32_t remainder) {
    for (const int col : kExtraPixelColumns[remainder]) ++widths[col];
}

}  // namespace

TGlanceColumnWidths EvenColumnWidths(int32_t gridWidth) {
    gridWidth = std::max(gridWidth, 0);
    TGlanceColumnWidths widths;
    widths.fill(gridWidth / kGlanceDays);
    ShareRemainder(widths, gridWidth % kGlanceDays);
    return widths;
}

TGlanceColumnWidths SmallWeekendColumnWidths(int32_t gridWidth, int32_t weekendText) {
    constexpr int32_t kWeekdays = 5;
    // A grid narrower than its weekend leaves the weekdays nothing, never less.
    const int32_t weekdays = std::max(gridWidth - 2 * weekendText - 12, 0);
    TGlanceColumnWidths widths;
    widths.fill(weekdays / kWeekdays);
    widths[0] = widths[6] = weekendText + 6;
    ShareRemainder(widths, weekdays % kWeekdays);
    return widths;
}

int32_t WeekRowHeight(int32_t lineCount, int32_t lineHeight, int32_t minHeight) {
    return std::max(std::max(lineCount, 1) * lineHeight + 2, minHeight);
}

}  // namespace holvane
