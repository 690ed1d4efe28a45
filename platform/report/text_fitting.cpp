/*
 * Cuts UTF-8 text to a width measured by the caller's function, stepping over continuation bytes
 * so that each cut falls between characters. TruncateToWidth shortens from the end, while
 * TakeWrappedLine eats its text from the front and is meant to be called until nothing remains.
 */
#include "platform/report/text_fitting.h"

namespace report {

namespace {

bool IsContinuationByte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// The start of the character that ends text[0, end).
size_t PreviousCharacter(std::string_view text, size_t end) {
    // Needs end above 0. For the bytes 61 C3 A9 and end 3, the step back from A9 to C3 gives 1.
    size_t start = end - 1;
    while (start > 0 && IsContinuationByte(text[start])) --start;
    return start;
}

size_t NextCharacter(std::string_view text, size_t start) {
    size_t end = start + 1;
    while (end < text.size() && IsContinuationByte(text[end])) ++end;
    return end;
}

size_t LineBreakLength(std::string_view text, size_t at) {
    if (at >= text.size()) return 0;
    if (text.compare(at, 2, "\r\n") == 0) return 2;
    return text[at] == '\r' || text[at] == '\n' ? 1 : 0;
}

// The longest prefix of line, cut at a blank when one allows it, that fits.
size_t FittingLength(std::string_view line, double width, const TWidthOf& widthOf) {
    size_t best = 0;
    // The search stops at the first prefix that is too wide, so it relies on widths not shrinking
    // as text grows. At one unit per byte and width 5, "aa bb cc" fits up to the blanks at 2 and
    // 5, giving 5.
    for (size_t blank = line.find(' '); blank != std::string_view::npos; blank = line.find(' ', blank + 1)) {
        if (blank == 0) continue;
        if (widthOf(line.substr(0, blank)) > width) break;
        best = blank;
    }
    if (best > 0) return best;
    // The first word alone is too wide: cut it by characters.
    size_t end = NextCharacter(line, 0);
    while (end < line.size()) {
        const size_t candidate = NextCharacter(line, end);
        if (widthOf(line.substr(0, candidate)) > width) break;
        end = candidate;
    }
    // At least one character is returned even if it is wider than width, so each wrapped line
    // makes progress.
    return end;
}

}  // namespace

std::string TruncateToWidth(std::string_view text, double width, const TWidthOf& widthOf) {
    size_t end = text.size();
    while (end > 0 && widthOf(text.substr(0, end)) > width) end = PreviousCharacter(text, end);
    return std::string(text.substr(0, end));
}

std::string TakeWrappedLine(std::string& remaining, double width, const TWidthOf& widthOf) {
    const std::string_view text = remaining;
    size_t lineEnd = 0;
    while (lineEnd < text.size() && LineBreakLength(text, lineEnd) == 0) ++lineEnd;
    const std::string_view line = text.substr(0, lineEnd);

    size_t take = line.size();
    size_t skip = LineBreakLength(text, lineEnd);
    if (!line.empty() && widthOf(line) > width) {
        take = FittingLength(line, width, widthOf);
        skip = 0;
        while (take + skip < line.size() && line[take + skip] == ' ') ++skip;
        // When only blanks followed the cut, the line break goes with them; otherwise the next
        // call would return an extra empty line.
        if (take + skip == line.size()) skip += LineBreakLength(text, lineEnd);
    }
    std::string result(line.substr(0, take));
    while (!result.empty() && result.back() == ' ') result.pop_back();
    remaining.erase(0, take + skip);
    return result;
}

}  // namespace report
