#pragma once
// Whole units between instants, the calendar questions of scheduled events
// and EXTRACT, and the split of a millisecond count into its components.
#include <cstdint>

#include "platform/rtl/date_time.h"

namespace zeltra {

using rtl::TDateTime;

// Whole units from Earlier to Later, truncated toward zero; negative when Later
// is before Earlier. Computed in 64 bits, so spans of any length are exact.
int64_t SecondsBetween(TDateTime Earlier, TDateTime Later);
int64_t HoursBetween(TDateTime Earlier, TDateTime Later);
int64_t DaysBetween(TDateTime Earlier, TDateTime Later);
int64_t WeeksBetween(TDateTime Earlier, TDateTime Later);

// The codes monthly scheduled events store in place of a day of the month.
inline constexpr uint8_t kFirstWeekday = 32;
inline constexpr uint8_t kSecondWeekday = 33;
inline constexpr uint8_t kThirdWeekday = 34;
inline constexpr uint8_t kFourthWeekday = 35;
inline constexpr uint8_t kLastWeekday = 36;

// Whether Date is the Which-th (or last) DayOfWeek (1 = Sunday) of its month.
bool IsNthWeekdayOfMonth(uint8_t Which, uint8_t DayOfWeek, TDateTime Date);
// 1 = Monday ... 7 = Sunday.
int32_t ISODayOfWeek(TDateTime Date);
int64_t DayOfYear(TDateTime Date);
// The Monday of the week that holds 4 January of Year.
TDateTime ISOYearStart(int32_t Year);
int32_t ISOWeekNumber(TDateTime Date);

// Components of a millisecond count with 365-day years; each division truncates
// toward zero, so every component of a negative count is 0 or negative.
int64_t YearsFromMSecs(int64_t MSecs);
int64_t DaysFromMSecs(int64_t MSecs);
int64_t HoursFromMSecs(int64_t MSecs);
int64_t MinutesFromMSecs(int64_t MSecs);
int64_t SecondsFromMSecs(int64_t MSecs);
int32_t MSecsFromMSecs(int64_t MSecs);

}  // namespace zeltra
