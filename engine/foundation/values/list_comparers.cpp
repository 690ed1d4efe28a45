#include "engine/foundation/values/list_comparers.h"

#include "engine/foundation/text/text_helpers.h"
#include "platform/os/locale_text.h"

namespace zeltra {

int CompareTextNoCase(std::string_view a, std::string_view b) {
    return os::CompareShortText(rtl::ShortString(a), rtl::ShortString(b));
}

int CompareFileNames(std::string_view a, std::string_view b) {
    // Locale 0 is no collation: bytes after the code page's upper-casing.
    return os::LocaleCompareStrings(0, a, b, 0, true);
}

int CompareNameKeys(std::string_view searched, std::string_view name) {
    return CompareFileNames(TrimText(searched), TrimText(name));
}

}  // namespace zeltra
