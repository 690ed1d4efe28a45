#pragma once
// Numbers written with a fixed count of decimals, plain or as a currency
// amount, as the number edits show them. The precision is the most
// significant digits written; a value with more integer digits than that is
// written in scientific notation instead ("1.5E20").
#include <string>

#include "platform/rtl/format_settings.h"

namespace rtl {

enum class TFloatFormat {
    ffFixed,     // "-1234.50"
    ffCurrency,  // thousands grouped, the currency string placed by the settings' currency formats
};

// Precision 1 to 15 and decimals 0 to 18 (values outside are held at the
// limits). Rounded half away from zero; a value that rounds to zero has no sign.
std::string FloatToStrF(long double value, TFloatFormat format, int precision, int decimals,
                        const TFormatSettings& settings = DefaultFormatSettings());

}  // namespace rtl
