/*
 * Checks number formatting by mask: digit placeholders, grouping, literal text, and the sections
 * for positive, negative and zero values.
 */
#include "platform/rtl/float_format.h"

#include <gtest/gtest.h>

#include <array>

namespace {

TEST(FloatFormat, WritesHourAndAmountMasks) {
    struct Case {
        const char* Mask;
        long double Value;
        const char* Expected;
    };
    // Rounding comes before the choice of section: -0.01 with one decimal becomes zero and so
    // takes the third section, "nil". A negative section supplies its own sign, so -1234 gives
    // "(1,234)" without a minus. The array size must be kept in step, because unfilled entries
    // would have a null mask.
    const std::array<Case, 24> cases = {{
        {"#,##0", 1234.5L, "1,235"},
        {"#,##0.0", 48, "48.0"},
        {"#,##0.0", -8, "-8.0"},
        {"#,##0.00", 1234567.891L, "1,234,567.89"},
        {"#,##0.00", 2.675L, "2.68"},  // rounded as written, not as stored
        {"#,##0.0", 9.96L, "10.0"},
        {"#,##0.0", 0.05L, "0.1"},
        {"#,##0.0", 0, "0.0"},
        {"#,##0.0", -0.04L, "0.0"},  // no negative zero
        {"#,##0", 1e15L, "1,000,000,000,000,000"},
        {"#0.00", 8, "8.00"},
        {"0.##", 1.5L, "1.5"},
        {"0.##", 1, "1"},
        {"#.##", 0.5L, ".5"},
        {"000", 7, "007"},
        {"###-####", 5551234, "555-1234"},
        {"0.0 hrs", 2.5L, "2.5 hrs"},
        {"'#'0", 3, "#3"},
        {"#,##0;(#,##0)", -1234, "(1,234)"},
        {"#,##0;(#,##0);Zero", 0, "Zero"},
        {"#,##0;;Zero", -5, "-5"},  // an empty negative section uses the first
        {"#,##0.0;(#,##0.0);nil", -0.01L, "nil"},
        {"", 1.5L, "1.5"},
        {"", -2, "-2"},
    }};
    const rtl::TFormatSettings settings;
    for (const Case& c : cases) EXPECT_EQ(rtl::FormatFloat(c.Mask, c.Value, settings), c.Expected) << c.Mask;
}

TEST(FloatFormat, UsesTheSettingsSeparators) {
    rtl::TFormatSettings settings;
    settings.DecimalSeparator = ',';
    settings.ThousandSeparator = '.';
    // The mask keeps ',' and '.' as its own symbols; the settings change just the characters
    // written.
    EXPECT_EQ(rtl::FormatFloat("#,##0.00", 1234.5L, settings), "1.234,50");
}

}  // namespace
