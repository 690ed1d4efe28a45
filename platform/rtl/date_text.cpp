/*
 * Parses dates and times by cutting the text at the settings' separators and reading each piece as
 * an unsigned number. TryStrToDateTime cuts at the first blank and hands the halves to
 * TryStrToDate and TryStrToTime. These only sort the numbers into fields; the range checks are
 * left to TryEncodeDate and TryEncodeTime. On failure the functions return false and leave the
 * caller's value untouched.
 */
#include "platform/rtl/date_text.h"

#include <cctype>
#include <string>
#include <vector>

#include "platform/rtl/clock.h"
#include "platform/rtl/number_text.h"

namespace rtl {

namespace {

std::string_view Trim(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Unsigned decimal numbers only: a locale's date and time texts have no signs or hex.
bool ReadNumber(std::string_view text, int32_t& value, std::size_t& digits) {
    text = Trim(text);
    // Counts the characters as written, leading zeros included. That is how a year "05" is told
    // from "0005": the first is expanded, the second stays year 5.
    digits = text.size();
    if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) return false;
    return TryStrToInt(text, value);
}

// The parts are views into the given text and own nothing. Neighbouring separators yield an empty
// part, which ReadNumber rejects, and text without a separator comes back as one part.
std::vector<std::string_view> Split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    for (std::size_t pos; (pos = text.find(separator)) != std::string_view::npos; text.remove_prefix(pos + 1))
        parts.push_back(text.substr(0, pos));
    parts.push_back(text);
    return parts;
}

// The order of day, month and year in the short date format, as the letters D, M and Y.
std::string DateOrder(const std::string& format) {
    std::string order;
    for (char c : format) {
        char u = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if ((u == 'D' || u == 'M' || u == 'Y') && order.find(u) == std::string::npos) order += u;
    }
    // Callers rely on getting three distinct letters, because they index the result and erase its
    // Y. "dd.mm.yyyy" gives DMY; a format that lacks one of the letters falls back to MDY.
    return order.size() == 3 ? order : "MDY";
}

}  // namespace

int32_t ExpandTwoDigitYear(int32_t year, const TFormatSettings& settings) {
    int32_t window = settings.TwoDigitYearCenturyWindow;
    // With a window of 50 in 2025 the base is 1975. Year 80 becomes 1980, while 30 becomes 1930,
    // lies before the base and moves to 2030. A window of 0 keeps the current century.
    int32_t base = DecodeDate(Date()).Year - window;
    year += base / 100 * 100;
    if (window > 0 && year < base) year += 100;
    return year;
}

bool TryStrToDate(std::string_view text, TDateTime& value, const TFormatSettings& settings) {
    std::vector<std::string_view> parts = Split(Trim(text), settings.DateSeparator);
    if (parts.size() < 2 || parts.size() > 3) return false;
    std::string order = DateOrder(settings.ShortDateFormat);
    // Without a year the other two keep their order, so YMD becomes MD, and year keeps the current
    // year set below.
    if (parts.size() == 2) order.erase(order.find('Y'), 1);
    int32_t day = 0, month = 0, year = DecodeDate(Date()).Year;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        int32_t number;
        std::size_t digits;
        if (!ReadNumber(parts[i], number, digits)) return false;
        if (order[i] == 'D') day = number;
        if (order[i] == 'M') month = number;
        if (order[i] == 'Y') year = digits <= 2 ? ExpandTwoDigitYear(number, settings) : number;
    }
    return TryEncodeDate(year, month, day, value);
}

bool TryStrToTime(std::string_view text, TDateTime& value, const TFormatSettings& settings) {
    text = Trim(text);
    int32_t offset = -1;  // -1: 24-hour text
    // The last blank is used, so whatever follows it must be a designator: "10:30 15" is refused.
    std::size_t blank = text.rfind(' ');
    if (blank != std::string_view::npos) {
        std::string_view designator = text.substr(blank + 1);
        if (EqualsIgnoreCase(designator, settings.TimeAMString) || EqualsIgnoreCase(designator, "AM"))
            offset = 0;
        else if (EqualsIgnoreCase(designator, settings.TimePMString) || EqualsIgnoreCase(designator, "PM"))
            offset = 12;
        else
            return false;
        text = Trim(text.substr(0, blank));
    }
    std::vector<std::string_view> parts = Split(text, settings.TimeSeparator);
    if (parts.size() < 2 || parts.size() > 3) return false;
    // Hour, minute, second and millisecond. At most three parts plus the one split off at the dot
    // can fill it.
    int32_t fields[4] = {0, 0, 0, 0};
    if (parts.size() == 3) {
        std::size_t dot = parts[2].find('.');
        if (dot != std::string_view::npos) {
            // The digits after the dot are a whole number of milliseconds, not a decimal fraction:
            // ".5" is 5 ms.
            parts.push_back(parts[2].substr(dot + 1));
            parts[2] = parts[2].substr(0, dot);
        }
    }
    for (std::size_t i = 0; i < parts.size(); ++i) {
        std::size_t digits;
        if (!ReadNumber(parts[i], fields[i], digits)) return false;
    }
    if (offset >= 0) {
        if (fields[0] < 1 || fields[0] > 12) return false;
        // 12 AM becomes 0, 12 PM stays 12 and 1 PM becomes 13.
        fields[0] = fields[0] % 12 + offset;
    }
    return TryEncodeTime(fields[0], fields[1], fields[2], fields[3], value);
}

bool TryStrToDateTime(std::string_view text, TDateTime& value, const TFormatSettings& settings) {
    text = Trim(text);
    std::size_t blank = text.find(' ');
    // The time stays 0, midnight, when the text holds only a date.
    TDateTime date, time = 0;
    if (!TryStrToDate(text.substr(0, blank), date, settings)) return false;
    if (blank != std::string_view::npos && !TryStrToTime(text.substr(blank + 1), time, settings))
        return false;
    value = CombineDateTime(date, time);
    return true;
}

}  // namespace rtl
