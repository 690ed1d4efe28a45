/*
 * Converts date, time and date-time values between their native forms, the platform's
 * floating-point date value and text. One class serves all three, and each conversion switches on
 * the data type. Reads go through ReadValue and writes end in SetAsDateTime, so these two must
 * agree on the native form and on the size DataSize reports.
 */
#include "platform/dataset/fields/date_time_fields.h"

#include "platform/rtl/date_format.h"
#include "platform/rtl/date_text.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format_settings.h"

namespace dataset {

int32_t TDateTimeField::DataSize() const {
    return DataType() == ftDateTime ? sizeof(double) : sizeof(int32_t);
}

bool TDateTimeField::ReadValue(rtl::TDateTime& value) const {
    // Set before the null checks, so that AsDateTime can ignore the result and return 0 for a null
    // field.
    value = 0;
    switch (DataType()) {
        case ftDate: {
            int32_t day = 0;
            if (!GetNative(day)) return false;
            value = rtl::TimeStampToDateTime(rtl::TTimeStamp{0, day});
            return true;
        }
        case ftTime: {
            int32_t msecs = 0;
            if (!GetNative(msecs)) return false;
            // kDateDelta is day 0 of TDateTime, so the result is a pure fraction: 21600000 ms
            // (06:00) reads as 0.25.
            value = rtl::TimeStampToDateTime(rtl::TTimeStamp{msecs, rtl::kDateDelta});
            return true;
        }
        default: {
            double msecs = 0;
            if (!GetNative(msecs)) return false;
            value = rtl::TimeStampToDateTime(rtl::MSecsToTimeStamp(msecs));
            return true;
        }
    }
}

Variant TDateTimeField::AsVariant() const {
    rtl::TDateTime value = 0;
    return ReadValue(value) ? Variant::FromDate(value) : Variant::Null();
}

std::string TDateTimeField::AsString() const {
    rtl::TDateTime value = 0;
    if (!ReadValue(value)) return {};
    const char* pattern = DataType() == ftDate ? "ddddd" : DataType() == ftTime ? "tt" : "c";
    return rtl::FormatDateTime(pattern, value, rtl::DefaultFormatSettings());
}

void TDateTimeField::SetAsString(std::string_view value) {
    // Empty text makes the field null, the counterpart of AsString, which returns empty text for
    // null.
    if (value.empty()) return Clear();
    const rtl::TFormatSettings& settings = rtl::DefaultFormatSettings();
    rtl::TDateTime parsed = 0;
    bool valid = false;
    const char* kind = "date and time";
    switch (DataType()) {
        case ftDate:
            valid = rtl::TryStrToDate(value, parsed, settings);
            kind = "date";
            break;
        case ftTime:
            valid = rtl::TryStrToTime(value, parsed, settings);
            kind = "time";
            break;
        default:
            valid = rtl::TryStrToDateTime(value, parsed, settings);
    }
    // Thrown before anything is written, so the field keeps its old value.
    if (!valid) throw rtl::EConvertError("'" + std::string(value) + "' is not a valid " + kind);
    SetAsDateTime(parsed);
}

rtl::TDateTime TDateTimeField::AsDateTime() const {
    rtl::TDateTime value = 0;
    ReadValue(value);
    return value;
}

void TDateTimeField::SetAsDateTime(rtl::TDateTime value) {
    // The split gives each type its part: from 2.25 a time field stores 21600000 and reads back
    // 0.25, while a date field reads back 2.
    const rtl::TTimeStamp stamp = rtl::DateTimeToTimeStamp(value);
    switch (DataType()) {
        case ftDate:
            SetNative(stamp.Date);
            break;
        case ftTime:
            SetNative(stamp.Time);
            break;
        default:
            SetNative(rtl::TimeStampToMSecs(stamp));
    }
}

}  // namespace dataset
