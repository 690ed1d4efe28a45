#pragma once
// The run-time's number texts. Parsing is strict: nothing may follow the
// number, and no thousands separators are read. The decimal separator is
// always given by the caller, so no conversion depends on process state.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/rtl/currency.h"

namespace rtl {

// Leading blanks, one optional sign, then decimal digits or a hexadecimal
// number after "$", "x", "X", "0x" or "0X" (at most 8 digits, taken as 32 bits,
// so "$FFFFFFFF" is -1). Decimal values must fit 32 bits.
bool TryStrToInt(std::string_view text, int32_t& value);
// The same syntax with 16 hexadecimal digits and the 64-bit range.
bool TryStrToInt64(std::string_view text, int64_t& value);

// Leading and trailing blanks, a sign, digits with an optional separator and
// fraction (at least one digit in all), an optional exponent.
bool TryStrToFloat(std::string_view text, long double& value, char decimalSeparator);
// The float syntax, read exactly and rounded to four decimals, ties to even;
// false when the value is outside the fixed-point range.
bool TryStrToCurr(std::string_view text, Currency& value, char decimalSeparator);

// The general form with at most 15 significant digits and no trailing zeros:
// fixed notation for at most 15 integer digits and a magnitude of at least
// 0.00001 (or 0), otherwise scientific as 1.5E20 or 1E-6.
std::string FloatToStrGeneral(long double value, char decimalSeparator);
// The fixed-point value with up to four decimals and no trailing zeros.
std::string CurrToStrGeneral(Currency value, char decimalSeparator);
// Fixed notation with exactly `decimals` decimals (rounded half away from zero
// when fewer than four), no thousands separators.
std::string CurrToStrFixed(Currency value, int decimals, char decimalSeparator);

}  // namespace rtl
