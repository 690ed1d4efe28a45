/*
 * Checks the conversions between calendar parts, fractional day values and day-plus-millisecond
 * records, and the clock that can be fixed for a test. Tables of known dates are run in both
 * directions, so encoding and decoding are checked against each other. Separate tests cover
 * refused input and values before day 0, where the day part is negative but the fraction still
 * counts forward.
 */
#include "platform/rtl/date_time.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/rtl/clock.h"
#include "platform/rtl/exceptions.h"

namespace rtl {
namespace {

TEST(DateTime, EncodesAndDecodesCalendarDates) {
    struct Case {
        int32_t year, month, day;
        double value;
        int32_t dayOfWeek;  // 1 = Sunday
    };
    // Values count days from 30 December 1899, which is day 0. 1 March 1900 is 61, that is 2 for 1
    // January plus 31 and 28, since 1900 has no leap day.
    const Case cases[] = {
        {1899, 12, 30, 0, 7},       {1899, 12, 29, -1, 6},   {1900, 1, 1, 2, 2},       {1900, 3, 1, 61, 5},
        {2000, 2, 29, 36585, 3},    {2024, 2, 29, 45351, 5}, {2024, 12, 31, 45657, 3}, {1, 1, 1, -693593, 2},
        {9999, 12, 31, 2958465, 6}, {1800, 1, 1, -36522, 4}, {2025, 1, 13, 45670, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.year << "-" << c.month << "-" << c.day);
        EXPECT_EQ(EncodeDate(c.year, c.month, c.day), c.value);
        TDateParts parts = DecodeDate(c.value);
        EXPECT_EQ(parts.Year, c.year);
        EXPECT_EQ(parts.Month, c.month);
        EXPECT_EQ(parts.Day, c.day);
        // The time of day must not shift the weekday. For day -1 the combined value is -1.75,
        // which has to be cut to -1; rounding down would give -2, a day early.
        EXPECT_EQ(DayOfWeek(CombineDateTime(c.value, 0.75)), c.dayOfWeek);
    }
}

TEST(DateTime, RefusesInvalidDatesAndTimes) {
    TDateTime v;
    EXPECT_FALSE(TryEncodeDate(2023, 2, 29, v));
    EXPECT_FALSE(TryEncodeDate(1900, 2, 29, v));  // century, not a leap year
    EXPECT_TRUE(TryEncodeDate(2000, 2, 29, v));   // fourth century, a leap year
    EXPECT_FALSE(TryEncodeDate(2024, 4, 31, v));
    EXPECT_FALSE(TryEncodeDate(2024, 13, 1, v));
    EXPECT_FALSE(TryEncodeDate(0, 1, 1, v));
    EXPECT_FALSE(TryEncodeDate(10000, 1, 1, v));
    EXPECT_THROW(EncodeDate(2024, 2, 30), EConvertError);
    EXPECT_FALSE(TryEncodeTime(24, 0, 0, 0, v));
    EXPECT_FALSE(TryEncodeTime(0, 60, 0, 0, v));
    EXPECT_FALSE(TryEncodeTime(0, 0, 0, 1000, v));
    EXPECT_FALSE(TryEncodeTime(-1, 0, 0, 0, v));
    EXPECT_EQ(DaysInMonth(2024, 2), 29);
    EXPECT_EQ(DaysInMonth(2100, 2), 28);
    EXPECT_EQ(DaysInMonth(2024, 11), 30);
}

TEST(DateTime, NegativeValuesCountDaysBackButTimeForward) {
    // -1.25: 29 December 1899 06:00; -0.75: 30 December 1899 18:00.
    TDateParts d = DecodeDate(-1.25);
    TTimeParts t = DecodeTime(-1.25);
    EXPECT_EQ(d.Day, 29);
    EXPECT_EQ(t.Hour, 6);
    d = DecodeDate(-0.75);
    t = DecodeTime(-0.75);
    EXPECT_EQ(d.Day, 30);
    EXPECT_EQ(t.Hour, 18);
    // On a negative day the time is subtracted: -1 and 0.25 give -1.25, whereas adding them would
    // give -0.75, a different day.
    EXPECT_EQ(CombineDateTime(-1, EncodeTime(6, 0, 0, 0)), -1.25);
    EXPECT_EQ(CombineDateTime(45351, EncodeTime(6, 0, 0, 0)), 45351.25);
    EXPECT_EQ(DateOf(-1.25), -1);
}

TEST(DateTime, TimeStampRecordsRoundTrip) {
    struct Case {
        double value;
        TTimeStamp stamp;
        double back;  // the one value of each record
    };
    // A record holds milliseconds since midnight, then a day number in which 1 January 0001 is 1,
    // so day 0 becomes 693594. The fraction is rounded to whole milliseconds by its size, so -0.6
    // ms becomes 1 ms after midnight.
    const Case cases[] = {
        {0.0, {0, 693594}, 0.0},
        {-1.25, {21'600'000, 693593}, -1.25},
        {-0.75, {64'800'000, 693594}, 0.75},  // day 0 at 18:00 either way
        {45351.5, {43'200'000, 693594 + 45351}, 45351.5},
        {0.4 / 86'400'000, {0, 693594}, 0.0},  // below half a millisecond
        {-0.6 / 86'400'000, {1, 693594}, 1.0 / 86'400'000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(DateTimeToTimeStamp(c.value), c.stamp);
        EXPECT_DOUBLE_EQ(TimeStampToDateTime(c.stamp), c.back);
    }
    // A hair below midnight rounds to the next day, and decodes as that day.
    TDateTime almost = 45351.0 - 0.1 / 86'400'000;
    // Day 45351 is 29 February 2024. Both decoders must round alike, or the date could say the
    // 28th while the time says midnight.
    EXPECT_EQ(DecodeDate(almost).Day, 29);
    EXPECT_EQ(DecodeTime(almost).Hour, 0);

    TTimeStamp stamp{123, 738'000};
    // The total is about 6.4e13, well below 2^53, so a double holds it exactly and plain equality
    // is enough.
    EXPECT_EQ(TimeStampToMSecs(stamp), 738'000.0 * 86'400'000 + 123);
    EXPECT_EQ(MSecsToTimeStamp(TimeStampToMSecs(stamp)), stamp);
    EXPECT_EQ(TimeStampToMSecs(DateTimeToTimeStamp(0.0)), 59'926'521'600'000.0);
}

TEST(DateTime, InvalidTimeStampsAndValuesRaise) {
    try {
        // The message shows the milliseconds first and the day second, in the order of the
        // record's fields.
        TimeStampToDateTime({-5, 10});
        FAIL();
    } catch (const EConvertError& e) {
        EXPECT_STREQ(e.what(), "'-5.10' is not a valid timestamp");
    }
    // Day 0 is refused even with a valid time.
    EXPECT_THROW(TimeStampToDateTime({0, 0}), EConvertError);
    EXPECT_THROW(DateTimeToTimeStamp(1e300), EConvertError);
    EXPECT_THROW(DateTimeToTimeStamp(std::nan("")), EConvertError);
    EXPECT_THROW(MSecsToTimeStamp(1e30), EConvertError);
}

TEST(Clock, FixedClockDecidesNowAndToday) {
    TDateTime fixed = EncodeDate(2026, 3, 14) + EncodeTime(15, 9, 26, 535);
    {
        // The inner scope ends the clock's lifetime, so that the last check runs after the
        // override is gone.
        TScopedFixedClock clock(fixed);
        EXPECT_EQ(Now(), fixed);
        EXPECT_EQ(Date(), EncodeDate(2026, 3, 14));
    }
    // Back on the system clock: some date after this code was written.
    EXPECT_GT(Now(), EncodeDate(2024, 1, 1));
}

}  // namespace
}  // namespace rtl
