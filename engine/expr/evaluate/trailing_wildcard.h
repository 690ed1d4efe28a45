#pragma once
// Whether a comparison text is a prefix followed only by wildcards, so that
// comparing with it can compare the prefix alone: "Sm*" in a filter, "Sm%" in
// LIKE. Escape makes a wildcard literal, except in the first character of the
// text, where an escape is not recognised.
#include <string_view>

namespace zeltra {

// True when Wildcard occurs in Text only in one unescaped trailing run.
bool EndsWithWildcard(std::string_view Text, char Wildcard, char Escape);

}  // namespace zeltra
