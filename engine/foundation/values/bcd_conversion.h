#pragma once
// Conversions between fixed point and the 34-byte BCD form in which BCD
// fields are stored, and the decoding of the old table format's decimals.
#include <cstdint>

#include "platform/rtl/bcd.h"
#include "platform/rtl/currency.h"

namespace zeltra {

using rtl::Currency;
using rtl::TBcd;

// Precision 32, scale Decimals, decimals beyond the scale dropped. EConvertError
// when the integer digits and the scale together need more than 32 digits.
void CurrencyToBcd(uint8_t Decimals, TBcd& Bcd, Currency Value);
// Digits past the fourth decimal round the magnitude by the fifth. EConvertError
// for a malformed value, EOverflow for one beyond the fixed-point range.
Currency BcdToCurrency(const TBcd& Bcd);
// The same on the 34 bytes of a stored BCD value, where a record or value buffer holds them.
Currency StoredBcdToCurrency(const uint8_t* Value);
void CurrencyToStoredBcd(uint8_t Decimals, uint8_t* Value, Currency Amount);
// A 64-bit integer whose last decimal digit is the number of decimals and whose
// other digits are the value's: 123452 is 123.45. EConvertError when the value
// is beyond the fixed-point range.
Currency LegacyDecimalToCurrency(int64_t Value);

}  // namespace zeltra
