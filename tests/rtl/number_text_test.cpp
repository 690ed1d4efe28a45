/*
 * Checks the conversions between text and numbers: integers of 32 and 64 bits, floating-point
 * values and fixed-point currency. The reading tests pair each text with a verdict and compare the
 * value just when the text is accepted, so nothing is claimed about the output after a failure.
 * The last test goes the other way and fixes the shortest general form of a number.
 */
#include "platform/rtl/number_text.h"

#include <gtest/gtest.h>

namespace rtl {
namespace {

TEST(NumberText, IntegerTexts) {
    struct Case {
        const char* text;
        bool valid;
        int32_t value;
    };
    // A leading blank is accepted but a trailing one is not. Hexadecimal digits may fill all 32
    // bits, so "$FFFFFFFF" reads as -1, while the decimal 2147483648 is out of range.
    const Case cases[] = {
        {"12", true, 12},
        {" 12", true, 12},
        {"12 ", false, 0},
        {"+7", true, 7},
        {"-7", true, -7},
        {"--7", false, 0},
        {"", false, 0},
        {" ", false, 0},
        {"-", false, 0},
        {"$1F", true, 31},
        {"x1f", true, 31},
        {"0X1F", true, 31},
        {"$FFFFFFFF", true, -1},
        {"-$10", true, -16},
        {"$123456789", false, 0},
        {"$", false, 0},
        {"0x", false, 0},
        {"$G", false, 0},
        {"2147483647", true, INT32_MAX},
        {"-2147483648", true, INT32_MIN},
        {"2147483648", false, 0},
        {"1.0", false, 0},
        {"1e3", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        int32_t v = 0;
        EXPECT_EQ(TryStrToInt(c.text, v), c.valid);
        if (c.valid) {
            EXPECT_EQ(v, c.value);
        }
    }
    int64_t v64 = 0;
    EXPECT_TRUE(TryStrToInt64("-9223372036854775808", v64));
    EXPECT_EQ(v64, INT64_MIN);
    EXPECT_FALSE(TryStrToInt64("9223372036854775808", v64));
    EXPECT_TRUE(TryStrToInt64("$FFFFFFFFFFFFFFFF", v64));
    EXPECT_EQ(v64, -1);
}

TEST(NumberText, FloatTexts) {
    struct Case {
        const char* text;
        char separator;
        bool valid;
        long double value;
    };
    // Unlike integers, these texts may have blanks at both ends. The decimal separator is the one
    // passed in, and grouping characters are refused. An exponent too large for the type is a
    // failure, not infinity.
    const Case cases[] = {
        {"1.5", '.', true, 1.5L},   {" -1.5e2 ", '.', true, -150.0L},
        {"1,5", ',', true, 1.5L},   {"1,5", '.', false, 0},
        {"1.", '.', true, 1.0L},    {".5", '.', true, 0.5L},
        {".", '.', false, 0},       {"1e", '.', false, 0},
        {"1E-2", '.', true, 0.01L}, {"1,000.5", '.', false, 0},
        {"abc", '.', false, 0},     {"1e99999", '.', false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        long double v = 0;
        EXPECT_EQ(TryStrToFloat(c.text, v, c.separator), c.valid);
        if (c.valid) {
            // Exact equality needs the text to be read at full long double precision; where that
            // type is wider than double, going through a double would break the 0.01 case.
            EXPECT_EQ(v, c.value);
        }
    }
}

TEST(NumberText, CurrencyTextsAreReadExactlyAndRoundTiesToEven) {
    struct Case {
        const char* text;
        bool valid;
        int64_t raw;
    };
    // The raw value counts ten-thousandths, so 1.5 is 15000. 1.00005 is 10000.5 units and goes to
    // the even 10000, while 1.00015 is 10001.5 and goes to 10002. The limits of int64_t have more
    // digits than a double can hold, so the digits must be read exactly.
    const Case cases[] = {
        {"1.5", true, 15000},
        {"-0.05", true, -500},
        {"1.00005", true, 10000},   // tie, even stays
        {"1.00015", true, 10002},   // tie, odd goes up
        {"1.000051", true, 10001},  // above the tie
        {"-1.00015", true, -10002},
        {"0.00004", true, 0},
        {"12345678901234.5678", true, 123456789012345678},
        {"922337203685477.5807", true, INT64_MAX},
        {"-922337203685477.5808", true, INT64_MIN},
        {"922337203685477.5808", false, 0},
        {"1e3", true, 10'000'000},
        {"1e20", false, 0},
        {"0e999", true, 0},
        {"x", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Currency v;
        EXPECT_EQ(TryStrToCurr(c.text, v, '.'), c.valid);
        if (c.valid) {
            EXPECT_EQ(v.raw, c.raw);
        }
    }
}

TEST(NumberText, GeneralFloatAndCurrencyForms) {
    struct Case {
        long double value;
        const char* text;
    };
    // Values are cut to 15 significant digits and trailing zeros are dropped. Fifteen whole digits
    // are still written plainly, while sixteen switch to an exponent; on the small side 0.00001
    // stays plain and 1E-6 does not.
    const Case cases[] = {
        {0, "0"},
        {1.5L, "1.5"},
        {-2.25L, "-2.25"},
        {100, "100"},
        {0.1, "0.1"},  // a double's 0.1, 15 digits hide the binary tail
        {1e20L, "1E20"},
        {1.5e20L, "1.5E20"},
        {1e-6L, "1E-6"},
        {0.00001L, "0.00001"},
        {123456789012345.0L, "123456789012345"},
        {1234567890123456.0L, "1.23456789012346E15"},
        {1.0L / 3, "0.333333333333333"},
        {-1e-20L, "-1E-20"},
    };
    for (const Case& c : cases) EXPECT_EQ(FloatToStrGeneral(c.value, '.'), c.text);
    EXPECT_EQ(FloatToStrGeneral(1.5L, ','), "1,5");
    EXPECT_EQ(CurrToStrGeneral(Currency::FromRaw(123450), '.'), "12.345");
    EXPECT_EQ(CurrToStrGeneral(Currency::FromRaw(-500), ','), "-0,05");
    EXPECT_EQ(CurrToStrGeneral(Currency::FromRaw(70000), '.'), "7");
    // The magnitude of INT64_MIN does not fit in int64_t, so the digits can't be made by simply
    // negating the raw value.
    EXPECT_EQ(CurrToStrGeneral(Currency::FromRaw(INT64_MIN), '.'), "-922337203685477.5808");
}

}  // namespace
}  // namespace rtl
