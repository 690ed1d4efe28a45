/*
 * Compares texts without regard to case by handing them as short strings to the operating system's
 * text comparison; name keys first lose the blanks at both ends.
 */
#include "engine/foundation/list_comparers.h"

#include "platform/os/locale_text.h"

namespace zeltra {
namespace {

std::string_view Trimmed(std::string_view text) {
    // Unsigned, so that bytes from 128 up do not count as blanks where char is signed.
    const auto isBlank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return text;
}

}  // namespace

int CompareTextNoCase(std::string_view a, std::string_view b) {
    return os::CompareShortText(rtl::ShortString(a), rtl::ShortString(b));
}

int CompareNameKeys(std::string_view searched, std::string_view name) {
    return CompareTextNoCase(Trimmed(searched), Trimmed(name));
}

}  // namespace zeltra
