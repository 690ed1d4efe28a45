#pragma once
// The run-time's reading of dates and times in a locale's own formats: the
// order of day, month and year comes from the short date format, the
// separators and the AM/PM designators from the settings.
#include <cstdint>
#include <string_view>

#include "platform/rtl/date_time.h"
#include "platform/rtl/format_settings.h"

namespace rtl {

// A year given with at most two digits placed by the settings' century window
// relative to the current year of the installed clock.
int32_t ExpandTwoDigitYear(int32_t year, const TFormatSettings& settings);

// Day, month and year (or day and month of the current year) joined by the
// date separator, in the order of the short date format.
bool TryStrToDate(std::string_view text, TDateTime& value, const TFormatSettings& settings);
// Hour and minute, optionally seconds and ".zzz" milliseconds, joined by the
// time separator, with an optional AM or PM designator.
bool TryStrToTime(std::string_view text, TDateTime& value, const TFormatSettings& settings);
// A date, optionally followed by blanks and a time.
bool TryStrToDateTime(std::string_view text, TDateTime& value, const TFormatSettings& settings);

}  // namespace rtl
