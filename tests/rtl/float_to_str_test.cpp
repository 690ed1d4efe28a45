/*
 * Checks fixed and currency texts of floating-point values, first across values, precisions and
 * decimals, then across the numbered placements of the currency sign and the minus.
 */
#include "platform/rtl/float_to_str.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using rtl::TFloatFormat;

TEST(FloatToStrF, FixedAndCurrencyTexts) {
    struct Case {
        long double Value;
        TFloatFormat Format;
        int Precision;
        int Decimals;
        const char* Expected;
    };
    // Precision limits significant digits before the decimals are filled in: 1234.5678 at 6 digits
    // becomes 1234.57, then is padded to "1234.5700". If the whole part needs more digits than the
    // precision, the text turns scientific, as with seven digits at precision 4. Halves round away
    // from zero, so -2.5 gives "-3".
    const std::vector<Case> cases = {
        {8.666L, TFloatFormat::ffFixed, 12, 2, "8.67"},
        {12.5L, TFloatFormat::ffFixed, 12, 1, "12.5"},
        {-2.5L, TFloatFormat::ffFixed, 12, 0, "-3"},
        {-0.001L, TFloatFormat::ffFixed, 12, 2, "0.00"},  // no "-0.00"
        {1234567.891L, TFloatFormat::ffFixed, 12, 2, "1234567.89"},
        {1234.5678L, TFloatFormat::ffFixed, 6, 4, "1234.5700"},  // only six digits are significant
        {123456.7L, TFloatFormat::ffFixed, 6, 2, "123457.00"},
        {1.5e20L, TFloatFormat::ffFixed, 12, 2, "1.5E20"},
        {-1234567.0L, TFloatFormat::ffFixed, 4, 2, "-1.235E6"},
        {0, TFloatFormat::ffCurrency, 12, 2, "$0.00"},
        {1234567.891L, TFloatFormat::ffCurrency, 12, 2, "$1,234,567.89"},
        {-3.5L, TFloatFormat::ffCurrency, 12, 2, "($3.50)"},
        {999.996L, TFloatFormat::ffCurrency, 12, 2, "$1,000.00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(rtl::FloatToStrF(c.Value, c.Format, c.Precision, c.Decimals, rtl::TFormatSettings{}),
                  c.Expected)
            << static_cast<double>(c.Value);
}

TEST(FloatToStrF, CurrencyPlacesFollowTheSettings) {
    rtl::TFormatSettings settings;
    settings.CurrencyString = "EUR";
    settings.DecimalSeparator = ',';
    settings.ThousandSeparator = '.';
    // The position in the list is the CurrencyFormat value under test, so the order of the texts
    // matters.
    const std::vector<const char*> positives = {"EUR1.234,50", "1.234,50EUR", "EUR 1.234,50", "1.234,50 EUR"};
    for (uint8_t format = 0; format < positives.size(); ++format) {
        settings.CurrencyFormat = format;
        EXPECT_EQ(rtl::FloatToStrF(1234.5L, TFloatFormat::ffCurrency, 15, 2, settings), positives[format]);
    }
    // Here the position is the NegCurrFormat value, 0 to 15. CurrencyFormat still holds 3 from the
    // loop above, so these texts also show that it has no effect on negative amounts.
    const std::vector<const char*> negatives = {"(EUR2,00)", "-EUR2,00",  "EUR-2,00",   "EUR2,00-",
                                                "(2,00EUR)", "-2,00EUR",  "2,00-EUR",   "2,00EUR-",
                                                "-2,00 EUR", "-EUR 2,00", "2,00 EUR-",  "EUR 2,00-",
                                                "EUR -2,00", "2,00- EUR", "(EUR 2,00)", "(2,00 EUR)"};
    for (uint8_t format = 0; format < negatives.size(); ++format) {
        settings.NegCurrFormat = format;
        EXPECT_EQ(rtl::FloatToStrF(-2, TFloatFormat::ffCurrency, 15, 2, settings), negatives[format])
            << int(format);
    }
}

}  // namespace
