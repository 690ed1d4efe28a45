#pragma once
// Names drawn by controls that read "&" as the mark of an accelerator key.
#include <string_view>

#include "platform/rtl/short_string.h"

namespace datelib {

// The text with every "&" doubled, so that it draws literally. A text that
// grows past 255 characters ends before the first character that no longer
// fits whole, so no "&" is left single.
rtl::ShortString AndAdjustment(std::string_view text);

}  // namespace datelib
