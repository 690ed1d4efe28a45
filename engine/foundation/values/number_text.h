#pragma once
// The engine's integer and float texts. Conversions that the engine reads back
// itself go through the canonical literal texts instead; these use the decimal
// separator of the settings given (the process settings unless stated).
#include <cstdint>

#include "platform/rtl/currency.h"
#include "platform/rtl/format_settings.h"
#include "platform/rtl/short_string.h"

namespace zeltra {

using rtl::ShortString;

ShortString IntegerToText(int64_t Value);
// EConvertError "'%s' is not a valid integer value" for text that is not an integer of the range.
int32_t TextToInteger(const ShortString& Text);
int64_t TextToLargeInt(const ShortString& Text);
// Every Separator in Text stands for the decimal separator of the settings;
// EConvertError "'%s' is not a valid floating point value" with the text as read.
long double ParseFloatSep(const ShortString& Text, char Separator,
                          const rtl::TFormatSettings& Settings = rtl::DefaultFormatSettings());
// The same, rounded to four decimals.
rtl::Currency ParseCurrencySep(const ShortString& Text, char Separator,
                               const rtl::TFormatSettings& Settings = rtl::DefaultFormatSettings());
// At most 15 significant digits, fixed or scientific notation.
ShortString FloatToText(long double Value,
                        const rtl::TFormatSettings& Settings = rtl::DefaultFormatSettings());

}  // namespace zeltra
