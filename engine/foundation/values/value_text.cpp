/*
 * Converts field values in place between text, in the canonical or a caller's format, and their
 * stored form. For dates and times, a format such as dd/mm/yyyy is first scanned into field
 * letters and one separator; the text is then cut at that separator and each part is matched to
 * the letter in the same position. The readers raise on bad text, and the buffer functions around
 * them catch this, store a fallback and return False. Since source and result share the buffer,
 * each conversion finishes reading and parsing before it writes.
 */
#include "engine/foundation/values/value_text.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/foundation/values/bcd_conversion.h"
#include "engine/foundation/values/conversion_text.h"
#include "engine/foundation/values/field_types.h"
#include "engine/foundation/values/literal_text.h"
#include "engine/foundation/values/number_text.h"
#include "engine/foundation/values/stored_values.h"
#include "platform/rtl/clock.h"
#include "platform/rtl/date_format.h"
#include "platform/rtl/date_text.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/number_text.h"

namespace zeltra {

namespace {

// A format scanned into its field letters (in order) and its one separator.
struct ScannedFormat {
    std::string fields;
    char separator = 0;  // 0: none, so the whole text is the first field
    bool twelveHour = false;
};

// For dates, dd/mm/yyyy gives the fields DMY and the separator /. A letter counts once per run, so
// yyyy is one field, and fields past maxFields are dropped. The letters are held in upper case
// whatever the format uses.
ScannedFormat ScanFormat(std::string_view format, std::string_view fieldLetters, std::size_t maxFields,
                         bool timeFormat) {
    ScannedFormat scanned;
    char previous = 0;
    for (std::size_t i = 0; i < format.size(); ++i) {
        char u = UpperChar(format[i]);
        if (u == ' ') {
            previous = 0;
            continue;
        }
        if (timeFormat && (u == 'A' || u == 'P')) {
            // am, pm and ampm mark a 12-hour format; their M is no minute field.
            if (i + 1 < format.size() && UpperChar(format[i + 1]) == 'M') {
                scanned.twelveHour = true;
                ++i;
            }
            previous = 0;
            continue;
        }
        if (fieldLetters.find(u) != std::string_view::npos) {
            if (u != previous && scanned.fields.size() < maxFields) scanned.fields += u;
            previous = u;
            continue;
        }
        // Only the first such character counts: hh:mm:ss.zzz keeps the colon and ignores the dot.
        // A letter outside fieldLetters is treated the same way.
        if (scanned.separator == 0) scanned.separator = format[i];
        previous = 0;
    }
    return scanned;
}

// Cuts the next part off Rest at the separator (or, for times, at a "." when
// the separator is absent); without either the part is all that is left.
std::string TakePart(std::string& rest, char separator, bool dotFallback) {
    // With the separator : the text 10:20:30.500 gives 10 and 20; the rest, 30.500, has no colon
    // left, so the dot cuts it into 30 and 500. Once rest is used up, further calls return empty
    // parts.
    std::size_t pos = separator != 0 ? rest.find(separator) : std::string::npos;
    if (pos == std::string::npos && dotFallback) pos = rest.find('.');
    std::string part = rest.substr(0, pos);
    rest = pos == std::string::npos ? "" : rest.substr(pos + 1);
    return part;
}

int32_t ReadInteger(const std::string& text, std::string_view message, const ShortString& whole) {
    int32_t value;
    if (!rtl::TryStrToInt(text, value)) RaiseConvertError(message, whole);
    return value;
}

// Removes every occurrence of a two-letter designator, in any case.
std::string WithoutDesignator(std::string text, std::string_view designator) {
    for (std::size_t i = 0; i + 1 < text.size();) {
        if (UpperChar(text[i]) == designator[0] && UpperChar(text[i + 1]) == designator[1])
            text.erase(i, 2);
        else
            ++i;
    }
    return std::string(TrimBlanks(text));
}

// The stored form of a date-time value by field type.
void StoreDateTime(std::span<uint8_t> buffer, uint8_t fieldType, TDateTime value) {
    // A date is stored as the stamp's day number and a time as its milliseconds, both in 32 bits;
    // a timestamp is stored as milliseconds in a double. 10:30 as a time is 37,800,000.
    rtl::TTimeStamp stamp = rtl::DateTimeToTimeStamp(value);
    if (fieldType == fieldtype::Date) rtl::StoreLE<int32_t>(buffer.data(), stamp.Date);
    if (fieldType == fieldtype::Time) rtl::StoreLE<int32_t>(buffer.data(), stamp.Time);
    if (fieldType == fieldtype::Timestamp) rtl::StoreLE<double>(buffer.data(), rtl::TimeStampToMSecs(stamp));
}

bool IsDateTimeType(uint8_t fieldType) {
    return fieldType == fieldtype::Date || fieldType == fieldtype::Time || fieldType == fieldtype::Timestamp;
}

template <typename Parser>
bool TextToDateTime(std::span<uint8_t> buffer, uint8_t fieldType, Parser parse) {
    RequireBufferSize(buffer, kValueTextBufferSize);
    // Other types count as success, with the buffer left untouched.
    if (!IsDateTimeType(fieldType)) return true;
    try {
        StoreDateTime(buffer, fieldType, parse(ReadBufferText(buffer)));
        return true;
    } catch (const rtl::Exception&) {
        // The fallback goes through the same conversion as a parsed value, so the buffer holds a
        // proper stored value of the field type in this case too.
        StoreDateTime(buffer, fieldType, 0.0);
        return false;
    }
}

}  // namespace

int32_t CurrentYear() {
    return rtl::DecodeDate(rtl::Date()).Year;
}

TDateTime ParseDateFmt(const ShortString& Text, const ShortString& DateFormat,
                       const rtl::TFormatSettings& Settings) {
    ScannedFormat format = ScanFormat(DateFormat, "DMY", 3, false);
    int32_t day = 0, month = 0, year = 0;
    std::size_t yearDigits = 4;
    std::string rest = Text.str();
    // Three parts are cut even when the format names fewer fields. A field absent from the format
    // keeps 0, and a day or month of 0 is refused by TryEncodeDate.
    for (std::size_t slot = 0; slot < 3; ++slot) {
        std::string part = TakePart(rest, format.separator, false);
        if (slot >= format.fields.size()) continue;
        int32_t value = ReadInteger(part, kInvalidDateMessage, Text);
        switch (format.fields[slot]) {
            case 'D':
                day = value;
                break;
            case 'M':
                month = value;
                break;
            default:
                year = value;
                // The length of the text decides about the century, not the value: 24 has two
                // characters and is expanded, 0024 has four and stays the year 24.
                yearDigits = part.size();
                break;
        }
    }
    if (yearDigits <= 2) year = rtl::ExpandTwoDigitYear(year, Settings);
    TDateTime date;
    if (!rtl::TryEncodeDate(year, month, day, date)) RaiseConvertError(kInvalidDateMessage, Text);
    return date;
}

TDateTime ParseTimeFmt(const ShortString& Text, const ShortString& TimeFormat) {
    ScannedFormat format = ScanFormat(TimeFormat, "HMSZ", 4, true);
    int32_t parts[4] = {0, 0, 0, 0};  // by field letter: H, M, S, Z
    int32_t offset = 0;
    std::string rest = Text.str();
    for (std::size_t slot = 0; slot < 4; ++slot) {
        std::string part = TakePart(rest, format.separator, true);
        // The designator is looked for before parts without a field are skipped, so it is found in
        // whichever part it stands. With hh:mm am, 10:30 PM gives the parts 10 and 30 PM; the
        // second sets offset to 12 and is left as 30.
        if (format.twelveHour) {
            std::string upper = UpperAscii(part);
            if (upper.find("AM") != std::string::npos) {
                offset = 0;
                part = WithoutDesignator(part, "AM");
            } else if (upper.find("PM") != std::string::npos) {
                offset = 12;
                part = WithoutDesignator(part, "PM");
            }
        }
        if (slot >= format.fields.size()) continue;
        parts[std::string_view("HMSZ").find(format.fields[slot])] =
            ReadInteger(part, kInvalidTimeMessage, Text);
    }
    int32_t hour = parts[0];
    // In 12-hour time 12 stands for the start of the half day: 12 AM becomes 0 and 12 PM stays 12,
    // while 10 PM becomes 22. 13 PM gives 25, which TryEncodeTime refuses.
    if (format.twelveHour) hour = hour == 12 ? offset : hour + offset;
    TDateTime time;
    if (!rtl::TryEncodeTime(hour, parts[1], parts[2], parts[3], time))
        RaiseConvertError(kInvalidTimeMessage, Text);
    return time;
}

TDateTime ParseTimestampFmt(const ShortString& Text, const ShortString& DateFormat,
                            const ShortString& TimeFormat, const rtl::TFormatSettings& Settings) {
    std::string_view text = Text.view();
    // The first blank divides the two halves, so the date text must hold none, while the time may,
    // as in 10:30 PM.
    std::size_t blank = text.find(' ');
    std::string_view datePart = text.substr(0, blank);
    std::string_view timePart = blank == std::string_view::npos ? "" : text.substr(blank + 1);
    if (datePart.empty() || DateFormat.empty() || timePart.empty() || TimeFormat.empty())
        RaiseConvertError(kInvalidTimestampMessage, Text);
    return rtl::CombineDateTime(ParseDateFmt(datePart, DateFormat, Settings),
                                ParseTimeFmt(timePart, TimeFormat));
}

ShortString FloatToTextSep(char Separator, double Value, const rtl::TFormatSettings& Settings) {
    // The number is first written with the separator of the settings and that character is then
    // exchanged, so both steps must use the same settings.
    return ReplaceChar(FloatToText(Value, Settings).view(), Settings.DecimalSeparator, Separator);
}

ShortString CurrencyToTextSep(char Separator, Currency Value, const rtl::TFormatSettings& Settings) {
    return ReplaceChar(rtl::CurrToStrGeneral(Value, Settings.DecimalSeparator), Settings.DecimalSeparator,
                       Separator);
}

bool TextToDateTimeData(std::span<uint8_t> Buffer, uint8_t FieldType) {
    return TextToDateTime(Buffer, FieldType, [&](const ShortString& text) {
        if (FieldType == fieldtype::Date) return SQLTextToDate(text);
        return FieldType == fieldtype::Time ? SQLTextToTime(text) : SQLTextToTimestamp(text);
    });
}

bool TextToDateTimeDataFmt(std::span<uint8_t> Buffer, uint8_t FieldType, const ShortString& DateFormat,
                           const ShortString& TimeFormat, const rtl::TFormatSettings& Settings) {
    return TextToDateTime(Buffer, FieldType, [&](const ShortString& text) {
        if (FieldType == fieldtype::Date) return ParseDateFmt(text, DateFormat, Settings);
        return FieldType == fieldtype::Time ? ParseTimeFmt(text, TimeFormat)
                                            : ParseTimestampFmt(text, DateFormat, TimeFormat, Settings);
    });
}

bool DateTimeDataToTextFmt(std::span<uint8_t> Buffer, uint8_t FieldType, const ShortString& DateFormat,
                           const ShortString& TimeFormat, const rtl::TFormatSettings& Settings) {
    RequireBufferSize(Buffer, kValueTextBufferSize);
    if (!IsDateTimeType(FieldType)) return true;
    try {
        std::string text;
        if (FieldType == fieldtype::Date) {
            rtl::TTimeStamp stamp{0, rtl::LoadLE<int32_t>(Buffer.data())};
            text = rtl::FormatDateTime(DateFormat, rtl::TimeStampToDateTime(stamp), Settings);
        } else if (FieldType == fieldtype::Time) {
            // Days in a stamp count from 1, so 1 stands in for the date that a stored time lacks.
            rtl::TTimeStamp stamp{rtl::LoadLE<int32_t>(Buffer.data()), 1};
            text = rtl::FormatDateTime(TimeFormat, rtl::TimeStampToDateTime(stamp), Settings);
        } else {
            rtl::TTimeStamp stamp = rtl::MSecsToTimeStamp(rtl::LoadLE<double>(Buffer.data()));
            // The single blank is the one at which ParseTimestampFmt cuts the text again.
            text = rtl::FormatDateTime(DateFormat.str() + " " + TimeFormat.str(),
                                       rtl::TimeStampToDateTime(stamp), Settings);
        }
        WriteBufferText(Buffer, text);
        return true;
    } catch (const rtl::Exception&) {
        WriteBufferText(Buffer, "");
        return false;
    }
}

bool TextToNumberDataFmt(std::span<uint8_t> Buffer, uint8_t FieldType, uint8_t Scale, char Separator,
                         const rtl::TFormatSettings& Settings) {
    RequireBufferSize(Buffer, kValueTextBufferSize);
    if (FieldType != fieldtype::Float && FieldType != fieldtype::BCD) return true;
    try {
        ShortString text = ReadBufferText(Buffer);
        if (FieldType == fieldtype::Float) {
            rtl::StoreLE<double>(Buffer.data(), ToDouble(ParseFloatSep(text, Separator, Settings)));
        } else {
            TBcd bcd;
            // BCD values pass through Currency here and on the way back, so its range and decimals
            // limit what survives.
            CurrencyToBcd(Scale, bcd, ParseCurrencySep(text, Separator, Settings));
            std::memcpy(Buffer.data(), bcd.bytes.data(), TBcd::kSize);
        }
        return true;
    } catch (const rtl::Exception&) {
        if (FieldType == fieldtype::Float) {
            rtl::StoreLE<double>(Buffer.data(), 0.0);
        } else {
            TBcd zero;
            // Scale is capped only here: an exception raised inside this handler would leave the
            // function instead of giving False. A scale of 40 is passed as 32.
            CurrencyToBcd(std::min<uint8_t>(Scale, 32), zero, Currency{});
            std::memcpy(Buffer.data(), zero.bytes.data(), TBcd::kSize);
        }
        return false;
    }
}

bool NumberDataToTextFmt(std::span<uint8_t> Buffer, uint8_t FieldType, char Separator,
                         const rtl::TFormatSettings& Settings) {
    RequireBufferSize(Buffer, kValueTextBufferSize);
    if (FieldType != fieldtype::Float && FieldType != fieldtype::BCD) return true;
    try {
        ShortString text;
        if (FieldType == fieldtype::Float) {
            text = FloatToTextSep(Separator, rtl::LoadLE<double>(Buffer.data()), Settings);
        } else {
            TBcd bcd;
            std::memcpy(bcd.bytes.data(), Buffer.data(), TBcd::kSize);
            text = CurrencyToTextSep(Separator, BcdToCurrency(bcd), Settings);
        }
        WriteBufferText(Buffer, text);
        return true;
    } catch (const rtl::Exception&) {
        // The empty text replaces the stored bytes, so a caller that reads the buffer after False
        // does not take them for text.
        WriteBufferText(Buffer, "");
        return false;
    }
}

}  // namespace zeltra
