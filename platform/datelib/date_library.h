#pragma once
// The date arithmetic of the calendar, the accruals and the reports. Every
// operation works on the calendar day of a run-time date-time value and keeps
// its time of day. Shifting by months never leaves the target month: a day
// that month lacks becomes its last day (31 January plus one month is the
// last day of February). Whole months are counted by the same shift, so
// MonthDiff(A, AddMonths(A, N)) is N for every N. A result outside the years
// 1 to 9999 raises EConvertError.
#include <cstdint>
#include <string>

#include "platform/rtl/date_time.h"
#include "platform/rtl/format_settings.h"

namespace datelib {

using rtl::TDateTime;

uint16_t Day(TDateTime date);
uint16_t Month(TDateTime date);
uint16_t Year(TDateTime date);
// The number of days of the date's month.
uint8_t DaysInMonth(TDateTime date);

// The date shifted by N months or N years; N may be negative.
TDateTime AddMonths(TDateTime date, int32_t n);
TDateTime AddYears(TDateTime date, int32_t n);

// The whole months from A to B: the largest N with AddMonths(A, N) not after B
// when B is not before A; otherwise minus the largest N with AddMonths(A, -N)
// not before B.
int32_t MonthDiff(TDateTime a, TDateTime b);

// The valid date nearest to the parts: a month outside 1 to 12 moves into the
// years before or after (month 0 is December of the year before), a day beyond
// the month's end becomes its last day and a day below 1 the first.
TDateTime NearestValidDate(int32_t year, int32_t month, int32_t day);

// The short date format of the settings in the form the program searches:
// lower case, every day part "dd", every month part "mm", every year part
// "yyyy", and the settings' date separator in place of "/".
std::string DateFormat(const rtl::TFormatSettings& settings = rtl::DefaultFormatSettings());

}  // namespace datelib
