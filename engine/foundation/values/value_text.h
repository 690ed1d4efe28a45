#pragma once
// Text of the import and export in formats the caller chooses, to and from
// the stored form of field values, and canonical literal text to the stored
// form for the expression verifier. The conversions work in place on a buffer
// of at least 256 bytes: zero-terminated text on one side, the stored form on
// the other. They never raise: a text that does not parse stores the value
// 0.0 (or 0) and gives False.
#include <cstdint>
#include <span>

#include "engine/foundation/values/number_text.h"
#include "platform/rtl/currency.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/format_settings.h"
#include "platform/rtl/short_string.h"

namespace zeltra {

using rtl::Currency;
using rtl::ShortString;
using rtl::TDateTime;

// The fewest bytes a buffer of these conversions holds.
inline constexpr std::size_t kValueTextBufferSize = 256;

bool TextToDateTimeData(std::span<uint8_t> Buffer, uint8_t FieldType);
bool TextToDateTimeDataFmt(std::span<uint8_t> Buffer, uint8_t FieldType, const ShortString& DateFormat,
                           const ShortString& TimeFormat,
                           const rtl::TFormatSettings& Settings = rtl::DefaultFormatSettings());
bool DateTimeDataToTextFmt(std::span<uint8_t> Buffer, uint8_t FieldType, const ShortString& DateFormat,
                           const ShortString& TimeFormat,
                           const rtl::TFormatSettings& Settings = rtl::DefaultFormatSettings());
bool TextToNumberDataFmt(std::span<uint8_t> Buffer, uint8_t FieldType, uint8_t Scale, char Separator,
                         const rtl::TFormatSettings& Settings = rtl::DefaultFormatSettings());
bool NumberDataToTextFmt(std::span<uint8_t> Buffer, uint8_t FieldType, char Separator,
                         const rtl::TFormatSettings& Settings = rtl::DefaultFormatSettings());

// Readers with a caller's format: the letters name the fields, the first
// other character is the separator. EConvertError on failure.
TDateTime ParseDateFmt(const ShortString& Text, const ShortString& DateFormat,
                       const rtl::TFormatSettings& Settings = rtl::DefaultFormatSettings());
TDateTime ParseTimeFmt(const ShortString& Text, const ShortString& TimeFormat);
TDateTime ParseTimestampFmt(const ShortString& Text, const ShortString& DateFormat,
                            const ShortString& TimeFormat,
                            const rtl::TFormatSettings& Settings = rtl::DefaultFormatSettings());

ShortString FloatToTextSep(char Separator, double Value,
                           const rtl::TFormatSettings& Settings = rtl::DefaultFormatSettings());
ShortString CurrencyToTextSep(char Separator, Currency Value,
                              const rtl::TFormatSettings& Settings = rtl::DefaultFormatSettings());

// The year of today's date on the installed clock.
int32_t CurrentYear();

}  // namespace zeltra
