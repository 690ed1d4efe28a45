/*
 * Converts integers and floating or fixed-point numbers to text and back through the runtime's
 * parsers. Each reader raises EConvertError when its parser refuses the text, so a returned value
 * has been parsed in full.
 */
#include "engine/foundation/values/number_text.h"

#include <string>

#include "engine/foundation/values/conversion_text.h"
#include "engine/foundation/values/literal_text.h"
#include "platform/rtl/number_text.h"

namespace zeltra {

ShortString IntegerToText(int64_t Value) {
    return std::to_string(Value);
}

int32_t TextToInteger(const ShortString& Text) {
    int32_t value;
    if (!rtl::TryStrToInt(Text, value)) RaiseConvertError(kInvalidIntegerMessage, Text);
    return value;
}

int64_t TextToLargeInt(const ShortString& Text) {
    int64_t value;
    if (!rtl::TryStrToInt64(Text, value)) RaiseConvertError(kInvalidIntegerMessage, Text);
    return value;
}

long double ParseFloatSep(const ShortString& Text, char Separator, const rtl::TFormatSettings& Settings) {
    // With a comma in the settings and "." as Separator, both 1.5 and 1,5 read as the same number.
    // The error message quotes the text after this replacement, so a bad 1.5x is reported as 1,5x.
    std::string text = ReplaceChar(Text.view(), Separator, Settings.DecimalSeparator);
    long double value;
    if (!rtl::TryStrToFloat(text, value, Settings.DecimalSeparator))
        RaiseConvertError(kInvalidFloatMessage, text);
    return value;
}

rtl::Currency ParseCurrencySep(const ShortString& Text, char Separator,
                               const rtl::TFormatSettings& Settings) {
    std::string text = ReplaceChar(Text.view(), Separator, Settings.DecimalSeparator);
    rtl::Currency value;
    if (!rtl::TryStrToCurr(text, value, Settings.DecimalSeparator))
        RaiseConvertError(kInvalidFloatMessage, text);
    return value;
}

ShortString FloatToText(long double Value, const rtl::TFormatSettings& Settings) {
    return rtl::FloatToStrGeneral(Value, Settings.DecimalSeparator);
}

}  // namespace zeltra
