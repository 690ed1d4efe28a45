#include "platform/rtl/wrap_text.h"

namespace rtl {

std::string WrapText(std::string_view text, std::string_view lineBreak, std::string_view breakChars,
                     std::size_t maxColumn) {
    std::string result;
    result.reserve(text.size() + text.size() / maxColumn * lineBreak.size());
    std::size_t lineStart = 0;
    std::size_t lastBreak = std::string::npos;  // where the current line may be cut
    for (const char c : text) {
        if (c == '\r' || c == '\n') {
            result += c;
            lineStart = result.size();
            lastBreak = std::string::npos;
            continue;
        }
        // Cut before this character would make the line too long, so no line passes the width.
        if (result.size() - lineStart >= maxColumn && lastBreak != std::string::npos) {
            result.insert(lastBreak, lineBreak);
            lineStart = lastBreak + lineBreak.size();
            lastBreak = std::string::npos;
        }
        result += c;
        if (breakChars.find(c) != std::string_view::npos) lastBreak = result.size();
    }
    return result;
}

}  // namespace rtl
