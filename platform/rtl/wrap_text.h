#pragma once
// Word wrap of a text into lines of a given width: a line is broken after
// the last break character that still fits, and a line without one stays
// whole however long it is. Line breaks already in the text start a new line.
#include <cstddef>
#include <string>
#include <string_view>

namespace rtl {

inline constexpr std::string_view kDefaultWrapBreakChars = " -,\t";

std::string WrapText(std::string_view text, std::string_view lineBreak = "\r\n",
                     std::string_view breakChars = kDefaultWrapBreakChars, std::size_t maxColumn = 80);

}  // namespace rtl
