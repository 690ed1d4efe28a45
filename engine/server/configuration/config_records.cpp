/*
 * Orders and matches names without regard to case, and finds a user's rights by taking the first
 * pattern that fits.
 */
#include "engine/server/configuration/config_records.h"

#include <algorithm>

#include "engine/foundation/text/pattern_match.h"
#include "platform/rtl/ansi_case.h"

namespace zeltra {

bool TNameLess::operator()(std::string_view a, std::string_view b) const {
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i) {
        // Compared as unsigned bytes, so characters from 0x80 up sort after the letters even where
        // char is signed.
        const auto x = static_cast<uint8_t>(rtl::AnsiUpperChar(a[i]));
        const auto y = static_cast<uint8_t>(rtl::AnsiUpperChar(b[i]));
        if (x != y) return x < y;
    }
    // With equal beginnings the shorter name comes first: "AB" before "abc".
    return a.size() < b.size();
}

bool NameMatches(std::string_view name, std::string_view pattern) {
    return WildcardMatch(name, pattern, /*sqlMode=*/false, /*escape=*/"", /*caseSensitive=*/false);
}

uint32_t GetUserRights(const TRightsList& users, std::string_view userName) {
    for (const auto& [pattern, rights] : users)
        if (NameMatches(userName, pattern)) return rights;
    return 0;
}

}  // namespace zeltra
