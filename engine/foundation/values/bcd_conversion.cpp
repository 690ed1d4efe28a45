#include "engine/foundation/values/bcd_conversion.h"

#include <string>

#include "platform/rtl/exceptions.h"
#include "platform/rtl/number_text.h"

namespace zeltra {

Currency LegacyDecimalToCurrency(int64_t Value) {
    // The exact decimal text of the 64-bit value: a float text would keep only
    // 15 significant digits and lose the digits of larger values.
    std::string text = std::to_string(Value);
    bool negative = text[0] == '-';
    if (negative) text.erase(0, 1);
    std::size_t decimals = static_cast<std::size_t>(text.back() - '0');
    text.pop_back();
    if (text.size() < decimals) text.insert(0, decimals - text.size(), '0');
    text.insert(text.size() - decimals, ".");
    if (text[0] == '.') text.insert(0, "0");
    if (negative) text.insert(0, "-");
    Currency result;
    if (!rtl::TryStrToCurr(text, result, '.'))
        throw rtl::EConvertError("'" + text + "' is not a valid floating point value");
    return result;
}

}  // namespace zeltra
