#pragma once
// The canonical texts in which the engine writes the values it reads back
// itself (SQL and filter literals, default, minimum and maximum texts, the
// string forms of conversions). They never depend on the user's regional
// settings: dates yyyy-mm-dd, 24-hour times, "." as the decimal point.
#include <cstdint>
#include <string_view>

#include "platform/rtl/currency.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/format_settings.h"
#include "platform/rtl/short_string.h"

namespace zeltra {

using rtl::Currency;
using rtl::ShortString;
using rtl::TDateTime;

// Raises EConvertError with Format's "%s" replaced by Text.
[[noreturn]] void RaiseConvertError(std::string_view Format, std::string_view Text);

// Mode 1 writes 24-hour times; any other mode 12-hour times with " AM" or " PM".
inline constexpr uint8_t kTime24Hour = 1;

ShortString DateToSQLText(TDateTime Date);
ShortString TimeToSQLText(uint8_t Mode, TDateTime Time);
ShortString TimestampToSQLText(uint8_t Mode, TDateTime Value);
ShortString BooleanToSQLText(bool Value);

// The readers raise EConvertError with the whole text in the message.
TDateTime SQLTextToDate(const ShortString& Text);
TDateTime SQLTextToTime(const ShortString& Text);  // a time of day on day 0
TDateTime SQLTextToTimestamp(const ShortString& Text);
bool SQLTextToBoolean(const ShortString& Text);

// The settings' decimal separator is accepted besides "." when reading.
ShortString FloatToSQLText(long double Value);
long double SQLTextToFloat(const ShortString& Text,
                           const rtl::TFormatSettings& Settings = rtl::DefaultFormatSettings());
ShortString CurrencyToSQLText(Currency Value);
Currency SQLTextToCurrency(const ShortString& Text,
                           const rtl::TFormatSettings& Settings = rtl::DefaultFormatSettings());

}  // namespace zeltra
