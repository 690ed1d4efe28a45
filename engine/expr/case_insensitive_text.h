#pragma once
// Case-insensitive equality of Windows-1252 texts, as the expression language
// compares keywords, column names and qualifiers.
#include <string_view>

namespace zeltra {

bool SameTextIgnoringCase(std::string_view a, std::string_view b);

}  // namespace zeltra
