/*
 * Converts between TDateTime values and calendar fields by way of a day number and a count of
 * milliseconds. Encoding adds up the days before the year and month and subtracts kDateDelta.
 * Decoding first rounds to whole milliseconds in DateTimeToTimeStamp, so the date, time and
 * weekday of one value agree even just before midnight.
 */
#include "platform/rtl/date_time.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "platform/rtl/exceptions.h"
#include "platform/rtl/rounding.h"

namespace rtl {

namespace {

// 400 years hold 97 leap days, 100 years 24 and 4 years one, counted in blocks that start at year
// 1.
constexpr int32_t kDaysPer400Years = 146'097;
constexpr int32_t kDaysPer100Years = 36'524;
constexpr int32_t kDaysPer4Years = 1'461;

// Day number of 1 January of a year, less one.
int64_t DaysBeforeYear(int64_t year) {
    // Works on the full years already past: one leap day for each fourth year, less the centuries,
    // plus each 400th year. Year 1 gives 0.
    int64_t y = year - 1;
    return y * 365 + y / 4 - y / 100 + y / 400;
}

bool FitsInt32(int64_t v) {
    return v >= INT32_MIN && v <= INT32_MAX;
}

[[noreturn]] void RaiseOutOfRange(double value) {
    throw EConvertError(std::to_string(value) + " is not a valid date and time value");
}

}  // namespace

bool IsLeapYear(int32_t year) {
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

int32_t DaysInMonth(int32_t year, int32_t month) {
    static constexpr int32_t kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 0;
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

bool TryEncodeDate(int32_t year, int32_t month, int32_t day, TDateTime& result) {
    // A month outside 1..12 has 0 days, so this also rejects it before the loop below.
    if (year < 1 || year > 9999 || day < 1 || day > DaysInMonth(year, month)) return false;
    int64_t n = DaysBeforeYear(year);
    for (int32_t m = 1; m < month; ++m) n += DaysInMonth(year, m);
    // 1 January 1900 is day 693,596 and gives 2.0.
    result = static_cast<double>(n + day - kDateDelta);
    return true;
}

TDateTime EncodeDate(int32_t year, int32_t month, int32_t day) {
    TDateTime result;
    if (!TryEncodeDate(year, month, day, result)) throw EConvertError("Invalid argument to date encode");
    return result;
}

bool TryEncodeTime(int32_t hour, int32_t minute, int32_t second, int32_t msec, TDateTime& result) {
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || msec < 0 ||
        msec > 999)
        return false;
    // The largest total, 86,399,999, fits 32 bits. 18:00 gives 0.75.
    result = ((hour * 3600 + minute * 60 + second) * 1000 + msec) / static_cast<double>(kMSecsPerDay);
    return true;
}

TDateTime EncodeTime(int32_t hour, int32_t minute, int32_t second, int32_t msec) {
    TDateTime result;
    if (!TryEncodeTime(hour, minute, second, msec, result))
        throw EConvertError("Invalid argument to time encode");
    return result;
}

TDateTime CombineDateTime(TDateTime date, TDateTime timeOfDay) {
    // Below zero the time has to be subtracted, as the fraction runs forward from midnight: day -1
    // at 06:00 is -1.25.
    return date < 0 ? date - std::fabs(timeOfDay) : date + std::fabs(timeOfDay);
}

TTimeStamp DateTimeToTimeStamp(TDateTime value) {
    long double product = static_cast<long double>(value) * kMSecsPerDay;
    // Both checks come before the rounding, so the conversion to 64 bits cannot overflow.
    if (!std::isfinite(value) || !FitsInt64(product)) RaiseOutOfRange(value);
    int64_t ms = RoundToInt64(product);
    // Days and time are split from the magnitude, since the fraction counts forward on either side
    // of zero. -1.25 gives 108,000,000 ms: one day back, to 693,593, and 21,600,000 ms, 06:00.
    int64_t m = ms < 0 ? -ms : ms;
    int64_t days = m / kMSecsPerDay;
    int64_t date = ms < 0 ? kDateDelta - days : kDateDelta + days;
    if (!FitsInt32(date)) RaiseOutOfRange(value);
    return TTimeStamp{static_cast<int32_t>(m % kMSecsPerDay), static_cast<int32_t>(date)};
}

TDateTime TimeStampToDateTime(const TTimeStamp& stamp) {
    if (stamp.Time < 0 || stamp.Date <= 0)
        throw EConvertError("'" + std::to_string(stamp.Time) + "." + std::to_string(stamp.Date) +
                            "' is not a valid timestamp");
    int64_t ms = static_cast<int64_t>(stamp.Date - kDateDelta) * kMSecsPerDay;
    // The time moves away from zero, the reverse of the split in DateTimeToTimeStamp.
    ms = ms < 0 ? ms - stamp.Time : ms + stamp.Time;
    return static_cast<double>(ms) / kMSecsPerDay;
}

double TimeStampToMSecs(const TTimeStamp& stamp) {
    // Widened first, because the product exceeds 32 bits after 24 days.
    return static_cast<double>(static_cast<int64_t>(stamp.Date) * kMSecsPerDay + stamp.Time);
}

TTimeStamp MSecsToTimeStamp(double msecs) {
    if (!std::isfinite(msecs) || !FitsInt64(msecs)) RaiseOutOfRange(msecs);
    int64_t total = RoundToInt64(msecs);
    int64_t date = total / kMSecsPerDay;
    if (!FitsInt32(date)) RaiseOutOfRange(msecs);
    return TTimeStamp{static_cast<int32_t>(total % kMSecsPerDay), static_cast<int32_t>(date)};
}

TDateParts DecodeDate(TDateTime value) {
    int32_t dayNumber = DateTimeToTimeStamp(value).Date;
    // Days before 1 January 0001 give all zeros, which is no valid date.
    if (dayNumber <= 0) return {};
    int32_t n = dayNumber - 1;
    int32_t y400 = n / kDaysPer400Years;
    n %= kDaysPer400Years;
    // The last day of a 400-year block would count as a fifth century, since 146,096 / 36,524 is
    // 4. Capped at 3, it stays 31 December of the 400th year. The cap on y1 does the same for the
    // last day of a leap year.
    int32_t y100 = std::min(n / kDaysPer100Years, 3);
    n -= y100 * kDaysPer100Years;
    int32_t y4 = n / kDaysPer4Years;
    n %= kDaysPer4Years;
    int32_t y1 = std::min(n / 365, 3);
    n -= y1 * 365;
    int32_t year = y400 * 400 + y100 * 100 + y4 * 4 + y1 + 1;
    int32_t month = 1;
    while (n >= DaysInMonth(year, month)) n -= DaysInMonth(year, month++);
    return TDateParts{year, month, n + 1};
}

TTimeParts DecodeTime(TDateTime value) {
    int32_t ms = DateTimeToTimeStamp(value).Time;
    return TTimeParts{ms / 3'600'000, ms / 60'000 % 60, ms / 1000 % 60, ms % 1000};
}

int32_t DayOfWeek(TDateTime value) {
    // Day 1 (1 January 0001) was a Monday.
    int32_t dayNumber = DateTimeToTimeStamp(value).Date;
    // The added 7 keeps the remainder from being negative for day numbers below 1: day 0 gives 1,
    // Sunday, and day -1 gives 7, Saturday.
    return (dayNumber % 7 + 7) % 7 + 1;
}

TDateTime DateOf(TDateTime value) {
    return static_cast<double>(DateTimeToTimeStamp(value).Date - kDateDelta);
}

}  // namespace rtl
