#pragma once
// The two pattern languages of the engine: the wildcard of file, user and
// database name lists, and SQL LIKE. Both run in time bounded by the product
// of text and pattern length, whatever the pattern, since patterns arrive from
// clients and filters.
#include <cstdint>
#include <string_view>

#include "engine/foundation/text/locale_compare.h"

namespace zeltra {

// Whole-text match. The star ("*", or "%" in SQL mode) matches any run of
// characters, "_" any one character in SQL mode; an Escape of exactly one
// character makes the next pattern character literal. A text used up while
// pattern characters remain fails unless just a single star remains.
bool WildcardMatch(std::string_view text, std::string_view pattern, bool sqlMode, std::string_view escape,
                   bool caseSensitive);

// SQL LIKE under Locale: "%" matches any run of characters, "_" one
// character, Escape (character 0 for none) makes the next pattern character
// literal. Case counts; Compare orders characters under the locale.
bool LikeMatch(int32_t locale, std::string_view text, std::string_view pattern, char escape,
               TLocaleCompareStrings compare = kDefaultLocaleCompare);

}  // namespace zeltra
