#pragma once
// Conversions between fixed point and the 34-byte BCD form in which BCD
// fields are stored (the run-time's, shared with the dataset's fields), and
// the decoding of the old table format's decimals.
#include <cstdint>

#include "platform/rtl/bcd_conversion.h"

namespace zeltra {

using rtl::BcdToCurrency;
using rtl::Currency;
using rtl::CurrencyToBcd;
using rtl::CurrencyToStoredBcd;
using rtl::StoredBcdToCurrency;
using rtl::TBcd;

// A 64-bit integer whose last decimal digit is the number of decimals and whose
// other digits are the value's: 123452 is 123.45. EConvertError when the value
// is beyond the fixed-point range.
Currency LegacyDecimalToCurrency(int64_t Value);

}  // namespace zeltra
