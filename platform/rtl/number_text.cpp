/*
 * Converts between text and integers, floating-point numbers and four-decimal fixed-point amounts.
 * Both integer parsers share ParseInteger. The float and currency parsers share SplitFloat, which
 * only separates sign, digits, point position and exponent; the first then hands a rebuilt text to
 * from_chars, while the second works in integers so that no binary rounding enters. A parser that
 * returns false leaves the caller's value untouched. The writers work on an unsigned magnitude and
 * put the sign in front at the end.
 */
#include "platform/rtl/number_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace rtl {

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

int HexValue(char c) {
    if (IsDigit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Shared by the 32- and 64-bit forms: Bits is the width of a hexadecimal value,
// which wraps into the signed type, while decimal values must be in range.
template <typename T>
bool ParseInteger(std::string_view text, T& value) {
    using U = std::make_unsigned_t<T>;
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    bool negative = false;
    // A single sign is taken, and it may stand before a hexadecimal prefix as well.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    std::string_view rest = text.substr(i);
    bool hex = false;
    if (rest.starts_with("0x") || rest.starts_with("0X")) {
        rest.remove_prefix(2);
        hex = true;
    } else if (!rest.empty() && (rest[0] == '$' || rest[0] == 'x' || rest[0] == 'X')) {
        rest.remove_prefix(1);
        hex = true;
    }
    if (rest.empty()) return false;
    U magnitude = 0;
    if (hex) {
        // Two digits per byte, leading zeros included, so the shift below cannot push a
        // significant digit out of U.
        if (rest.size() > sizeof(T) * 2) return false;
        for (char c : rest) {
            int digit = HexValue(c);
            if (digit < 0) return false;
            magnitude = static_cast<U>(magnitude << 4 | static_cast<U>(digit));
        }
        // The bits wrap into T: in 32 bits $FFFFFFFF is -1, and so is -$1.
        value = static_cast<T>(negative ? static_cast<U>(U{0} - magnitude) : magnitude);
        return true;
    }
    // The negative range reaches one further: -2147483648 parses as 32 bits, 2147483648 does not.
    const U limit = negative ? static_cast<U>(std::numeric_limits<T>::max()) + 1u
                             : static_cast<U>(std::numeric_limits<T>::max());
    for (char c : rest) {
        if (!IsDigit(c)) return false;
        U digit = static_cast<U>(c - '0');
        // Tested before multiplying, so magnitude never wraps. In 32 bits, 2147483648 arrives here
        // with magnitude 214748364 and digit 8; (2147483647 - 8) / 10 is 214748363, so it is
        // refused.
        if (magnitude > (limit - digit) / 10) return false;
        magnitude = static_cast<U>(magnitude * 10 + digit);
    }
    // Negated as unsigned, because the lowest value of T has no positive counterpart in T.
    value = static_cast<T>(negative ? static_cast<U>(U{0} - magnitude) : magnitude);
    return true;
}

// A float text split into its parts; the value is sign x 0.digits... scaled by
// the decimal exponent: digits holds every mantissa digit, pointPos how many of
// them stand before the separator.
struct FloatParts {
    bool negative = false;
    std::string digits;
    int64_t pointPos = 0;
    int64_t exponent = 0;
};

// Expects freshly constructed parts, since digits are appended; on false they may be half filled.
// "12.5e3" gives digits 125, pointPos 2 and exponent 3, which stands for 0.125 times 10 to the
// 5th.
bool SplitFloat(std::string_view text, char separator, FloatParts& parts) {
    std::size_t i = 0, n = text.size();
    while (i < n && text[i] == ' ') ++i;
    while (n > i && text[n - 1] == ' ') --n;
    if (i < n && (text[i] == '+' || text[i] == '-')) parts.negative = text[i++] == '-';
    for (; i < n && IsDigit(text[i]); ++i) parts.digits += text[i];
    parts.pointPos = static_cast<int64_t>(parts.digits.size());
    if (i < n && text[i] == separator)
        for (++i; i < n && IsDigit(text[i]); ++i) parts.digits += text[i];
    // "5." and ".5" pass, a separator alone does not.
    if (parts.digits.empty()) return false;
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        bool negativeExponent = false;
        if (i < n && (text[i] == '+' || text[i] == '-')) negativeExponent = text[i++] == '-';
        if (i == n) return false;
        // Once the exponent reaches 100000, further digits are read but not added, so a long run
        // of them cannot overflow it.
        for (; i < n && IsDigit(text[i]); ++i)
            if (parts.exponent < 100'000) parts.exponent = parts.exponent * 10 + (text[i] - '0');
        if (negativeExponent) parts.exponent = -parts.exponent;
    }
    return i == n;
}

}  // namespace

bool TryStrToInt(std::string_view text, int32_t& value) {
    return ParseInteger(text, value);
}

bool TryStrToInt64(std::string_view text, int64_t& value) {
    return ParseInteger(text, value);
}

bool TryStrToFloat(std::string_view text, long double& value, char decimalSeparator) {
    FloatParts parts;
    if (!SplitFloat(text, decimalSeparator, parts)) return false;
    // Rebuilt in the one form from_chars reads, independent of the C locale.
    std::string plain = "0." + parts.digits + "e" + std::to_string(parts.exponent + parts.pointPos);
    long double magnitude = 0;
    auto [end, error] = std::from_chars(plain.data(), plain.data() + plain.size(), magnitude);
    // A number outside the range of long double also ends here.
    if (error != std::errc() || end != plain.data() + plain.size()) return false;
    value = parts.negative ? -magnitude : magnitude;
    return true;
}

bool TryStrToCurr(std::string_view text, Currency& value, char decimalSeparator) {
    FloatParts parts;
    if (!SplitFloat(text, decimalSeparator, parts)) return false;
    // Leading zeros must not count as raw digits, and a text of zeros alone is settled here
    // whatever its exponent.
    std::size_t first = parts.digits.find_first_not_of('0');
    if (first == std::string::npos) {
        value = Currency{};
        return true;
    }
    // Digits in units of 0.0001: kept digits form the raw value, the rest decide the rounding.
    int64_t rawDigits = parts.pointPos + parts.exponent + 4 - static_cast<int64_t>(first);
    // "12.5" has pointPos 2 and first 0, so rawDigits is 6 and the loop pads 125 to the raw value
    // 125000.
    std::string_view significant = std::string_view(parts.digits).substr(first);
    // The largest raw value has 19 digits. This also bounds the loop and keeps raw well inside 128
    // bits.
    if (rawDigits > 19) return false;
    unsigned __int128 raw = 0;
    for (int64_t k = 0; k < rawDigits; ++k)
        raw = raw * 10 + (k < static_cast<int64_t>(significant.size()) ? significant[k] - '0' : 0);
    // Ties go to the even raw value: 2.00005 keeps 20000 and drops a lone 5, so it stays; 2.00015
    // goes from 20001 up to 20002. With rawDigits 0, 0.00006 still rounds up to 1.
    if (rawDigits >= 0 && rawDigits < static_cast<int64_t>(significant.size())) {
        std::string_view dropped = significant.substr(rawDigits);
        bool aboveHalf = dropped[0] > '5' ||
                         (dropped[0] == '5' && dropped.find_first_not_of('0', 1) != std::string_view::npos);
        bool half = dropped[0] == '5' && !aboveHalf;
        if (aboveHalf || (half && raw % 2 == 1)) ++raw;
    } else if (rawDigits < 0) {
        raw = 0;  // below half a unit of the fourth decimal
    }
    const unsigned __int128 limit =
        static_cast<unsigned __int128>(std::numeric_limits<int64_t>::max()) + (parts.negative ? 1 : 0);
    // Checked after rounding, which may have carried raw past the limit.
    if (raw > limit) return false;
    value = Currency::FromRaw(parts.negative ? static_cast<int64_t>(0 - static_cast<uint64_t>(raw))
                                             : static_cast<int64_t>(raw));
    return true;
}

std::string FloatToStrGeneral(long double value, char decimalSeparator) {
    if (std::isnan(value)) return "NAN";
    if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
    if (value == 0) return "0";
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.14Le", value);
    // buffer: [-]d.dddddddddddddde[+-]x
    std::string text(buffer);
    std::size_t e = text.find('e');
    int exponent = std::stoi(text.substr(e + 1));
    bool negative = text[0] == '-';
    std::string digits;
    // Only digits are copied, so the decimal point printf takes from the C locale does not matter.
    for (std::size_t i = negative ? 1 : 0; i < e; ++i)
        if (IsDigit(text[i])) digits += text[i];
    digits.erase(digits.find_last_not_of('0') + 1);

    std::string result = negative ? "-" : "";
    if (exponent >= -5 && exponent < 15) {
        if (exponent < 0) {
            result += "0";
            result += decimalSeparator;
            // 0.00123 has exponent -3 and digits 123, so two zeros follow the separator.
            result += std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
        } else {
            std::size_t intDigits = static_cast<std::size_t>(exponent) + 1;
            // Puts back integer zeros trimmed above: 1200 arrives as 12 with exponent 3.
            if (digits.size() < intDigits) digits.append(intDigits - digits.size(), '0');
            result += digits.substr(0, intDigits);
            if (digits.size() > intDigits) result += decimalSeparator + digits.substr(intDigits);
        }
        return result;
    }
    result += digits[0];
    if (digits.size() > 1) result += decimalSeparator + digits.substr(1);
    return result + "E" + std::to_string(exponent);
}

namespace {

// Negating as unsigned gives the lowest raw value its true magnitude, which int64_t cannot hold.
uint64_t Magnitude(Currency value) {
    return value.raw < 0 ? 0 - static_cast<uint64_t>(value.raw) : static_cast<uint64_t>(value.raw);
}

std::string JoinCurrency(bool negative, uint64_t units, const std::string& fraction, char separator) {
    std::string result = (negative ? "-" : "") + std::to_string(units);
    if (!fraction.empty()) result += separator + fraction;
    return result;
}

}  // namespace

std::string CurrToStrGeneral(Currency value, char decimalSeparator) {
    uint64_t magnitude = Magnitude(value);
    // Adding 10000 keeps the leading zeros: 50 becomes 10050, then 0050, and trimming leaves 005.
    // A fraction of zeros is trimmed to nothing, and JoinCurrency then omits the separator.
    std::string fraction = std::to_string(magnitude % 10000 + 10000).substr(1);
    fraction.erase(fraction.find_last_not_of('0') + 1);
    return JoinCurrency(value.raw < 0, magnitude / 10000, fraction, decimalSeparator);
}

std::string CurrToStrFixed(Currency value, int decimals, char decimalSeparator) {
    uint64_t magnitude = Magnitude(value);
    if (decimals < 4) {
        uint64_t unit = 1;
        for (int i = std::max(decimals, 0); i < 4; ++i) unit *= 10;
        // For 1.2350 with 2 decimals, unit is 100 and 12350 becomes 12400, written as 1.24.
        // Working on the magnitude makes halves round away from zero for both signs.
        magnitude = (magnitude + unit / 2) / unit * unit;
    }
    std::string fraction = std::to_string(magnitude % 10000 + 10000).substr(1);
    // Cuts the digits already rounded away, or pads with zeros beyond four decimals.
    fraction.resize(static_cast<std::size_t>(std::max(decimals, 0)), '0');
    // An amount rounded to zero loses its sign: -0.004 with 2 decimals is 0.00.
    return JoinCurrency(value.raw < 0 && magnitude != 0, magnitude / 10000, fraction, decimalSeparator);
}

}  // namespace rtl
