/*
 * Answers whether a text would convert by trying the conversion and discarding the value.
 * Whole-number checks use the run-time's Try functions, with a range check for the 16-bit types.
 * Literal checks run the engine's raising readers inside Succeeds, and local date and time checks
 * parse with the caller's settings.
 */
#include "engine/foundation/text/text_validity.h"

#include "engine/foundation/values/literal_text.h"
#include "platform/rtl/date_text.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/number_text.h"

namespace zeltra {

namespace {

// Parses as 32 bits first and then applies the inclusive bounds, so 70000 parses but fails a
// 0..65535 check. The value is read only after a successful parse, since it is not initialised
// before.
bool IntegerInRange(const ShortString& text, int32_t low, int32_t high) {
    int32_t value;
    return rtl::TryStrToInt(text, value) && value >= low && value <= high;
}

// The reader's result is thrown away: getting past the call is what proves the text valid.
// EConvertError is the one exception turned into false.
template <typename Reader>
bool Succeeds(Reader reader) {
    try {
        reader();
        return true;
    } catch (const rtl::EConvertError&) {
        return false;
    }
}

}  // namespace

bool IsValidWordText(const ShortString& Text) {
    return IntegerInRange(Text, 0, 65535);
}

bool IsValidIntegerText(const ShortString& Text) {
    // These bounds exclude no 32-bit value, so the parse alone decides.
    return IntegerInRange(Text, INT32_MIN, INT32_MAX);
}

bool IsValidSmallIntText(const ShortString& Text) {
    return IntegerInRange(Text, -32768, 32767);
}

bool IsValidLargeIntText(const ShortString& Text) {
    int64_t value;
    return rtl::TryStrToInt64(Text, value);
}

bool IsValidBooleanLiteral(const ShortString& Text) {
    return Succeeds([&] { SQLTextToBoolean(Text); });
}

bool IsValidFloatLiteral(const ShortString& Text, const rtl::TFormatSettings& Settings) {
    return Succeeds([&] { SQLTextToFloat(Text, Settings); });
}

bool IsValidBCDLiteral(const ShortString& Text, const rtl::TFormatSettings& Settings) {
    return Succeeds([&] { SQLTextToCurrency(Text, Settings); });
}

bool IsValidDateLiteral(const ShortString& Text) {
    return Succeeds([&] { SQLTextToDate(Text); });
}

bool IsValidTimeLiteral(const ShortString& Text) {
    return Succeeds([&] { SQLTextToTime(Text); });
}

bool IsValidTimestampLiteral(const ShortString& Text) {
    return Succeeds([&] { SQLTextToTimestamp(Text); });
}

bool IsValidLocalDateText(const ShortString& Text, const rtl::TFormatSettings& Settings) {
    rtl::TDateTime value;
    return rtl::TryStrToDate(Text, value, Settings);
}

bool IsValidLocalDateTimeText(const ShortString& Text, const rtl::TFormatSettings& Settings) {
    rtl::TDateTime value;
    return rtl::TryStrToDateTime(Text, value, Settings);
}

bool IsValidLocalTimeText(const ShortString& Text, const rtl::TFormatSettings& Settings) {
    rtl::TDateTime value;
    return rtl::TryStrToTime(Text, value, Settings);
}

}  // namespace zeltra
