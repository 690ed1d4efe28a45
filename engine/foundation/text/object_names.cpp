/*
 * Judges a name in two passes: forbidden bytes in the raw text, then emptiness, length and ".." in
 * the trimmed text.
 */
#include "engine/foundation/text/object_names.h"

#include <algorithm>

#include "engine/foundation/text/text_helpers.h"

namespace zeltra {

bool IsValidObjectName(std::string_view name, bool allowEmpty) {
    // Checked before trimming, which would take control characters off the ends.
    const bool hasForbiddenByte = std::any_of(name.begin(), name.end(), [](char c) {
        // Where char is signed, bytes from 0x80 up would be negative without this cast and be
        // refused as control characters.
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7F || c == '\\' || c == '/' || c == ':';
    });
    if (hasForbiddenByte) return false;
    const std::string_view trimmed = TrimText(name);
    if (trimmed.empty()) return allowEmpty;
    return trimmed.size() <= kMaxObjectNameLength && trimmed.find("..") == std::string_view::npos;
}

}  // namespace zeltra
