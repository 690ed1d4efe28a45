#pragma once
// Conversions between fixed point and the 34-byte BCD form in which BCD
// values are stored, by the engine's records and the dataset's fields alike.
#include <cstdint>

#include "platform/rtl/bcd.h"
#include "platform/rtl/currency.h"

namespace rtl {

// Precision 32, scale Decimals, decimals beyond the scale dropped. EConvertError
// when the integer digits and the scale together need more than 32 digits.
void CurrencyToBcd(uint8_t Decimals, TBcd& Bcd, Currency Value);
// Digits past the fourth decimal round the magnitude by the fifth. EConvertError
// for a malformed value, EOverflow for one beyond the fixed-point range.
Currency BcdToCurrency(const TBcd& Bcd);
// The same on the 34 bytes of a stored BCD value, where a record or value buffer holds them.
Currency StoredBcdToCurrency(const uint8_t* Value);
void CurrencyToStoredBcd(uint8_t Decimals, uint8_t* Value, Currency Amount);

}  // namespace rtl
