#pragma once
// The run-time's writing of dates and times with a caller's pattern. Names,
// separators, designators and the nested short and long formats come from the
// settings given.
#include <string>
#include <string_view>

#include "platform/rtl/date_time.h"
#include "platform/rtl/format_settings.h"

namespace rtl {

// Pattern letters in either case: d dd ddd dddd ddddd dddddd, m mm mmm mmmm
// (m and mm are minutes right after an h), n nn, yy yyyy, h hh (1..12 when an
// am/pm, a/p or ampm follows), s ss, z zzz, am/pm, a/p, ampm, c, t, tt, "/" and
// ":" (the settings' separators), quoted text; anything else is copied.
std::string FormatDateTime(std::string_view pattern, TDateTime value, const TFormatSettings& settings);

}  // namespace rtl
