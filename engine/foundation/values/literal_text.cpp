/*
 * Turns dates, times, booleans and numbers into fixed texts and reads such texts back. The date
 * and time writers decode a value and join zero-padded parts. The date, time and timestamp readers
 * run inside ReadLiteral, which turns a failure in one part into a single message quoting the
 * complete text. Float and currency texts pass to the runtime's writers and the separator-aware
 * parsers, with "." as the decimal point.
 */
#include "engine/foundation/values/literal_text.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>

#include "engine/foundation/values/conversion_text.h"
#include "engine/foundation/values/number_text.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/number_text.h"

namespace zeltra {

namespace {

// Any failure inside a literal reader, whatever raised it, ends in the reader's own message.
struct LiteralError {};

// Throws the private LiteralError instead of a message, because only ReadLiteral holds the
// complete text and the wording. Call it only from readers that run there.
int32_t ReadInteger(std::string_view text) {
    int32_t value;
    if (!rtl::TryStrToInt(text, value)) throw LiteralError{};
    return value;
}

// Width is a minimum: 7 at width 2 gives 07, and a longer number keeps all its digits. The longest
// 32-bit number takes 11 characters, so the buffer holds it.
std::string Padded(int32_t value, int width) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%0*d", width, value);
    return buffer;
}

// Splits at the first two hyphens; whatever follows the second, further hyphens included, must
// read as the day number.
TDateTime ReadDate(std::string_view text) {
    std::size_t first = text.find('-');
    if (first == std::string_view::npos) throw LiteralError{};
    std::string_view rest = text.substr(first + 1);
    std::size_t second = rest.find('-');
    if (second == std::string_view::npos) throw LiteralError{};
    TDateTime date;
    if (!rtl::TryEncodeDate(ReadInteger(text.substr(0, first)), ReadInteger(rest.substr(0, second)),
                            ReadInteger(rest.substr(second + 1)), date))
        throw LiteralError{};
    return date;
}

TDateTime ReadTime(std::string_view text) {
    std::string working(text);
    // Searching an upper-cased copy finds the marker in either case; its position then cuts the
    // same two characters out of the original.
    std::string upper = UpperAscii(working);
    int32_t offset = -1;  // -1: a 24-hour text
    std::size_t marker = upper.find("AM");
    if (marker != std::string::npos) {
        offset = 0;
    } else if ((marker = upper.find("PM")) != std::string::npos) {
        offset = 12;
    }
    if (offset >= 0) working.erase(marker, 2);
    std::string_view rest = TrimBlanks(working);
    std::size_t colon = rest.find(':');
    if (colon == std::string_view::npos) throw LiteralError{};
    int32_t hour = ReadInteger(rest.substr(0, colon));
    int32_t minute = 0, second = 0, msec = 0;
    rest = rest.substr(colon + 1);
    if ((colon = rest.find(':')) != std::string_view::npos) {
        minute = ReadInteger(rest.substr(0, colon));
        std::string_view seconds = rest.substr(colon + 1);
        std::size_t dot = seconds.find('.');
        second = ReadInteger(seconds.substr(0, dot));
        // The digits after the dot are a count of milliseconds, matching the writer: 10:30:15.5 is
        // 5 ms past the second, not half a second.
        if (dot != std::string_view::npos) msec = ReadInteger(seconds.substr(dot + 1));
    } else {
        minute = ReadInteger(rest);
    }
    // Hour 12 stands for the start of its half day: 12 AM becomes 0, 12 PM stays 12, and 1 PM
    // becomes 13.
    if (offset >= 0) hour = hour == 12 ? offset : hour + offset;
    TDateTime time;
    if (!rtl::TryEncodeTime(hour, minute, second, msec, time)) throw LiteralError{};
    return time;
}

template <typename Reader>
auto ReadLiteral(const ShortString& text, std::string_view message, Reader reader) {
    try {
        return reader(text.view());
    } catch (const LiteralError&) {
    } catch (const rtl::EConvertError&) {
    }
    // Reached only after a caught failure, and outside the try block, so the EConvertError raised
    // here is not caught again.
    RaiseConvertError(message, text);
}

}  // namespace

void RaiseConvertError(std::string_view Format, std::string_view Text) {
    std::string message(Format);
    // Only the first "%s" is replaced, so a "%s" inside Text stays as it is. A Format without one
    // is thrown unchanged.
    std::size_t pos = message.find("%s");
    if (pos != std::string::npos) message.replace(pos, 2, Text);
    throw rtl::EConvertError(message);
}

ShortString DateToSQLText(TDateTime Date) {
    rtl::TDateParts d = rtl::DecodeDate(Date);
    return Padded(d.Year, 4) + "-" + Padded(d.Month, 2) + "-" + Padded(d.Day, 2);
}

ShortString TimeToSQLText(uint8_t Mode, TDateTime Time) {
    rtl::TTimeParts t = rtl::DecodeTime(Time);
    bool twelveHour = Mode != kTime24Hour;
    bool pm = t.Hour >= 12;
    int32_t hour = t.Hour;
    if (twelveHour) {
        // Hour 0 is written as 12 AM and hour 12 as 12 PM, while 13 becomes 01 PM.
        if (pm) hour -= 12;
        if (hour == 0) hour = 12;
    }
    std::string text = Padded(hour, 2) + ":" + Padded(t.Minute, 2);
    // Milliseconds alone still bring out the seconds, so the count has its place after them: 10:30
    // and 5 ms gives 10:30:00.5.
    if (t.Second != 0 || t.MSec != 0) {
        text += ":" + Padded(t.Second, 2);
        // Milliseconds are a whole count, not a fraction: 5 ms is ".5".
        if (t.MSec != 0) text += "." + std::to_string(t.MSec);
    }
    if (twelveHour) text += pm ? " PM" : " AM";
    return text;
}

ShortString TimestampToSQLText(uint8_t Mode, TDateTime Value) {
    return DateToSQLText(Value).str() + " " + TimeToSQLText(Mode, Value).str();
}

ShortString BooleanToSQLText(bool Value) {
    return Value ? "True" : "False";
}

TDateTime SQLTextToDate(const ShortString& Text) {
    return ReadLiteral(Text, kInvalidDateMessage, ReadDate);
}

TDateTime SQLTextToTime(const ShortString& Text) {
    return ReadLiteral(Text, kInvalidTimeMessage, ReadTime);
}

TDateTime SQLTextToTimestamp(const ShortString& Text) {
    return ReadLiteral(Text, kInvalidTimestampMessage, [](std::string_view text) {
        // Splitting at the first blank leaves a later one, as before PM, in the time part. Without
        // a blank, a colon tells a time from a date.
        std::size_t blank = text.find(' ');
        if (blank != std::string_view::npos)
            return rtl::CombineDateTime(ReadDate(text.substr(0, blank)), ReadTime(text.substr(blank + 1)));
        return text.find(':') != std::string_view::npos ? ReadTime(text) : ReadDate(text);
    });
}

// Case does not matter, but blanks are not trimmed, so a padded "True" raises.
bool SQLTextToBoolean(const ShortString& Text) {
    std::string upper = UpperAscii(Text.view());
    if (upper == "TRUE") return true;
    if (upper == "FALSE") return false;
    RaiseConvertError(kInvalidBooleanMessage, Text);
}

ShortString FloatToSQLText(long double Value) {
    return rtl::FloatToStrGeneral(Value, '.');
}

long double SQLTextToFloat(const ShortString& Text, const rtl::TFormatSettings& Settings) {
    return ParseFloatSep(Text, '.', Settings);
}

ShortString CurrencyToSQLText(Currency Value) {
    return rtl::CurrToStrGeneral(Value, '.');
}

Currency SQLTextToCurrency(const ShortString& Text, const rtl::TFormatSettings& Settings) {
    return ParseCurrencySep(Text, '.', Settings);
}

}  // namespace zeltra
