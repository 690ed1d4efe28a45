#pragma once
// Case mapping of Windows-1252 text, the code page every engine text is kept
// in: the mapping the original platform applied under a Western locale, so
// upper-cased names and keys come out byte for byte as they did there.
#include <string>
#include <string_view>

namespace rtl {

// The upper-case form of one Windows-1252 character; characters without one
// are returned unchanged.
char AnsiUpperChar(char ch);

// A copy of Text with every character upper-cased.
std::string AnsiUpperCase(std::string_view text);

// True when both texts have the same length and equal characters after
// upper-casing.
bool AnsiSameText(std::string_view a, std::string_view b);

}  // namespace rtl
