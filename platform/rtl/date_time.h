#pragma once
// The run-time's calendar core. A TDateTime counts days from 30 December 1899
// with the time of day as the fraction; below 0 the whole part counts days
// backwards while the fraction still runs forward from that day's midnight
// (-1.25 is 29 December 1899 06:00). Every decomposition goes through the
// timestamp record, so a value a hair below midnight reads as the next day,
// exactly as the stored forms round it.
#include <cstdint>

namespace rtl {

using TDateTime = double;

inline constexpr int32_t kMSecsPerDay = 86'400'000;
// Day number of 30 December 1899 when 1 January 0001 is day 1.
inline constexpr int32_t kDateDelta = 693'594;

// Milliseconds since midnight and the day number (1 January 0001 is day 1).
struct TTimeStamp {
    int32_t Time = 0;
    int32_t Date = 0;
    friend bool operator==(const TTimeStamp&, const TTimeStamp&) = default;
};

struct TDateParts {
    int32_t Year = 0;
    int32_t Month = 0;
    int32_t Day = 0;
};

struct TTimeParts {
    int32_t Hour = 0;
    int32_t Minute = 0;
    int32_t Second = 0;
    int32_t MSec = 0;
};

bool IsLeapYear(int32_t year);
// 0 for a month outside 1..12.
int32_t DaysInMonth(int32_t year, int32_t month);

// False for a year outside 1..9999 or a month or day outside its range.
bool TryEncodeDate(int32_t year, int32_t month, int32_t day, TDateTime& result);
// EConvertError for an invalid date.
TDateTime EncodeDate(int32_t year, int32_t month, int32_t day);
// False for an hour above 23, a minute or second above 59, a millisecond above 999 or any negative part.
bool TryEncodeTime(int32_t hour, int32_t minute, int32_t second, int32_t msec, TDateTime& result);
TDateTime EncodeTime(int32_t hour, int32_t minute, int32_t second, int32_t msec);
// The given day at the given time of day, also for days before 30 December 1899.
TDateTime CombineDateTime(TDateTime date, TDateTime timeOfDay);

TDateParts DecodeDate(TDateTime value);
TTimeParts DecodeTime(TDateTime value);
// 1 = Sunday ... 7 = Saturday.
int32_t DayOfWeek(TDateTime value);
// The value's day at midnight.
TDateTime DateOf(TDateTime value);

// The value rounded to whole milliseconds. EConvertError when the value is not
// finite or its day number does not fit 32 bits.
TTimeStamp DateTimeToTimeStamp(TDateTime value);
// EConvertError "'%d.%d' is not a valid timestamp" for a negative time or a day number below 1.
TDateTime TimeStampToDateTime(const TTimeStamp& stamp);
// The stored form of timestamp fields: Date x 86,400,000 + Time.
double TimeStampToMSecs(const TTimeStamp& stamp);
// Splits a millisecond total (rounded to whole milliseconds); EConvertError when the day number does not fit.
TTimeStamp MSecsToTimeStamp(double msecs);

}  // namespace rtl
