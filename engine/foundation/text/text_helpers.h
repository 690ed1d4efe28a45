#pragma once
// Text operations of the engine's library and the SQL string functions. Positions
// are 1-based at this interface, as the SQL functions and their callers count
// them; 0 means "not found". A search for an empty text never finds it.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/rtl/string_list.h"

namespace zeltra {

// Text preceded by PadChar until it is Length characters long.
std::string PadLeft(std::string_view text, int32_t length, char padChar);
// Text Count times; empty for Count <= 0.
std::string RepeatText(std::string_view text, int32_t count);
std::string LeftText(std::string_view text, int32_t count);
std::string RightText(std::string_view text, int32_t count);
// Count characters from 1-based Start, clipped to the text; a Start below 1 counts as 1.
std::string SubText(std::string_view text, int32_t start, int32_t count);
int32_t TextPos(std::string_view subText, std::string_view text);
// The last start position at which SubText lies wholly inside Text; an empty
// SubText gives the length of Text.
int32_t LastTextPos(std::string_view subText, std::string_view text);
// The text before the first Separator; Text keeps what follows it. Without a
// separator the whole text is the item and Text is left empty.
std::string ExtractFirstItem(std::string& text, std::string_view separator);
// Clears List and adds the items between separators; a trailing separator adds
// no empty last item.
void SplitText(std::string_view text, std::string_view separator, rtl::TStringList& list);
std::string RemoveLineBreaks(std::string_view text);
// The run-time's trim: blanks and control characters off both ends.
std::string_view TrimText(std::string_view text);
// Undoes doubled quote characters inside Text, leaving the outer ones: with
// "'" or '"' only that kind, with any other Quote both kinds.
std::string UnquoteText(char quote, std::string_view text);

// The SQL string functions.
void TrimCharLeft(std::string& text, char ch);
void TrimCharRight(std::string& text, char ch);
void TrimCharBoth(std::string& text, char ch);
inline std::string LeftChars(std::string_view source, int32_t count) {
    return LeftText(source, count);
}
inline std::string RightChars(std::string_view source, int32_t count) {
    return RightText(source, count);
}
// Source Count times, and at least once.
std::string RepeatChars(std::string_view source, int32_t count);
// Engine text is single-byte, so a character position is a byte position.
inline int32_t CharsPos(std::string_view subText, std::string_view text) {
    return TextPos(subText, text);
}
// Non-overlapping occurrences, searched left to right.
int32_t CountOccurrences(std::string_view subText, std::string_view text);
// The length of Text after ReplaceChars; 64-bit, as the product can pass 2^31.
int64_t ReplacedLength(std::string_view oldText, std::string_view newText, std::string_view text);
// Text with every non-overlapping OldText, left to right, replaced by NewText.
std::string ReplaceChars(std::string_view oldText, std::string_view newText, std::string_view text);

}  // namespace zeltra
