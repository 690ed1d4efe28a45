#pragma once
// Fitting UTF-8 texts into a printed width: cutting a text short, and taking
// one wrapped line at a time off a longer text. Texts are shortened by whole
// characters, never inside a multi-byte character.
#include <functional>
#include <string>
#include <string_view>

namespace report {

using TWidthOf = std::function<double(std::string_view)>;

// The text less as many characters from its end as it takes for its width to
// be at most width; "" when not even one character fits.
std::string TruncateToWidth(std::string_view text, double width, const TWidthOf& widthOf);

// Takes the next line off remaining: up to the next line break, and within
// that as many whole words as fit in width (a word wider than the whole width
// is cut by characters, at least one per line). Blanks at the break are
// dropped. remaining is "" after its last line.
std::string TakeWrappedLine(std::string& remaining, double width, const TWidthOf& widthOf);

}  // namespace report
