#pragma once
// Texts of a report are a user's own (names, reasons, comments): in HTML and
// RTF output every one of them passes through these, so no text can become
// markup or a control word.
#include <string>
#include <string_view>

namespace report {

// & < > " ' as character references; everything else as it is (UTF-8).
std::string EscapeHtml(std::string_view utf8);

// \ { } as control symbols, characters beyond ASCII as \uN? (UTF-16 units,
// signed, with "?" for readers without Unicode), other control characters
// left out.
std::string EscapeRtf(std::string_view utf8);

}  // namespace report
