/*
 * Checks how date texts become dates when part of the year is left to context, with the clock
 * fixed so that the results don't change over time.
 */
#include "platform/rtl/date_text.h"

#include <gtest/gtest.h>

#include "platform/rtl/clock.h"

namespace rtl {
namespace {

TEST(DateText, TwoDigitYearsFollowTheCenturyWindow) {
    TScopedFixedClock today(EncodeDate(2026, 7, 1));
    TFormatSettings settings;
    struct Case {
        uint16_t window;
        int32_t year, expanded;
    };
    // With the clock in 2026, a window of 50 starts the hundred years at 1976, so 76 gives 1976
    // and 75 gives 2075. A window of 0 keeps years in the current century.
    const Case cases[] = {
        {50, 75, 2075}, {50, 77, 1977}, {50, 76, 1976}, {50, 0, 2000},  {0, 99, 2099},
        {0, 5, 2005},   {10, 15, 2115}, {10, 16, 2016}, {10, 17, 2017},
    };
    for (const Case& c : cases) {
        settings.TwoDigitYearCenturyWindow = c.window;
        EXPECT_EQ(ExpandTwoDigitYear(c.year, settings), c.expanded) << c.window << " " << c.year;
    }
    TDateTime value;
    settings.TwoDigitYearCenturyWindow = 50;
    ASSERT_TRUE(TryStrToDate("12/31/77", value, settings));
    EXPECT_EQ(value, EncodeDate(1977, 12, 31));
    // The missing year is taken from the fixed clock, hence 2026.
    ASSERT_TRUE(TryStrToDate("12/31", value, settings));
    EXPECT_EQ(value, EncodeDate(2026, 12, 31));
    ASSERT_TRUE(TryStrToDateTime("1/2/2003 4:05 am", value, settings));
    EXPECT_DOUBLE_EQ(value, EncodeDate(2003, 1, 2) + EncodeTime(4, 5, 0, 0));
}

}  // namespace
}  // namespace rtl
