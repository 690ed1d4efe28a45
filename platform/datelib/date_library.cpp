#include "platform/datelib/date_library.h"

#include <cctype>

namespace datelib {

namespace {

// The day number and the milliseconds of the day, so that comparisons also
// hold for values before 30 December 1899, whose fraction runs forward.
int64_t Instant(TDateTime value) {
    const rtl::TTimeStamp stamp = rtl::DateTimeToTimeStamp(value);
    return static_cast<int64_t>(stamp.Date) * rtl::kMSecsPerDay + stamp.Time;
}

TDateTime TimeOfDay(TDateTime value) {
    const rtl::TTimeParts t = rtl::DecodeTime(value);
    return rtl::EncodeTime(t.Hour, t.Minute, t.Second, t.MSec);
}

int64_t FloorDiv(int64_t a, int64_t b) {
    const int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// The date of the parts with the month moved into 1..12 and the day clamped
// to that month. Years outside 1..9999 are refused by the encoding.
TDateTime ClampedDate(int64_t year, int64_t month, int32_t day) {
    const int64_t months = year * 12 + (month - 1);
    const int64_t y = FloorDiv(months, 12);
    const int32_t m = static_cast<int32_t>(months - y * 12 + 1);
    const int32_t year32 = (y < 1 || y > 9999) ? 0 : static_cast<int32_t>(y);
    const int32_t last = rtl::DaysInMonth(year32, m);
    const int32_t d = day < 1 ? 1 : (day > last ? last : day);
    return rtl::EncodeDate(year32, m, d);
}

TDateTime ShiftedByMonths(TDateTime date, int64_t months) {
    const rtl::TDateParts parts = rtl::DecodeDate(date);
    return rtl::CombineDateTime(ClampedDate(parts.Year, parts.Month + months, parts.Day), TimeOfDay(date));
}

}  // namespace

uint16_t Day(TDateTime date) {
    return static_cast<uint16_t>(rtl::DecodeDate(date).Day);
}

uint16_t Month(TDateTime date) {
    return static_cast<uint16_t>(rtl::DecodeDate(date).Month);
}

uint16_t Year(TDateTime date) {
    return static_cast<uint16_t>(rtl::DecodeDate(date).Year);
}

uint8_t DaysInMonth(TDateTime date) {
    const rtl::TDateParts parts = rtl::DecodeDate(date);
    return static_cast<uint8_t>(rtl::DaysInMonth(parts.Year, parts.Month));
}

TDateTime AddMonths(TDateTime date, int32_t n) {
    return ShiftedByMonths(date, n);
}

TDateTime AddYears(TDateTime date, int32_t n) {
    return ShiftedByMonths(date, static_cast<int64_t>(n) * 12);
}

int32_t MonthDiff(TDateTime a, TDateTime b) {
    const rtl::TDateParts from = rtl::DecodeDate(a);
    const rtl::TDateParts to = rtl::DecodeDate(b);
    // The shift by this many months lands in B's month; one month less when it
    // passes B.
    int32_t months = (to.Year - from.Year) * 12 + (to.Month - from.Month);
    const int64_t target = Instant(b);
    if (months > 0 && Instant(AddMonths(a, months)) > target) --months;
    if (months < 0 && Instant(AddMonths(a, months)) < target) ++months;
    return months;
}

TDateTime NearestValidDate(int32_t year, int32_t month, int32_t day) {
    return ClampedDate(year, month, day);
}

std::string DateFormat(const rtl::TFormatSettings& settings) {
    const std::string& format = settings.ShortDateFormat;
    std::string result;
    for (std::size_t i = 0; i < format.size();) {
        const char c = format[i];
        if (c == '\'' || c == '"') {
            // Quoted text stays as it is, quotes included.
            const std::size_t close = format.find(c, i + 1);
            const std::size_t end = close == std::string::npos ? format.size() : close + 1;
            result += format.substr(i, end - i);
            i = end;
            continue;
        }
        const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (lower == 'd' || lower == 'm' || lower == 'y') {
            while (i < format.size() && std::tolower(static_cast<unsigned char>(format[i])) == lower) ++i;
            result += lower == 'd' ? "dd" : lower == 'm' ? "mm" : "yyyy";
            continue;
        }
        if (c == '/')
            result += settings.DateSeparator;
        else
            result += lower;
        ++i;
    }
    return result;
}

}  // namespace datelib
