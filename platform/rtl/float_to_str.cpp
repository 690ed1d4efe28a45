/*
 * Writes a floating-point number with a set count of decimals, plain or as a currency amount.
 * FloatToStrF holds its arguments to their limits and counts the integer digits of the unsigned
 * value: too many for the precision sends it to Scientific, otherwise Amount builds the digits
 * through FormatFloat. The sign is decided last, from the finished text, and goes in either as a
 * plain minus or through PlaceCurrency. The helpers that take a number expect it finite and not
 * negative, which FloatToStrF ensures first.
 */
#include "platform/rtl/float_to_str.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string_view>

#include "platform/rtl/float_format.h"
#include "platform/rtl/number_text.h"

namespace rtl {

namespace {

constexpr int kMostSignificantDigits = 15;
constexpr int kMostDecimals = 18;

// The digits before the decimal point once the magnitude is rounded to the
// precision (0 for magnitudes below 1).
int IntegerDigits(long double magnitude, int precision) {
    if (magnitude == 0) return 0;
    char buffer[64];
    // The digits are counted after rounding, so a carry is included: 999.6 at precision 3 prints
    // as 1.00e+03 and gives 4 digits, which FloatToStrF then writes in scientific form.
    std::snprintf(buffer, sizeof buffer, "%.*Le", precision - 1, magnitude);
    const std::string_view text(buffer);
    return std::max(0, std::stoi(std::string(text.substr(text.find('e') + 1))) + 1);
}

// "1.5E20": the mantissa without trailing zeros, the exponent without "+".
std::string Scientific(long double magnitude, int precision, char decimalSeparator) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*Le", precision - 1, magnitude);
    std::string text(buffer);
    const std::size_t e = text.find('e');
    std::string mantissa = text.substr(0, e);
    if (mantissa.find('.') != std::string::npos) {
        // 1.50000 becomes 1.5, while 1.00000 shrinks to "1." and then loses the point too. Both
        // steps look for a point, so the caller's separator goes in only afterwards.
        mantissa.erase(mantissa.find_last_not_of('0') + 1);
        if (mantissa.back() == '.') mantissa.pop_back();
    }
    std::replace(mantissa.begin(), mantissa.end(), '.', decimalSeparator);
    return mantissa + "E" + std::to_string(std::stoi(text.substr(e + 1)));
}

// The unsigned amount with `decimals` decimals, of which only those the
// precision leaves are significant; the rest are written as zeros.
std::string Amount(long double magnitude, int integerDigits, int precision, int decimals, bool grouped,
                   const TFormatSettings& settings) {
    // For 123.456 with precision 5 and 4 decimals, the 3 integer digits leave 2 significant
    // decimals: the mask 0.00 gives 123.46, and two zeros are appended for 123.4600.
    const int significant = std::clamp(precision - integerDigits, 0, decimals);
    std::string mask = grouped ? "#,##0" : "0";
    if (significant > 0) mask += "." + std::string(static_cast<std::size_t>(significant), '0');
    std::string text = FormatFloat(mask, magnitude, settings);
    if (decimals > significant) {
        // A mask without decimals writes no separator, so it must be added before the zeros.
        if (significant == 0) text += settings.DecimalSeparator;
        text.append(static_cast<std::size_t>(decimals - significant), '0');
    }
    return text;
}

bool IsZeroText(std::string_view text) {
    return text.find_first_of("123456789") == std::string_view::npos;
}

// Where the currency string and the sign go, numbered as the settings number them.
std::string PlaceCurrency(const std::string& amount, bool negative, const TFormatSettings& settings) {
    const std::string& c = settings.CurrencyString;
    if (!negative) {
        switch (settings.CurrencyFormat) {
            case 1:
                return amount + c;
            case 2:
                return c + " " + amount;
            case 3:
                return amount + " " + c;
            default:
                return c + amount;
        }
    }
    const std::array<std::string, 16> negatives = {"(" + c + amount + ")",
                                                   "-" + c + amount,
                                                   c + "-" + amount,
                                                   c + amount + "-",
                                                   "(" + amount + c + ")",
                                                   "-" + amount + c,
                                                   amount + "-" + c,
                                                   amount + c + "-",
                                                   "-" + amount + " " + c,
                                                   "-" + c + " " + amount,
                                                   amount + " " + c + "-",
                                                   c + " " + amount + "-",
                                                   c + " -" + amount,
                                                   amount + "- " + c,
                                                   "(" + c + " " + amount + ")",
                                                   "(" + amount + " " + c + ")"};
    // Numbers above 15 use the last pattern, while an unlisted CurrencyFormat falls back to the
    // pattern for 0.
    return negatives[std::min<std::size_t>(settings.NegCurrFormat, negatives.size() - 1)];
}

}  // namespace

std::string FloatToStrF(long double value, TFloatFormat format, int precision, int decimals,
                        const TFormatSettings& settings) {
    // Infinity and NaN print without an exponent, which IntegerDigits has to parse, so they leave
    // first.
    if (!std::isfinite(value)) return FloatToStrGeneral(value, settings.DecimalSeparator);
    precision = std::clamp(precision, 1, kMostSignificantDigits);
    decimals = std::clamp(decimals, 0, kMostDecimals);
    const long double magnitude = std::fabs(value);
    const int integerDigits = IntegerDigits(magnitude, precision);
    // This branch serves both formats, so a currency amount too long for the precision carries no
    // currency string.
    if (integerDigits > precision) {
        const std::string text = Scientific(magnitude, precision, settings.DecimalSeparator);
        return value < 0 ? "-" + text : text;
    }
    const bool currency = format == TFloatFormat::ffCurrency;
    const std::string amount = Amount(magnitude, integerDigits, precision, decimals, currency, settings);
    // The sign follows the rounded text: -0.004 with 2 decimals gives 0.00 and stays unsigned. The
    // test comes before the currency string is added, since that string may hold digits of its
    // own.
    const bool negative = value < 0 && !IsZeroText(amount);
    if (currency) return PlaceCurrency(amount, negative, settings);
    return negative ? "-" + amount : amount;
}

}  // namespace rtl
