/*
 * Keeps message templates, whose %s stands for the rejected text, beside small character helpers.
 * The helpers that change characters return a new string, while trimming just narrows the view it
 * was given.
 */
#pragma once
// Pieces shared by the engine's text conversions: the messages of their
// conversion errors, in one place, and the small text operations they share.
#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>

namespace zeltra {

inline constexpr std::string_view kInvalidDateMessage = "'%s' is not a valid date";
inline constexpr std::string_view kInvalidTimeMessage = "'%s' is not a valid time";
inline constexpr std::string_view kInvalidTimestampMessage = "'%s' is not a valid date and time";
inline constexpr std::string_view kInvalidBooleanMessage = "'%s' is not a valid boolean";
inline constexpr std::string_view kInvalidFloatMessage = "'%s' is not a valid floating point value";
inline constexpr std::string_view kInvalidIntegerMessage = "'%s' is not a valid integer value";

// The cast matters: toupper is undefined for a negative char, which bytes above 127 can be.
inline char UpperChar(char c) {
    return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

inline std::string UpperAscii(std::string_view text) {
    std::string upper(text);
    std::transform(upper.begin(), upper.end(), upper.begin(), UpperChar);
    return upper;
}

// The result points into the caller's characters and must not outlive them. Tabs and line breaks
// stay; a text of blanks gives an empty view.
inline std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}

inline std::string ReplaceChar(std::string_view text, char from, char to) {
    std::string result(text);
    std::replace(result.begin(), result.end(), from, to);
    return result;
}

}  // namespace zeltra
