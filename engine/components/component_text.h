#pragma once
// Texts as the components hand them to the engine: short strings cut at
// 255 characters, and names with the engine's "\" separators.
#include <algorithm>
#include <string>
#include <string_view>

#include "platform/rtl/short_string.h"

namespace zeltra {

inline rtl::ShortString Cut(std::string_view text) {
    return rtl::ShortString(text.substr(0, 255));
}

// Every "/" replaced by "\".
inline std::string WithEngineDelimiters(std::string text) {
    std::replace(text.begin(), text.end(), '/', '\\');
    return text;
}

}  // namespace zeltra
