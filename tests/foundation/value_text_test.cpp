/*
 * Reads dates, times, timestamps and numbers from text into their stored bytes and writes them
 * back, with format patterns or separators given by the caller. The conversions work in place, so
 * each test lays a text or a value into a Buffer, converts it and reads the same bytes as the
 * other form. A failed conversion returns false and leaves a fallback value, while the Parse
 * functions throw with a message instead. The fixture holds the clock in 2026, on which two-digit
 * years depend.
 */
#include "engine/foundation/values/value_text.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

#include "engine/foundation/values/bcd_conversion.h"
#include "engine/foundation/values/field_types.h"
#include "foundation/support/day_number.h"
#include "platform/rtl/clock.h"
#include "platform/rtl/date_format.h"
#include "platform/rtl/endian.h"
#include "platform/rtl/exceptions.h"

namespace zeltra {
namespace {

using rtl::EncodeDate;
using rtl::EncodeTime;

// Midnight of day 693,594 in milliseconds: 693,594 * 86,400,000. A timestamp that cannot be read
// leaves this value, and a time without a date counts from it.
constexpr double kFallbackTotal = 59'926'521'600'000.0;

// Text and stored value share the same leading bytes, so which accessor makes sense depends on the
// last conversion.
struct Buffer {
    std::array<uint8_t, 300> bytes{};
    // Copies the terminator too, so a text may have at most 299 characters. Without a text the
    // bytes are all zero, ready for a test to store a value.
    explicit Buffer(const std::string& text = "") {
        std::memcpy(bytes.data(), text.c_str(), text.size() + 1);
    }
    std::span<uint8_t> span() { return bytes; }
    std::string Text() const { return reinterpret_cast<const char*>(bytes.data()); }
    // A date's day number or a time's milliseconds.
    int32_t Int32() const { return rtl::LoadLE<int32_t>(bytes.data()); }
    double Double() const { return rtl::LoadLE<double>(bytes.data()); }
};

using testdates::DayNumber;
// MSecs(10, 30, 0, 0) is 630 minutes, or 37,800,000. Parts are not checked; a whole day's
// milliseconds fit easily.
int32_t MSecs(int h, int m, int s, int ms) {
    return ((h * 60 + m) * 60 + s) * 1000 + ms;
}

class ValueTextTest : public testing::Test {
protected:
    // Lives as long as the fixture object, which gtest makes anew for each test. Another year here
    // would shift the two-digit-year window and the result of CurrentYear.
    rtl::TScopedFixedClock clock_{EncodeDate(2026, 4, 15) + EncodeTime(9, 30, 0, 0)};
};

TEST_F(ValueTextTest, ReadsDatesWithFormats) {
    struct Case {
        const char* format;
        const char* text;
        int32_t day;  // 0: the parse fails
    };
    // The window starts at 2026 - 50 = 1976, so 76 stays in the 1900s while 75 becomes 2075.
    // Letter case in the format does not matter, but the text must use the format's own separator.
    const Case cases[] = {
        {"mm/dd/yyyy", "02/29/2024", DayNumber(2024, 2, 29)},
        {"mm/dd/yyyy", "02/30/2024", 0},
        {"d/m/y", "9/2/2024", DayNumber(2024, 2, 9)},
        {"dd.mm.yy", "01.02.75", DayNumber(2075, 2, 1)},  // window 50 from 2026: 1976..2075
        {"dd.mm.yy", "01.02.77", DayNumber(1977, 2, 1)},
        {"dd.mm.yy", "01.02.76", DayNumber(1976, 2, 1)},
        {"dd.mm.yyyy", "01.02.0075", DayNumber(75, 2, 1)},  // four digits are never windowed
        {"yyyy-mm-dd", "2024-12-31", DayNumber(2024, 12, 31)},
        {"dd mm yyyy", "09 02 2024", 0},  // blanks are no separator: the whole text is the day
        {"DD/MM/YYYY", "31/12/1999", DayNumber(1999, 12, 31)},
        {"dd/mm/yyyy", "31-12-1999", 0},
        {"dd/mm/yyyy", "1a/12/1999", 0},
        {"dd/mm/yyyy", "$1F/12/1999", DayNumber(1999, 12, 31)},  // the integer text rule reads hex
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.format << " " << c.text);
        Buffer b(c.text);
        EXPECT_EQ(TextToDateTimeDataFmt(b.span(), fieldtype::Date, c.format, "hh:mm"), c.day != 0);
        // The fallback is kDateDelta, not 0; the 0 in the table merely marks a failing case.
        EXPECT_EQ(b.Int32(), c.day != 0 ? c.day : rtl::kDateDelta);
    }
    // Caught by hand, since EXPECT_THROW would not show the message. FAIL ends the test if nothing
    // is thrown.
    try {
        ParseDateFmt("02/30/2024", "mm/dd/yyyy");
        FAIL();
    } catch (const rtl::EConvertError& e) {
        EXPECT_STREQ(e.what(), "'02/30/2024' is not a valid date");
    }
}

TEST_F(ValueTextTest, ReadsTimesWithFormats) {
    struct Case {
        const char* format;
        const char* text;
        int32_t msecs;  // -1: the parse fails
    };
    // With a 12-hour format 12 AM is hour 0, 12 PM stays 12, and 13 is refused. In "hh:nn:ss" the
    // unknown n takes no part of the text, so the seconds get the second number: "10:30:15" reads
    // as 10:00:30.
    const Case cases[] = {
        {"hh:mm:ss.zzz ampm", "10:30:15.250 PM", MSecs(22, 30, 15, 250)},
        {"hh:mm:ss.zzz ampm", "12:00:00.000 AM", 0},
        {"hh:mm:ss.zzz ampm", "12:05:00.000 PM", MSecs(12, 5, 0, 0)},
        {"hh:mm:ss.zzz ampm", "13:00:00.000 PM", -1},
        {"hh:mm:ss.zzz ampm", "09:15:00.000 am", MSecs(9, 15, 0, 0)},
        {"hh:mm am/pm", "07:45 pm", MSecs(19, 45, 0, 0)},
        {"hh:mm", "10:30", MSecs(10, 30, 0, 0)},
        {"hh:mm", "10.30", MSecs(10, 30, 0, 0)},        // "." stands in for the separator
        {"hh:mm", "10:30 PM", -1},                      // 24-hour format: "30 PM" is no number
        {"hh:nn:ss", "10:30:15", MSecs(10, 0, 30, 0)},  // n is not a field letter
        {"hh:mm:ss", "23:59:60", -1},
        {"hh:mm:ss", "24:00:00", -1},
        {"hh.mm", "7.05", MSecs(7, 5, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.format << " " << c.text);
        Buffer b(c.text);
        EXPECT_EQ(TextToDateTimeDataFmt(b.span(), fieldtype::Time, "yyyy-mm-dd", c.format), c.msecs >= 0);
        // A failure leaves 0, which is also midnight, so only the return value tells them apart.
        // For the same reason the table marks failure with -1.
        EXPECT_EQ(b.Int32(), c.msecs >= 0 ? c.msecs : 0);
    }
    try {
        ParseTimeFmt("13:00:00.000 PM", "hh:mm:ss.zzz ampm");
        FAIL();
    } catch (const rtl::EConvertError& e) {
        EXPECT_STREQ(e.what(), "'13:00:00.000 PM' is not a valid time");
    }
}

TEST_F(ValueTextTest, ReadsTimestampsWithFormats) {
    // The cast comes before the multiplication, which would overflow 32 bits.
    auto total = [](int32_t day, int32_t msecs) { return static_cast<double>(day) * 86'400'000 + msecs; };
    struct Case {
        const char* text;
        double total;  // 0: the parse fails
    };
    // Both parts are required: a date alone fails, with or without a trailing blank.
    const Case cases[] = {
        {"12/31/2024 11:59:59.999 PM", total(DayNumber(2024, 12, 31), MSecs(23, 59, 59, 999))},
        {"01/01/1800 06:00:00.000 AM", total(DayNumber(1800, 1, 1), MSecs(6, 0, 0, 0))},
        {"12/31/2024", 0},
        {"12/31/2024 ", 0},
        {"02/30/2024 10:00:00.000 AM", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Buffer b(c.text);
        EXPECT_EQ(TextToDateTimeDataFmt(b.span(), fieldtype::Timestamp, "mm/dd/yyyy", "hh:mm:ss.zzz ampm"),
                  c.total != 0);
        EXPECT_EQ(b.Double(), c.total != 0 ? c.total : kFallbackTotal);
    }
    try {
        ParseTimestampFmt("12/31/2024", "mm/dd/yyyy", "hh:mm");
        FAIL();
    } catch (const rtl::EConvertError& e) {
        EXPECT_STREQ(e.what(), "'12/31/2024' is not a valid date and time");
    }
    // An empty date format is refused as well, even though the text is complete.
    EXPECT_THROW(ParseTimestampFmt("12/31/2024 10:00", "", "hh:mm"), rtl::EConvertError);
}

TEST_F(ValueTextTest, CanonicalLiteralsToStoredForms) {
    Buffer date("2024-02-09");
    EXPECT_TRUE(TextToDateTimeData(date.span(), fieldtype::Date));
    EXPECT_EQ(date.Int32(), DayNumber(2024, 2, 9));
    Buffer time("10:30:15.5");
    EXPECT_TRUE(TextToDateTimeData(time.span(), fieldtype::Time));
    // The digits after the point count milliseconds, they are no decimal fraction: ".5" is 5 ms,
    // not 500.
    EXPECT_EQ(time.Int32(), MSecs(10, 30, 15, 5));
    Buffer stamp("13:45");
    EXPECT_TRUE(TextToDateTimeData(stamp.span(), fieldtype::Timestamp));
    // 13:45 adds 49,500,000 ms to the fallback day.
    EXPECT_EQ(stamp.Double(), kFallbackTotal + MSecs(13, 45, 0, 0));
    Buffer bad("2024-02-30");
    EXPECT_FALSE(TextToDateTimeData(bad.span(), fieldtype::Date));
    EXPECT_EQ(bad.Int32(), rtl::kDateDelta);
    Buffer other("not a date");
    // A type that is neither date nor time counts as success and leaves the text alone.
    EXPECT_TRUE(TextToDateTimeData(other.span(), fieldtype::Integer));
    EXPECT_EQ(other.Text(), "not a date");
}

TEST_F(ValueTextTest, WritesWithPatterns) {
    // The settings are unusual on purpose of the check: a result such as "14h07" shows that the
    // separator came from here and not from the pattern.
    rtl::TFormatSettings s;
    s.DateSeparator = '.';
    s.TimeSeparator = 'h';
    s.TimeAMString = "vorm.";
    s.TimePMString = "nachm.";
    s.ShortDateFormat = "dd.mm.yyyy";
    s.LongDateFormat = "dddd, d. mmmm yyyy";
    s.ShortTimeFormat = "hh:nn";
    s.LongTimeFormat = "hh:nn:ss";
    // The name arrays count from 0, so 2 is March; in the day names 4 is Thursday, with Sunday at
    // 0.
    s.ShortMonthNames[2] = "Mrz";
    s.LongMonthNames[2] = "Maerz";
    s.ShortDayNames[4] = "Do";
    s.LongDayNames[4] = "Donnerstag";
    // Thursday 5 March 2026, 14:07:09.045
    const rtl::TDateTime v = EncodeDate(2026, 3, 5) + EncodeTime(14, 7, 9, 45);
    struct Case {
        const char* pattern;
        const char* text;
    };
    // "/" and ":" are replaced by the separators set above, while "-" is copied as it is. "am/pm"
    // and "a/p" write their own letters in the pattern's case; "ampm" takes the strings from the
    // settings.
    const Case cases[] = {
        {"d dd ddd dddd", "5 05 Do Donnerstag"},
        {"ddddd", "05.03.2026"},
        {"dddddd", "Donnerstag, 5. Maerz 2026"},
        {"m mm mmm mmmm", "3 03 Mrz Maerz"},
        {"yy yyyy", "26 2026"},
        {"h:m", "14h7"},  // m after h is the minute
        {"hh:mm:ss.zzz", "14h07h09.045"},
        {"n nn s ss z zzz", "7 07 9 09 45 045"},
        {"hh:nn am/pm", "02h07 pm"},
        {"hh:nn AM/PM", "02h07 PM"},
        {"h a/p", "2 p"},
        {"hh:nn ampm", "02h07 nachm."},
        {"yyyy/mm/dd", "2026.03.05"},
        {"c", "05.03.2026 14h07h09"},
        {"t | tt", "14h07 | 14h07h09"},
        {"'at' hh \"o'clock\"", "at 14 o'clock"},
        {"dd-mm-yyyy", "05-03-2026"},
    };
    for (const Case& c : cases) EXPECT_EQ(rtl::FormatDateTime(c.pattern, v, s), c.text) << c.pattern;
    // At midnight "c" writes the date without a time.
    EXPECT_EQ(rtl::FormatDateTime("c", EncodeDate(2026, 3, 5), s), "05.03.2026");
    EXPECT_EQ(rtl::FormatDateTime("hh ampm", EncodeTime(0, 30, 0, 0), s), "12 vorm.");
}

TEST_F(ValueTextTest, WritesStoredFormsWithFormats) {
    rtl::TFormatSettings s;  // separators "/" and ":"
    Buffer date;
    rtl::StoreLE<int32_t>(date.bytes.data(), DayNumber(2024, 2, 9));
    EXPECT_TRUE(DateTimeDataToTextFmt(date.span(), fieldtype::Date, "yyyy-mm-dd", "hh:mm", s));
    EXPECT_EQ(date.Text(), "2024-02-09");
    Buffer time;
    rtl::StoreLE<int32_t>(time.bytes.data(), MSecs(22, 30, 15, 250));
    EXPECT_TRUE(DateTimeDataToTextFmt(time.span(), fieldtype::Time, "yyyy-mm-dd", "hh:mm:ss.zzz ampm", s));
    EXPECT_EQ(time.Text(), "10:30:15.250 PM");
    Buffer stamp;
    rtl::StoreLE<double>(stamp.bytes.data(),
                         static_cast<double>(DayNumber(1800, 1, 1)) * 86'400'000 + 21'600'000);
    // When writing, n is the minute, although the reading side does not know it. A pattern meant
    // for both directions needs mm after hh, as in the round trip below.
    EXPECT_TRUE(DateTimeDataToTextFmt(stamp.span(), fieldtype::Timestamp, "dd.mm.yyyy", "hh:nn", s));
    EXPECT_EQ(stamp.Text(), "01.01.1800 06:00");
    Buffer zero;
    // Day 0 is no date.
    EXPECT_FALSE(DateTimeDataToTextFmt(zero.span(), fieldtype::Date, "yyyy-mm-dd", "hh:mm", s));
    EXPECT_EQ(zero.Text(), "");

    // What is written with a format reads back with it.
    Buffer roundTrip;
    // Five past midnight is written with hour 12 and AM, and must come back as hour 0.
    rtl::StoreLE<double>(roundTrip.bytes.data(),
                         static_cast<double>(DayNumber(2031, 7, 4)) * 86'400'000 + MSecs(0, 5, 6, 7));
    const double stored = roundTrip.Double();
    ASSERT_TRUE(
        DateTimeDataToTextFmt(roundTrip.span(), fieldtype::Timestamp, "dd/mm/yyyy", "hh:mm:ss.zzz ampm", s));
    ASSERT_TRUE(
        TextToDateTimeDataFmt(roundTrip.span(), fieldtype::Timestamp, "dd/mm/yyyy", "hh:mm:ss.zzz ampm", s));
    // Exact comparison works, because the total is a whole number of milliseconds that a double
    // holds exactly.
    EXPECT_EQ(roundTrip.Double(), stored);
}

TEST_F(ValueTextTest, NumbersWithSeparators) {
    Buffer f("1234,5");
    // The scale of 0 does not cut a float: the .5 stays.
    EXPECT_TRUE(TextToNumberDataFmt(f.span(), fieldtype::Float, 0, ','));
    EXPECT_EQ(f.Double(), 1234.5);
    EXPECT_TRUE(NumberDataToTextFmt(f.span(), fieldtype::Float, ';'));
    EXPECT_EQ(f.Text(), "1234;5");

    Buffer bcd("-12,3456");
    EXPECT_TRUE(TextToNumberDataFmt(bcd.span(), fieldtype::BCD, 2, ','));
    TBcd stored;
    std::memcpy(stored.bytes.data(), bcd.bytes.data(), TBcd::kSize);
    // The raw value counts ten-thousandths: -12.3456 would be -123456, and two decimals leave
    // -123400.
    EXPECT_EQ(BcdToCurrency(stored).raw, -123400);  // truncated to the scale
    EXPECT_TRUE(NumberDataToTextFmt(bcd.span(), fieldtype::BCD, ','));
    EXPECT_EQ(bcd.Text(), "-12,34");

    Buffer bad("12x");
    EXPECT_FALSE(TextToNumberDataFmt(bad.span(), fieldtype::BCD, 3, '.'));
    TBcd zero;
    CurrencyToBcd(3, zero, Currency{});
    // A refused BCD becomes zero at the requested scale, compared over its whole size.
    EXPECT_EQ(std::memcmp(bad.bytes.data(), zero.bytes.data(), TBcd::kSize), 0);
    Buffer huge("1e400");
    // Beyond the range of a double, so it is refused and not stored as infinity.
    EXPECT_FALSE(TextToNumberDataFmt(huge.span(), fieldtype::Float, 0, '.'));
    EXPECT_EQ(huge.Double(), 0.0);
    Buffer untouched("abc");
    EXPECT_TRUE(TextToNumberDataFmt(untouched.span(), fieldtype::Date, 0, '.'));
    EXPECT_EQ(untouched.Text(), "abc");

    EXPECT_EQ(CurrentYear(), 2026);
    std::array<uint8_t, 10> small{};
    // Ten bytes would hold a double, yet the call refuses a buffer this small.
    EXPECT_THROW(TextToNumberDataFmt(small, fieldtype::Float, 0, '.'), std::invalid_argument);
}

}  // namespace
}  // namespace zeltra
