/*
 * Converts numbers to text and back; a text that does not parse as an integer goes to
 * RaiseConvertError, which quotes it in the message.
 */
#include "engine/foundation/number_text.h"

#include <string>

#include "engine/foundation/literal_text.h"
#include "platform/rtl/number_text.h"

namespace zeltra {

ShortString IntegerToText(int64_t Value) {
    return std::to_string(Value);
}

int32_t TextToInteger(const ShortString& Text) {
    int32_t value;
    if (!rtl::TryStrToInt(Text, value)) RaiseConvertError("'%s' is not a valid integer value", Text);
    return value;
}

int64_t TextToLargeInt(const ShortString& Text) {
    int64_t value;
    if (!rtl::TryStrToInt64(Text, value)) RaiseConvertError("'%s' is not a valid integer value", Text);
    return value;
}

ShortString FloatToText(long double Value, const rtl::TFormatSettings& Settings) {
    // Only the decimal separator is taken from Settings; its thousand separator and currency
    // fields have no effect here.
    return rtl::FloatToStrGeneral(Value, Settings.DecimalSeparator);
}

}  // namespace zeltra
