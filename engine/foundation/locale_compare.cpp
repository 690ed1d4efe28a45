/*
 * Orders two texts by their first differing byte, and by length when one is the start of the
 * other.
 */
#include "engine/foundation/locale_compare.h"

#include <algorithm>

#include "platform/rtl/ansi_case.h"

namespace zeltra {

int ByteOrderCompareStrings(int32_t /*locale*/, std::string_view s1, std::string_view s2, uint32_t maxLength,
                            bool ignoreCase) {
    if (maxLength > 0) {
        s1 = s1.substr(0, std::min<std::size_t>(s1.size(), maxLength));
        s2 = s2.substr(0, std::min<std::size_t>(s2.size(), maxLength));
    }
    const std::size_t common = std::min(s1.size(), s2.size());
    for (std::size_t i = 0; i < common; ++i) {
        const char c1 = ignoreCase ? rtl::AnsiUpperChar(s1[i]) : s1[i];
        const char c2 = ignoreCase ? rtl::AnsiUpperChar(s2[i]) : s2[i];
        // Compared unsigned, so a byte such as 0xE4 sorts after 'z' even where char is signed.
        if (c1 != c2) return static_cast<uint8_t>(c1) < static_cast<uint8_t>(c2) ? -1 : 1;
    }
    // With no difference in the common part the longer text sorts last: "abc" against "ab" gives
    // 1, but 0 with maxLength 2.
    return (s1.size() > s2.size()) - (s1.size() < s2.size());
}

}  // namespace zeltra
