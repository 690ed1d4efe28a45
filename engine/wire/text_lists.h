#pragma once
// Lists of names in requests and replies: an int32 count, then one text
// parameter per name.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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
inline std::vector<rtl::ShortString> ReadTextList(TMessageReader& reader) {
    const auto count = reader.ReadValue<int32_t>();
    std::vector<rtl::ShortString> texts;
    for (int32_t i = 0; i < count; ++i) texts.push_back(reader.ReadShortString());
    return texts;
}

}  // namespace zeltra
