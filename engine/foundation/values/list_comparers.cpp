#include "engine/foundation/values/list_comparers.h"

#include "engine/foundation/text/text_helpers.h"
#include "platform/os/locale_text.h"

namespace zeltra {
int CompareTextNoCase(std::string_view a, std::string_view b) {
    return os::CompareShortText(rtl::ShortString(a), rtl::ShortString(b));
}

int CompareNameKeys(std::string_view searched, std::string_view name) {
    return CompareTextNoCase(TrimText(searched), TrimText(name));
}

}  // namespace zeltra
