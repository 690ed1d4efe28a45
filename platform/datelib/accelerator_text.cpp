/*
 * Copies the text in one pass, testing the length before each append: after 254 characters, an "&"
 * ends the result.
 */
#include "platform/datelib/accelerator_text.h"

#include <string>

namespace datelib {

rtl::ShortString AndAdjustment(std::string_view text) {
    std::string result;
    for (char c : text) {
        const std::size_t width = c == '&' ? 2 : 1;
        if (result.size() + width > rtl::ShortString::kMaxLength) break;
        result.append(width, c);
    }
    return result;
}

}  // namespace datelib
