#pragma once
// Lists of names in requests and replies: an int32 count, then one text
// parameter per name.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "engine/foundation/core/raise_error.h"
#include "engine/wire/message_reader.h"
#include "engine/wire/message_writer.h"
#include "platform/rtl/short_string.h"

namespace zeltra {

inline std::string_view TextOf(const rtl::ShortString& text) {
    return text.view();
}
inline std::string_view TextOf(const std::string& text) {
    return text;
}

template <typename Texts>
void WriteTextList(TMessageWriter& writer, const Texts& texts) {
    writer.WriteValue<int32_t>(static_cast<int32_t>(texts.size()));
    for (const auto& text : texts) writer.WriteText(TextOf(text));
}

// A count beyond the parameters sent ends at the first missing one (15002).
// A negative count, or one whose names would take more than maxBytes once
// held, raises 15002 before any is held: an empty name costs 4 bytes on the
// wire but a whole slot in the list.
inline std::vector<rtl::ShortString> ReadTextList(
    TMessageReader& reader, std::size_t maxBytes = std::numeric_limits<std::size_t>::max()) {
    const auto count = reader.ReadValue<int32_t>();
    if (count < 0 || static_cast<std::size_t>(count) > maxBytes / sizeof(rtl::ShortString))
        RaiseMalformedReply();
    std::vector<rtl::ShortString> texts;
    for (int32_t i = 0; i < count; ++i) texts.push_back(reader.ReadShortString());
    return texts;
}

}  // namespace zeltra
