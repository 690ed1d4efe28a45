/*
 * Checks the functions that tell whether a text can be read as a given type, returning false for
 * bad input rather than raising. Integer texts are tried at the edges of four ranges, then come
 * literals in a fixed form, then dates and times that follow given format settings.
 */
#include "engine/foundation/text/text_validity.h"

#include <gtest/gtest.h>

#include "platform/rtl/clock.h"

namespace zeltra {
namespace {

TEST(TextValidity, IntegerRanges) {
    struct Case {
        const char* text;
        bool word, integer, smallInt, largeInt;
    };
    // The texts sit on both sides of each limit: 2147483648 is one above the 32-bit maximum,
    // 9223372036854775808 one above the 64-bit one. A leading blank is accepted, a trailing one is
    // not, and "$1F" is read as hexadecimal 31.
    const Case cases[] = {
        {"65535", true, true, false, true},
        {"65536", false, true, false, true},
        {"-1", false, true, true, true},
        {"-32768", false, true, true, true},
        {"-32769", false, true, false, true},
        {" 12", true, true, true, true},
        {"12 ", false, false, false, false},
        {"$1F", true, true, true, true},
        {"2147483648", false, false, false, true},
        {"", false, false, false, false},
        {"9223372036854775808", false, false, false, false},
        {"1.0", false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(IsValidWordText(c.text), c.word);
        EXPECT_EQ(IsValidIntegerText(c.text), c.integer);
        EXPECT_EQ(IsValidSmallIntText(c.text), c.smallInt);
        EXPECT_EQ(IsValidLargeIntText(c.text), c.largeInt);
    }
}

TEST(TextValidity, LiteralsNeverRaise) {
    EXPECT_TRUE(IsValidBooleanLiteral("tRuE"));
    EXPECT_FALSE(IsValidBooleanLiteral("1"));
    EXPECT_TRUE(IsValidFloatLiteral("-1.5E3"));
    EXPECT_FALSE(IsValidFloatLiteral("1.5.0"));
    EXPECT_TRUE(IsValidBCDLiteral("12.3456"));
    EXPECT_FALSE(IsValidBCDLiteral("1e300"));
    // 2024 is a leap year and 2023 is not, so the day is checked against the calendar and not
    // merely against 31.
    EXPECT_TRUE(IsValidDateLiteral("2024-02-29"));
    EXPECT_FALSE(IsValidDateLiteral("2023-02-29"));
    EXPECT_TRUE(IsValidTimeLiteral("11:59 pm"));
    // An hour alone is not a time; minutes are required, also after a date.
    EXPECT_FALSE(IsValidTimeLiteral("11"));
    EXPECT_TRUE(IsValidTimestampLiteral("2024-02-29 11:59:00.5"));
    EXPECT_FALSE(IsValidTimestampLiteral("2024-02-29 11"));
}

TEST(TextValidity, LocalTextsFollowTheGivenSettings) {
    // "1.5" below has no year and takes it from the clock, so the clock is held still until the
    // end of the test.
    rtl::TScopedFixedClock today(rtl::EncodeDate(2026, 5, 1));
    rtl::TFormatSettings german;
    german.ShortDateFormat = "dd.MM.yyyy";
    german.DateSeparator = '.';
    german.TimeSeparator = ':';
    EXPECT_TRUE(IsValidLocalDateText("29.02.2024", german));
    EXPECT_TRUE(IsValidLocalDateText("29.2.24", german));
    EXPECT_TRUE(IsValidLocalDateText("1.5", german));  // day and month of the current year
    EXPECT_FALSE(IsValidLocalDateText("30.02.2024", german));
    EXPECT_FALSE(IsValidLocalDateText("2024-02-29", german));
    EXPECT_TRUE(IsValidLocalTimeText("23:15", german));
    EXPECT_TRUE(IsValidLocalTimeText("11:15:30 PM", german));
    // With a PM marker the hour is on the 12-hour clock, so 13 is refused, while 23:15 without one
    // passes.
    EXPECT_FALSE(IsValidLocalTimeText("13:15 PM", german));
    EXPECT_TRUE(IsValidLocalDateTimeText("29.02.2024 23:15:00.250", german));
    EXPECT_FALSE(IsValidLocalDateTimeText("29.02.2024 25:00", german));

    rtl::TFormatSettings us;  // M/d/yyyy
    EXPECT_TRUE(IsValidLocalDateText("2/29/2024", us));
    // 29 is tried as the month and fails; day and month are not swapped to make the text fit.
    EXPECT_FALSE(IsValidLocalDateText("29/2/2024", us));
}

}  // namespace
}  // namespace zeltra
