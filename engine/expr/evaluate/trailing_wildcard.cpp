#include "engine/expr/evaluate/trailing_wildcard.h"

#include <algorithm>

namespace zeltra {

bool EndsWithWildcard(std::string_view Text, char Wildcard, char Escape) {
    if (Text.empty()) return false;
    if (Text.front() == Wildcard && Escape != Wildcard)
        return std::ranges::all_of(Text, [Wildcard](char c) { return c == Wildcard; });
    auto escaped = [&](std::size_t at) { return at > 1 && Text[at - 1] == Escape; };
    const std::size_t last = Text.size() - 1;
    std::size_t at = Text.find(Wildcard);
    if (at == std::string_view::npos) return false;
    // A wildcard inside the text is allowed only as part of the trailing run or as a literal.
    while (at != last) {
        if (Text[at + 1] != Wildcard && !escaped(at)) return false;
        at = Text.find(Wildcard, at + 1);
        if (at == std::string_view::npos) return false;
    }
    return !escaped(at);
}

}  // namespace zeltra
