/*
 * Tests the conversion between values and SQL literal text in both directions, for dates, times,
 * timestamps, booleans, floats and currency. Writers are compared with fixed strings, readers with
 * values from the rtl encoders, and round trips feed a writer's text to the matching reader.
 * Malformed text has to raise EConvertError, which a helper turns into its message for comparison.
 * The number test switches the process-wide format settings and puts them back at its end, since
 * the conversions depend on them.
 */
#include "engine/foundation/values/literal_text.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/rtl/exceptions.h"

namespace zeltra {
namespace {

using rtl::EncodeDate;
using rtl::EncodeTime;

constexpr uint8_t k12Hour = 0;

// Other exception types pass through and fail the test. "no error" equals none of the expected
// messages, so a reader that accepts bad text is noticed.
std::string ConvertErrorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const rtl::EConvertError& e) {
        return e.what();
    }
    return "no error";
}

TEST(LiteralText, WritesDatesAndTimes) {
    EXPECT_EQ(DateToSQLText(EncodeDate(987, 3, 5)).str(), "0987-03-05");
    // The time part is cut off, not rounded, so 0.99 of a day does not reach the next date. In
    // -1.25 the day is -1, one before day 0 (1899-12-30), and .25 is the time on that day.
    EXPECT_EQ(DateToSQLText(EncodeDate(2024, 12, 31) + 0.99).str(), "2024-12-31");
    EXPECT_EQ(DateToSQLText(-1.25).str(), "1899-12-29");
    struct Case {
        int h, m, s, ms;
        const char* h24;
        const char* h12;
    };
    // Seconds appear when they or the milliseconds are nonzero, milliseconds only when nonzero.
    // Milliseconds are written as an unpadded count, not as a decimal fraction: 50 ms gives .50
    // and 5 ms gives .5.
    const Case cases[] = {
        {9, 5, 0, 0, "09:05", "09:05 AM"},
        {9, 5, 7, 0, "09:05:07", "09:05:07 AM"},
        {9, 5, 7, 50, "09:05:07.50", "09:05:07.50 AM"},
        {9, 5, 0, 250, "09:05:00.250", "09:05:00.250 AM"},
        {9, 5, 7, 5, "09:05:07.5", "09:05:07.5 AM"},
        {0, 30, 0, 0, "00:30", "12:30 AM"},
        {12, 0, 0, 0, "12:00", "12:00 PM"},
        {23, 59, 59, 999, "23:59:59.999", "11:59:59.999 PM"},
    };
    for (const Case& c : cases) {
        TDateTime t = EncodeTime(c.h, c.m, c.s, c.ms);
        EXPECT_EQ(TimeToSQLText(kTime24Hour, t).str(), c.h24);
        EXPECT_EQ(TimeToSQLText(k12Hour, t).str(), c.h12);
    }
    TDateTime stamp = EncodeDate(2024, 2, 9) + EncodeTime(13, 45, 0, 0);
    EXPECT_EQ(TimestampToSQLText(kTime24Hour, stamp).str(), "2024-02-09 13:45");
    // 7 gives the 12-hour form just as 0 does.
    EXPECT_EQ(TimestampToSQLText(7, stamp).str(), "2024-02-09 01:45 PM");
    // Before day 0 the time fraction points away from zero, so plain addition would be wrong:
    // 1800-01-01 is day -36522, and 06:00 on it is -36522.25, not -36521.75.
    EXPECT_EQ(TimestampToSQLText(kTime24Hour, rtl::CombineDateTime(EncodeDate(1800, 1, 1), 0.25)).str(),
              "1800-01-01 06:00");
}

TEST(LiteralText, ReadsTimeForms) {
    struct Case {
        const char* text;
        int h, m, s, ms;
    };
    // The digits after the point are read as a count of milliseconds, as the writer produces them:
    // .5 is 5 ms and .500 is 500 ms. The AM or PM mark may come first or follow without a blank.
    // AM leaves 13:00 unchanged, while 13:00 PM is rejected further below.
    const Case cases[] = {
        {"9:5", 9, 5, 0, 0},
        {"10:30 pm", 22, 30, 0, 0},
        {"12:15 AM", 0, 15, 0, 0},
        {"12:15 PM", 12, 15, 0, 0},
        {"10:30:15.5", 10, 30, 15, 5},
        {"10:30:15.500", 10, 30, 15, 500},
        {"23:59:59.999", 23, 59, 59, 999},
        {"AM 7:00", 7, 0, 0, 0},
        {" 08:01:02 ", 8, 1, 2, 0},
        {"11:59:59.999 PM", 23, 59, 59, 999},
        {"1:00PM", 13, 0, 0, 0},
        {"13:00 AM", 13, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_DOUBLE_EQ(SQLTextToTime(c.text), EncodeTime(c.h, c.m, c.s, c.ms));
    }
}

TEST(LiteralText, ReadsDatesAndTimestamps) {
    EXPECT_EQ(SQLTextToDate("2024-2-9"), EncodeDate(2024, 2, 9));
    EXPECT_EQ(SQLTextToDate("0987-03-05"), EncodeDate(987, 3, 5));
    EXPECT_EQ(SQLTextToDate("2024-02-29"), EncodeDate(2024, 2, 29));
    EXPECT_DOUBLE_EQ(SQLTextToTimestamp("2024-02-09 13:45"),
                     EncodeDate(2024, 2, 9) + EncodeTime(13, 45, 0, 0));
    // Either half may be absent: a time alone falls on day 0, a date alone means midnight.
    EXPECT_DOUBLE_EQ(SQLTextToTimestamp("13:45"), EncodeTime(13, 45, 0, 0));
    EXPECT_EQ(SQLTextToTimestamp("2024-02-09"), EncodeDate(2024, 2, 9));
    TDateTime early = SQLTextToTimestamp("1800-01-01 06:00");
    EXPECT_EQ(DateToSQLText(early).str(), "1800-01-01");
    EXPECT_EQ(TimeToSQLText(kTime24Hour, early).str(), "06:00");
}

TEST(LiteralText, RoundTripsEveryType) {
    const TDateTime dates[] = {EncodeDate(1, 1, 1), EncodeDate(1899, 12, 29), EncodeDate(2024, 2, 29),
                               EncodeDate(9999, 12, 31)};
    for (TDateTime d : dates) EXPECT_EQ(SQLTextToDate(DateToSQLText(d)), d);
    // These are milliseconds since midnight: 45'296'789 is 12:34:56.789, and 86'399'999 is the
    // last one of the day.
    for (int ms : {0, 1, 999, 45'296'789, 86'399'999}) {
        TDateTime t = ms / 86'400'000.0;
        // Whole milliseconds are compared because the division above is inexact, and the day
        // fractions may differ in their last bits.
        EXPECT_EQ(rtl::DateTimeToTimeStamp(SQLTextToTime(TimeToSQLText(kTime24Hour, t))).Time, ms);
        EXPECT_EQ(rtl::DateTimeToTimeStamp(SQLTextToTime(TimeToSQLText(k12Hour, t))).Time, ms);
    }
    // 45351.75 is 18:00 on 2024-02-29; the two negative values check that day and time survive
    // before day 0.
    for (TDateTime v : {45351.75, -1.25, -36522.5}) {
        EXPECT_EQ(rtl::DateTimeToTimeStamp(SQLTextToTimestamp(TimestampToSQLText(kTime24Hour, v))),
                  rtl::DateTimeToTimeStamp(v));
    }
    for (bool b : {true, false}) EXPECT_EQ(SQLTextToBoolean(BooleanToSQLText(b)), b);
    EXPECT_EQ(BooleanToSQLText(true).str(), "True");
    EXPECT_EQ(BooleanToSQLText(false).str(), "False");
    EXPECT_TRUE(SQLTextToBoolean("true"));
    EXPECT_TRUE(SQLTextToBoolean("TRUE"));
    EXPECT_FALSE(SQLTextToBoolean("fAlSe"));
    for (long double f : {1.5L, -0.001L, 1e20L, 123456.789L, 0.0L})
        EXPECT_EQ(SQLTextToFloat(FloatToSQLText(f)), f);
    // Raw values count ten-thousandths, so 15000 is 1.5. INT64_MIN is included because it has no
    // positive counterpart and negating it would overflow.
    for (int64_t raw : {int64_t{0}, int64_t{15000}, int64_t{-500}, int64_t{123456789}, INT64_MIN})
        EXPECT_EQ(SQLTextToCurrency(CurrencyToSQLText(Currency::FromRaw(raw))).raw, raw);
}

TEST(LiteralText, NumbersUseThePointWhateverTheProcessSeparator) {
    rtl::TFormatSettings comma;
    comma.DecimalSeparator = ',';
    // The comma now applies to the whole process until the reset below. The checks between use
    // EXPECT, as a failed ASSERT would return early and leave the comma to later tests.
    rtl::SetDefaultFormatSettings(comma);
    EXPECT_EQ(FloatToSQLText(1.5L).str(), "1.5");
    EXPECT_EQ(CurrencyToSQLText(Currency::FromRaw(15000)).str(), "1.5");
    EXPECT_EQ(SQLTextToFloat("1.5"), 1.5L);
    EXPECT_EQ(SQLTextToFloat("1,5"), 1.5L);  // the process separator is read as well
    EXPECT_EQ(SQLTextToCurrency("2,25").raw, 22500);
    // The message quotes the text after its point was replaced by the process separator, hence
    // 1,5x and not the 1.5x passed in.
    EXPECT_EQ(ConvertErrorOf([] { SQLTextToFloat("1.5x"); }), "'1,5x' is not a valid floating point value");
    rtl::SetDefaultFormatSettings(rtl::TFormatSettings{});
    EXPECT_EQ(ConvertErrorOf([] { SQLTextToFloat("1,5"); }), "'1,5' is not a valid floating point value");
}

TEST(LiteralText, MalformedLiteralsRaiseTheirMessages) {
    struct Case {
        std::function<void()> read;
        const char* message;
    };
    // Well-formed text must also be in range: 30 February, hour 24, minute 60 and 1000 ms fail. A
    // bad date inside a timestamp is reported with the timestamp message and the full text. 1e20
    // is a valid float, but as currency it would need a raw value of 1e24, beyond 64 bits.
    const Case cases[] = {
        {[] { SQLTextToDate("2024-02-30"); }, "'2024-02-30' is not a valid date"},
        {[] { SQLTextToDate("2024/02/09"); }, "'2024/02/09' is not a valid date"},
        {[] { SQLTextToDate("2024-02"); }, "'2024-02' is not a valid date"},
        {[] { SQLTextToDate("-2024-02-09"); }, "'-2024-02-09' is not a valid date"},
        {[] { SQLTextToDate("10000-01-01"); }, "'10000-01-01' is not a valid date"},
        {[] { SQLTextToDate(""); }, "'' is not a valid date"},
        {[] { SQLTextToTime("10"); }, "'10' is not a valid time"},
        {[] { SQLTextToTime("24:00"); }, "'24:00' is not a valid time"},
        {[] { SQLTextToTime("10:60"); }, "'10:60' is not a valid time"},
        {[] { SQLTextToTime("10:30:15.1000"); }, "'10:30:15.1000' is not a valid time"},
        {[] { SQLTextToTime("13:00 PM"); }, "'13:00 PM' is not a valid time"},
        {[] { SQLTextToTime("10:3x"); }, "'10:3x' is not a valid time"},
        {[] { SQLTextToTimestamp("2024-02-30 10:00"); }, "'2024-02-30 10:00' is not a valid date and time"},
        {[] { SQLTextToTimestamp("2024-02-09 25:00"); }, "'2024-02-09 25:00' is not a valid date and time"},
        {[] { SQLTextToTimestamp("tomorrow"); }, "'tomorrow' is not a valid date and time"},
        {[] { SQLTextToBoolean("yes"); }, "'yes' is not a valid boolean"},
        {[] { SQLTextToFloat("1e"); }, "'1e' is not a valid floating point value"},
        {[] { SQLTextToCurrency("1e20"); }, "'1e20' is not a valid floating point value"},
    };
    for (const Case& c : cases) EXPECT_EQ(ConvertErrorOf(c.read), c.message);
}

}  // namespace
}  // namespace zeltra
