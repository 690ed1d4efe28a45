/*
 * Checks whole-unit differences, weekday positions in a month, ISO weeks and the splitting of
 * millisecond counts against fixed calendar values. The helper At builds each instant from its
 * parts. The cases favour places where simple arithmetic on the floating-point date goes wrong:
 * dates before 30 December 1899, spans past the 32-bit range, year ends and the last supported
 * year.
 */
#include "engine/foundation/values/date_arithmetic.h"

#include <gtest/gtest.h>

#include "platform/rtl/exceptions.h"

namespace zeltra {
namespace {

using rtl::EncodeDate;
using rtl::EncodeTime;

// The time parts default to zero, so a call with only a date means midnight.
TDateTime At(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
    return rtl::CombineDateTime(EncodeDate(y, mo, d), EncodeTime(h, mi, s, ms));
}

TEST(DateArithmetic, WholeUnitsBetweenInstants) {
    struct Case {
        TDateTime earlier, later;
        int64_t seconds, hours, days, weeks;
    };
    // Differences are signed and cut toward zero: -5400 seconds is -1.5 hours and gives -1. Before
    // 30 December 1899 the time of day counts away from zero, so 29 December 06:00 is -1.25 and 30
    // December 18:00 is 0.75. Plain subtraction would give 2 days where the true distance is 1.5
    // days, or 36 hours.
    const Case cases[] = {
        // Across midnight: 0.2 s.
        {At(2024, 3, 1, 23, 59, 59, 900), At(2024, 3, 2, 0, 0, 0, 100), 0, 0, 0, 0},
        // Backwards within a day.
        {At(2024, 3, 1, 10), At(2024, 3, 1, 9, 59, 58), -2, 0, 0, 0},
        {At(2024, 3, 1, 10), At(2024, 3, 1, 11, 30), 5400, 1, 0, 0},
        {At(2024, 3, 1, 11, 30), At(2024, 3, 1, 10), -5400, -1, 0, 0},
        // Across a leap day and across decades.
        {At(2024, 2, 28, 12), At(2024, 3, 1, 11), 169'200, 47, 1, 0},
        {At(1995, 6, 15), At(2025, 6, 15), 946'771'200, 262'992, 10'958, 1565},
        // Before and after 30 December 1899.
        {At(1899, 12, 29, 6), At(1899, 12, 30, 18), 129'600, 36, 1, 0},
        // Longer than 68 years: past the 32-bit seconds range.
        {At(1900, 1, 1), At(2000, 1, 1), 3'155'673'600, 876'576, 36'524, 5217},
        {At(2000, 1, 1), At(1900, 1, 1), -3'155'673'600, -876'576, -36'524, -5217},
        {At(1, 1, 1), At(9999, 12, 31, 23, 59, 59), 315'537'897'599, 87'649'415, 3'652'058, 521'722},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.earlier << " -> " << c.later);
        EXPECT_EQ(SecondsBetween(c.earlier, c.later), c.seconds);
        EXPECT_EQ(HoursBetween(c.earlier, c.later), c.hours);
        EXPECT_EQ(DaysBetween(c.earlier, c.later), c.days);
        EXPECT_EQ(WeeksBetween(c.earlier, c.later), c.weeks);
    }
}

TEST(DateArithmetic, NthWeekdayOfMonth) {
    // Weekdays are numbered from Sunday as 1 here, unlike the ISO numbering tested below, where
    // Monday is 1.
    constexpr uint8_t kSunday = 1, kMonday = 2, kFriday = 6;
    EXPECT_TRUE(IsNthWeekdayOfMonth(kSecondWeekday, kMonday, At(2025, 1, 13)));
    EXPECT_FALSE(IsNthWeekdayOfMonth(kSecondWeekday, kMonday, At(2025, 1, 6)));
    // The time of day has no influence on the result.
    EXPECT_TRUE(IsNthWeekdayOfMonth(kFirstWeekday, kMonday, At(2025, 1, 6, 15)));
    EXPECT_TRUE(IsNthWeekdayOfMonth(kLastWeekday, kFriday, At(2025, 1, 31)));
    // The Fridays of January 2025 fall on 3, 10, 17, 24 and 31. The 24th is therefore the fourth
    // but not the last.
    EXPECT_FALSE(IsNthWeekdayOfMonth(kLastWeekday, kFriday, At(2025, 1, 24)));
    EXPECT_TRUE(IsNthWeekdayOfMonth(kFourthWeekday, kFriday, At(2025, 1, 24)));
    EXPECT_TRUE(IsNthWeekdayOfMonth(kLastWeekday, kSunday, At(2024, 12, 29)));  // December wraps the year
    EXPECT_TRUE(IsNthWeekdayOfMonth(kThirdWeekday, kSunday, At(2024, 2, 18)));
    // An ordinal outside the supported ones gives false and does not throw.
    EXPECT_FALSE(IsNthWeekdayOfMonth(31, kMonday, At(2025, 1, 6)));
    // The month after December 9999 cannot be encoded. The exception comes even for the first
    // weekday, though 6 December is a Monday within the first seven days.
    EXPECT_THROW(IsNthWeekdayOfMonth(kFirstWeekday, kMonday, At(9999, 12, 6)), rtl::EConvertError);
}

TEST(DateArithmetic, IsoWeeksAndDays) {
    struct Case {
        TDateTime date;
        int32_t week, isoDay;
        int64_t dayOfYear;
    };
    // The week can belong to a neighbouring year while dayOfYear stays with the calendar year: 29
    // December 2014 is day 363 of 2014 but lies in week 1 of 2015, and 1 January 2016 is still in
    // week 53 of 2015.
    const Case cases[] = {
        {At(2014, 12, 29), 1, 1, 363},
        {At(2016, 1, 1), 53, 5, 1},
        {At(2021, 1, 4), 1, 1, 4},
        {At(2021, 1, 3), 53, 7, 3},
        {At(2024, 12, 31), 1, 2, 366},
        {At(2023, 12, 31), 52, 7, 365},
        {At(2020, 12, 31, 23), 53, 4, 366},
        {At(2025, 6, 15), 24, 7, 166},
        // Before 30 December 1899 a time of day makes the value smaller than its midnight.
        {At(1799, 12, 30, 12), 1, 1, 364},
        {At(1700, 1, 4, 18), 1, 1, 4},
        {At(1899, 1, 1, 6), 52, 7, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.date);
        EXPECT_EQ(ISOWeekNumber(c.date), c.week);
        EXPECT_EQ(ISODayOfWeek(c.date), c.isoDay);
        EXPECT_EQ(DayOfYear(c.date), c.dayOfYear);
    }
    // The ISO year starts on the Monday of the week that contains 4 January. In 2015 that day was
    // a Sunday, so the start falls back to 29 December 2014.
    EXPECT_EQ(ISOYearStart(2015), At(2014, 12, 29));
    EXPECT_EQ(ISOYearStart(2021), At(2021, 1, 4));
    EXPECT_EQ(ISOYearStart(2026), At(2025, 12, 29));
    // Even a June date in 9999 throws, so the limit is not confined to the last days of that year.
    EXPECT_THROW(ISOWeekNumber(At(9999, 6, 1)), rtl::EConvertError);
}

TEST(DateArithmetic, MillisecondDecomposition) {
    struct Case {
        int64_t msecs;
        int64_t years, days, hours, minutes, seconds;
        int32_t ms;
    };
    // Each function returns what is left after the larger units are taken out, with a year fixed
    // at 365 days. 90061001 is 86400000 + 3600000 + 60000 + 1000 + 1, so every unit from days down
    // is 1. For a negative count each part carries the sign. The fourth case is one millisecond
    // short of four years, with each smaller unit at its maximum.
    const Case cases[] = {
        {31'536'000'000, 1, 0, 0, 0, 0, 0},
        {90'061'001, 0, 1, 1, 1, 1, 1},
        {-90'061'001, 0, -1, -1, -1, -1, -1},
        {31'536'000'000 * 3 + 86'400'000LL * 364 + 86'399'999, 3, 364, 23, 59, 59, 999},
        {0, 0, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.msecs);
        EXPECT_EQ(YearsFromMSecs(c.msecs), c.years);
        EXPECT_EQ(DaysFromMSecs(c.msecs), c.days);
        EXPECT_EQ(HoursFromMSecs(c.msecs), c.hours);
        EXPECT_EQ(MinutesFromMSecs(c.msecs), c.minutes);
        EXPECT_EQ(SecondsFromMSecs(c.msecs), c.seconds);
        EXPECT_EQ(MSecsFromMSecs(c.msecs), c.ms);
    }
}

}  // namespace
}  // namespace zeltra
