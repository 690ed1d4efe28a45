/*
 * Turns a date pattern into text in one pass from left to right. FormatDateTime builds a
 * Formatter, which decodes the value once, and calls Append at depth 0. Each turn of Append's loop
 * consumes quoted text, an am/pm designator or a run of one character. Letters that stand for a
 * format in the settings make Append call itself, so nested patterns write to the same out_ and
 * share lastLetter_. The helpers for day, month and hour take the run length by reference and cut
 * it to what they used; the remainder is read as a new run.
 */
#include "platform/rtl/date_format.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>

namespace rtl {

namespace {

// The cast matters: toupper is undefined for a negative char other than EOF, which a byte above
// 127 can be.
char Upper(char c) {
    return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

bool StartsWithIgnoreCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (Upper(text[i]) != Upper(prefix[i])) return false;
    return true;
}

// Names by 1-based number; a value before year 1 decodes to zeros and names nothing.
template <std::size_t N>
const std::string& Name(const std::array<std::string, N>& names, int32_t number) {
    // Static because a reference to it is returned and must stay valid after the call.
    static const std::string kNone;
    return number >= 1 && number <= static_cast<int32_t>(N) ? names[number - 1] : kNone;
}

// The width is a minimum filled with zeros, not a limit: 7 at width 2 gives "07", 123 at width 1
// gives "123".
std::string Number(int32_t value, int width) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%0*d", width, value);
    return buffer;
}

// Holds the settings by reference, so they must outlive it. Construction throws EConvertError for
// a value that DateTimeToTimeStamp cannot represent.
class Formatter {
public:
    Formatter(TDateTime value, const TFormatSettings& settings)
        : date_(DecodeDate(value)),
          time_(DecodeTime(value)),
          dayOfWeek_(DayOfWeek(value)),
          settings_(settings) {}

    void Append(std::string_view pattern, int depth) {
        // The nested formats may name each other; a pattern that refers back
        // to itself stops here instead of recursing forever.
        if (depth > 2) return;
        std::size_t i = 0;
        while (i < pattern.size()) {
            char c = pattern[i];
            char u = Upper(c);
            std::size_t run = 1;
            while (i + run < pattern.size() && Upper(pattern[i + run]) == u) ++run;
            std::string_view rest = pattern.substr(i);
            // Without a closing quote the text runs to the end of the pattern; i then lands past
            // the end and stops the loop.
            if (c == '"' || c == '\'') {
                std::size_t close = pattern.find(c, i + 1);
                std::size_t end = close == std::string_view::npos ? pattern.size() : close;
                out_ += pattern.substr(i + 1, end - i - 1);
                i = end + 1;
                continue;
            }
            // The designators are tested before the switch, where their "m" would be taken for a
            // month. This form and "a/p" copy the pattern's own letters, so "AM/PM" gives "PM" and
            // "am/pm" gives "pm" in the afternoon.
            if (StartsWithIgnoreCase(rest, "am/pm")) {
                out_ += rest.substr(time_.Hour >= 12 ? 3 : 0, 2);
                i += 5;
                continue;
            }
            if (StartsWithIgnoreCase(rest, "a/p")) {
                out_ += rest[time_.Hour >= 12 ? 2 : 0];
                i += 3;
                continue;
            }
            // Only this spelling takes the designator from the settings.
            if (StartsWithIgnoreCase(rest, "ampm")) {
                out_ += time_.Hour >= 12 ? settings_.TimePMString : settings_.TimeAMString;
                i += 4;
                continue;
            }
            switch (u) {
                case 'D':
                    AppendDay(run, depth);
                    break;
                case 'M':
                    AppendMonthOrMinute(run);
                    break;
                case 'N':
                    // The run is cut to two after the width is chosen, so "nnnn" writes the minute
                    // twice.
                    out_ += Number(time_.Minute, run >= 2 ? 2 : 1), run = std::min<std::size_t>(run, 2);
                    break;
                case 'Y':
                    // The run is not cut here: any longer row of y's is consumed whole and gives
                    // one year of at least four digits. 2005 gives "05" for "yy".
                    out_ += run <= 2 ? Number(date_.Year % 100, 2) : Number(date_.Year, 4);
                    break;
                case 'H':
                    AppendHour(pattern.substr(i + run), run);
                    break;
                case 'S':
                    out_ += Number(time_.Second, run >= 2 ? 2 : 1), run = std::min<std::size_t>(run, 2);
                    break;
                case 'Z':
                    // "z" and "zz" write the plain number and "zzz" pads it: 7 ms gives "7" or
                    // "007".
                    out_ += Number(time_.MSec, run >= 3 ? 3 : 1), run = std::min<std::size_t>(run, 3);
                    break;
                case 'C':
                    Append(settings_.ShortDateFormat, depth + 1);
                    // At exactly midnight, to the millisecond, "c" writes the date alone.
                    if (time_.Hour != 0 || time_.Minute != 0 || time_.Second != 0 || time_.MSec != 0) {
                        out_ += ' ';
                        Append(settings_.LongTimeFormat, depth + 1);
                    }
                    run = 1;
                    break;
                case 'T':
                    run = std::min<std::size_t>(run, 2);
                    Append(run == 1 ? settings_.ShortTimeFormat : settings_.LongTimeFormat, depth + 1);
                    break;
                case '/':
                    out_ += settings_.DateSeparator, run = 1;
                    break;
                case ':':
                    out_ += settings_.TimeSeparator, run = 1;
                    break;
                default:
                    out_ += c, run = 1;
                    break;
            }
            // Separators and digits leave lastLetter_ as it was, so in "h:mm" the m still follows
            // an H and means minutes. A copied letter does replace it: in "hxmm" the m is a month.
            if (std::isalpha(static_cast<unsigned char>(c))) lastLetter_ = u;
            i += run;
        }
    }

    std::string Result() const { return out_; }

private:
    void AppendDay(std::size_t& run, int depth) {
        // Seven d's therefore give the long date followed by the day number.
        run = std::min<std::size_t>(run, 6);
        switch (run) {
            case 1:
                out_ += Number(date_.Day, 1);
                break;
            case 2:
                out_ += Number(date_.Day, 2);
                break;
            case 3:
                out_ += Name(settings_.ShortDayNames, dayOfWeek_);
                break;
            case 4:
                out_ += Name(settings_.LongDayNames, dayOfWeek_);
                break;
            case 5:
                Append(settings_.ShortDateFormat, depth + 1);
                break;
            default:
                Append(settings_.LongDateFormat, depth + 1);
                break;
        }
    }

    void AppendMonthOrMinute(std::size_t& run) {
        run = std::min<std::size_t>(run, 4);
        // Only one or two m's can be minutes; "h mmm" still writes a month name. Once an m has
        // been handled lastLetter_ is M, so a second "mm" in "h:mm mm" is the month.
        if (lastLetter_ == 'H' && run <= 2) {
            out_ += Number(time_.Minute, static_cast<int>(run));
            return;
        }
        switch (run) {
            case 1:
                out_ += Number(date_.Month, 1);
                break;
            case 2:
                out_ += Number(date_.Month, 2);
                break;
            case 3:
                out_ += Name(settings_.ShortMonthNames, date_.Month);
                break;
            default:
                out_ += Name(settings_.LongMonthNames, date_.Month);
                break;
        }
    }

    void AppendHour(std::string_view after, std::size_t& run) {
        run = std::min<std::size_t>(run, 2);
        bool twelveHour = false;
        // The hour is written before its designator is reached, so the rest of the current pattern
        // is searched ahead. An enclosing pattern is not searched.
        for (std::size_t k = 0; k < after.size() && !twelveHour; ++k)
            twelveHour = StartsWithIgnoreCase(after.substr(k), "am/pm") ||
                         StartsWithIgnoreCase(after.substr(k), "a/p") ||
                         StartsWithIgnoreCase(after.substr(k), "ampm");
        int32_t hour = time_.Hour;
        if (twelveHour) {
            // Hours 0 and 12 both become 12, and 13 becomes 1.
            hour %= 12;
            if (hour == 0) hour = 12;
        }
        out_ += Number(hour, static_cast<int>(run));
    }

    TDateParts date_;
    TTimeParts time_;
    int32_t dayOfWeek_;
    const TFormatSettings& settings_;
    char lastLetter_ = 0;
    std::string out_;
};

}  // namespace

std::string FormatDateTime(std::string_view pattern, TDateTime value, const TFormatSettings& settings) {
    Formatter formatter(value, settings);
    formatter.Append(pattern, 0);
    return formatter.Result();
}

}  // namespace rtl
