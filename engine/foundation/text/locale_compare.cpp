/*
 * Hands the comparison to the operating system layer after fitting the length limit into a signed
 * 32-bit number.
 */
#include "engine/foundation/text/locale_compare.h"

#include <algorithm>
#include <limits>

#include "platform/os/locale_text.h"

namespace zeltra {

int LocaleCompareTexts(int32_t locale, std::string_view s1, std::string_view s2, uint32_t maxLength,
                       bool ignoreCase) {
    // A limit above 2147483647 is capped there, as a plain cast could turn it negative; 0 stays 0.
    const auto limit = static_cast<int32_t>(std::min<uint32_t>(maxLength, std::numeric_limits<int32_t>::max()));
    return os::LocaleCompareStrings(static_cast<uint32_t>(locale), s1, s2, limit, ignoreCase);
}

}  // namespace zeltra
