#pragma once
// How engine texts compare under a locale identifier. Lists and matchers that
// need a locale's order are handed a comparison of this shape; locale 0 is the
// engine's byte order, which needs nothing from the operating system.
#include <cstdint>
#include <string_view>

namespace zeltra {

// -1, 0 or 1. MaxLength 0 compares the whole texts (a shorter text sorts first);
// MaxLength n > 0 compares at most n characters of each.
using TLocaleCompareStrings = int (*)(int32_t locale, std::string_view s1, std::string_view s2,
                                      uint32_t maxLength, bool ignoreCase);

// The byte order of locale 0: unsigned bytes, of upper-cased copies when
// IgnoreCase. The locale argument is not looked at.
int ByteOrderCompareStrings(int32_t locale, std::string_view s1, std::string_view s2, uint32_t maxLength,
                            bool ignoreCase);

// The comparison used wherever none is handed in. It is byte order until the
// collation of the other locales is wired in here.
inline constexpr TLocaleCompareStrings kDefaultLocaleCompare = ByteOrderCompareStrings;

}  // namespace zeltra
