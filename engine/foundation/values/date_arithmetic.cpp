/*
 * Measures spans between instants, answers calendar questions and splits millisecond counts. The
 * Between functions share SpanBetween, which separates day numbers from times of day, and then
 * truncate once at the end. ISO week numbers build on ISOYearStart, which builds on ISODayOfWeek.
 * The component functions peel off years, then days, and take the smaller units from what remains.
 */
#include "engine/foundation/values/date_arithmetic.h"

#include <cmath>

#include "platform/rtl/rounding.h"

namespace zeltra {

namespace {

constexpr int64_t kMSecsPerYear = 31'536'000'000;
constexpr int64_t kMSecsPerDay = 86'400'000;
constexpr int64_t kMSecsPerHour = 3'600'000;
constexpr int64_t kMSecsPerMinute = 60'000;
constexpr int64_t kMSecsPerSecond = 1'000;

struct Span {
    int64_t days;  // whole days between the two day numbers
    double msecs;  // difference of the times of day
};

// The two parts can differ in sign. From 23:00 to 01:00 the next day is 1 day and -79,200,000 ms,
// which HoursBetween adds up as 24 - 22 = 2. Truncating either part before adding them would give
// wrong units.
Span SpanBetween(TDateTime earlier, TDateTime later) {
    rtl::TTimeStamp a = rtl::DateTimeToTimeStamp(earlier);
    rtl::TTimeStamp b = rtl::DateTimeToTimeStamp(later);
    return Span{static_cast<int64_t>(b.Date) - a.Date, static_cast<double>(b.Time - a.Time)};
}

int64_t Whole(double value) {
    return rtl::TruncToInt64(value);
}

// What is left of the count after its 365-day years and whole days: 90,061,001 ms leaves
// 3,661,001, which the callers split into 1 hour, 1 minute, 1 second and 1 ms.
int64_t RemainderAfterDays(int64_t msecs) {
    return msecs - YearsFromMSecs(msecs) * kMSecsPerYear - DaysFromMSecs(msecs) * kMSecsPerDay;
}

}  // namespace

int64_t SecondsBetween(TDateTime Earlier, TDateTime Later) {
    Span s = SpanBetween(Earlier, Later);
    return Whole(static_cast<double>(s.days * 86'400) + s.msecs / 1000);
}

int64_t HoursBetween(TDateTime Earlier, TDateTime Later) {
    Span s = SpanBetween(Earlier, Later);
    return Whole(static_cast<double>(s.days * 24) + s.msecs / 1000 / 60 / 60);
}

int64_t DaysBetween(TDateTime Earlier, TDateTime Later) {
    Span s = SpanBetween(Earlier, Later);
    return Whole(static_cast<double>(s.days) + s.msecs / 1000 / 60 / 60 / 24);
}

int64_t WeeksBetween(TDateTime Earlier, TDateTime Later) {
    Span s = SpanBetween(Earlier, Later);
    return Whole(static_cast<double>(s.days) / 7 + s.msecs / 1000 / 60 / 60 / 24 / 7);
}

bool IsNthWeekdayOfMonth(uint8_t Which, uint8_t DayOfWeek, TDateTime Date) {
    // Codes outside 32..36 match no date.
    if (Which < kFirstWeekday || Which > kLastWeekday) return false;
    rtl::TDateParts parts = rtl::DecodeDate(Date);
    // The month's length as the day before the first of the next month, which
    // the date encoding refuses beyond December 9999.
    TDateTime nextMonth = parts.Month == 12 ? rtl::EncodeDate(parts.Year + 1, 1, 1)
                                            : rtl::EncodeDate(parts.Year, parts.Month + 1, 1);
    int32_t daysInMonth = rtl::DecodeDate(nextMonth - 1).Day;
    TDateTime first = rtl::EncodeDate(parts.Year, parts.Month, 1);
    auto matches = [&](int32_t day) { return rtl::DayOfWeek(first + day - 1) == DayOfWeek; };
    int32_t wanted = 0;
    // Searching down from the month's end finds the last such weekday, whether it is the fourth or
    // the fifth.
    if (Which == kLastWeekday) {
        for (int32_t day = daysInMonth; day >= 1 && wanted == 0; --day)
            if (matches(day)) wanted = day;
    } else {
        // The code's distance from kFirstWeekday gives the count to reach: 34 asks for the third
        // match.
        int32_t count = 0;
        for (int32_t day = 1; day <= daysInMonth && wanted == 0; ++day)
            if (matches(day) && ++count == Which - kFirstWeekday + 1) wanted = day;
    }
    // A DayOfWeek outside 1..7 leaves wanted at 0 and so gives false.
    return wanted != 0 && wanted == parts.Day;
}

int32_t ISODayOfWeek(TDateTime Date) {
    int32_t day = rtl::DayOfWeek(Date);
    // The run-time counts from Sunday = 1, so Sunday becomes 7 and Monday, its 2, becomes 1.
    return day == 1 ? 7 : day - 1;
}

int64_t DayOfYear(TDateTime Date) {
    TDateTime january1 = rtl::EncodeDate(rtl::DecodeDate(Date).Year, 1, 1);
    // Both values are cut to whole days, so the time of day does not count; 1 January gives 1.
    return Whole(Date) - Whole(january1) + 1;
}

TDateTime ISOYearStart(int32_t Year) {
    TDateTime day = rtl::EncodeDate(Year, 1, 1);
    while (ISODayOfWeek(day) != 1) day += 1;
    // The loop stops at the first Monday of January. In 2021 that is the 4th, which stands; in
    // 2020 it is the 6th, so the year starts a week earlier, on 30 December 2019.
    return day <= rtl::EncodeDate(Year, 1, 4) ? day : day - 7;
}

int32_t ISOWeekNumber(TDateTime Date) {
    int32_t year = rtl::DecodeDate(Date).Year;
    TDateTime day = rtl::DateOf(Date);
    TDateTime next = ISOYearStart(year + 1);
    TDateTime current = ISOYearStart(year);
    // Compared by day: before 30 December 1899 a time of day lowers the value
    // below its day's midnight, which would put a Monday into the week before.
    TDateTime base = day >= next ? next : (day >= current ? current : ISOYearStart(year - 1));
    auto n = static_cast<int16_t>(Whole(day - base) + 1);
    // Rounds the 1-based day count up to weeks: day 7 is in week 1, day 8 in week 2. For 1 January
    // 2021 the base is 30 December 2019, n is 369 and the week is 53.
    return n % 7 != 0 ? n / 7 + 1 : n / 7;
}

int64_t YearsFromMSecs(int64_t MSecs) {
    return MSecs / kMSecsPerYear;
}

int64_t DaysFromMSecs(int64_t MSecs) {
    return (MSecs - YearsFromMSecs(MSecs) * kMSecsPerYear) / kMSecsPerDay;
}

int64_t HoursFromMSecs(int64_t MSecs) {
    return RemainderAfterDays(MSecs) / kMSecsPerHour;
}

int64_t MinutesFromMSecs(int64_t MSecs) {
    return RemainderAfterDays(MSecs) % kMSecsPerHour / kMSecsPerMinute;
}

int64_t SecondsFromMSecs(int64_t MSecs) {
    return RemainderAfterDays(MSecs) % kMSecsPerMinute / kMSecsPerSecond;
}

int32_t MSecsFromMSecs(int64_t MSecs) {
    return static_cast<int32_t>(RemainderAfterDays(MSecs) % kMSecsPerSecond);
}

}  // namespace zeltra
