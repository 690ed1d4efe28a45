#pragma once
// The character classes of the expression scanner and the full-text index,
// and sets of characters kept as 256 bits (bit n is bit n mod 8 of byte
// n div 8, as stored with a table's full-text parameters).
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace zeltra {

using TCharSet = std::array<uint8_t, 32>;

// "A".."Z", "_", "a".."z" and the bytes 128..254.
bool IsIdentStartChar(char ch);
bool IsDigitChar(char ch);
bool IsIdentChar(char ch);
// Allowed inside identifiers after the first character.
bool IsIdentSymbolChar(char ch);
// The default word separators of the full-text index.
bool IsSeparatorChar(char ch);

inline bool InCharSet(const TCharSet& set, char ch) {
    const auto c = static_cast<uint8_t>(ch);
    return (set[c >> 3] >> (c & 7)) & 1;
}
inline void IncludeInCharSet(TCharSet& set, char ch) {
    const auto c = static_cast<uint8_t>(ch);
    set[c >> 3] = static_cast<uint8_t>(set[c >> 3] | (1u << (c & 7)));
}

// The members 1..255 in ascending order; character 0 is never listed.
std::string CharSetToText(const TCharSet& set);
TCharSet TextToCharSet(std::string_view text);

}  // namespace zeltra
