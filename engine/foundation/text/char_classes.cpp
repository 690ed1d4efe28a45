/*
 * Sorts single bytes into character classes by their code and converts 256-bit character sets to
 * and from plain text.
 */
#include "engine/foundation/text/char_classes.h"

namespace zeltra {

bool IsIdentStartChar(char ch) {
    // Made unsigned first, since a signed char could not fall in the range 128 to 254.
    const auto c = static_cast<uint8_t>(ch);
    return (c >= 'A' && c <= 'Z') || c == '_' || (c >= 'a' && c <= 'z') || (c >= 128 && c <= 254);
}

bool IsDigitChar(char ch) {
    return ch >= '0' && ch <= '9';
}

bool IsIdentChar(char ch) {
    return IsIdentStartChar(ch) || IsDigitChar(ch);
}

bool IsIdentSymbolChar(char ch) {
    return ch == '!' || ch == '$' || ch == '@';
}

bool IsSeparatorChar(char ch) {
    return std::string_view("*+,-./:;<=>\\`").find(ch) != std::string_view::npos;
}

std::string CharSetToText(const TCharSet& set) {
    std::string text;
    // The counter is an int, as a uint8_t would wrap from 255 to 0 and never end the loop.
    for (int c = 1; c < 256; ++c)
        if (InCharSet(set, static_cast<char>(c))) text += static_cast<char>(c);
    return text;
}

TCharSet TextToCharSet(std::string_view text) {
    TCharSet set{};
    for (char ch : text) IncludeInCharSet(set, ch);
    return set;
}

}  // namespace zeltra
