#pragma once
// How engine texts compare under a locale identifier. Lists and matchers that
// need a locale's order are handed a comparison of this shape, so tests can
// hand in one of their own.
#include <cstdint>
#include <string_view>

namespace zeltra {

// -1, 0 or 1. A text ends at its first zero byte. MaxLength 0 compares the
// whole texts (a shorter text sorts first); MaxLength n > 0 compares at most n
// characters of each.
using TLocaleCompareStrings = int (*)(int32_t locale, std::string_view s1, std::string_view s2,
                                      uint32_t maxLength, bool ignoreCase);

// The locale's collation, accents ignored; locale 0 is unsigned byte order.
int LocaleCompareTexts(int32_t locale, std::string_view s1, std::string_view s2, uint32_t maxLength,
                       bool ignoreCase);

inline constexpr TLocaleCompareStrings kDefaultLocaleCompare = LocaleCompareTexts;

}  // namespace zeltra
