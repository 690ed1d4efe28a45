#include "engine/foundation/text/pattern_match.h"

#include <array>
#include <vector>

#include "platform/rtl/ansi_case.h"

namespace zeltra {

namespace {

enum class TokenKind : uint8_t { Literal, AnyOne, Star };

struct Token {
    TokenKind kind;
    char ch;
};

// The wildcard pattern cut into tokens, read left to right as the match reads
// it. Runs of stars are folded into one star: inside a pattern the run matches
// what one star matches, because the characters after it need text anyway.
// At the end a star may be left only while text remains, so a final run of
// two or more stars needs at least one character and becomes "any one
// character" plus a star, while a single final star also matches nothing.
std::vector<Token> WildcardTokens(std::string_view pattern, bool sqlMode, std::string_view escape) {
    const char star = sqlMode ? '%' : '*';
    const bool hasEscape = escape.size() == 1;
    std::vector<Token> tokens;
    tokens.reserve(pattern.size() + 1);
    std::size_t trailingStars = 0;
    for (std::size_t j = 0; j < pattern.size(); ++j) {
        const char ch = pattern[j];
        if (hasEscape && ch == escape[0] && j + 1 < pattern.size()) {
            tokens.push_back({TokenKind::Literal, pattern[++j]});
        } else if (ch == star) {
            if (trailingStars++ == 0) tokens.push_back({TokenKind::Star, ch});
            continue;
        } else {
            tokens.push_back({sqlMode && ch == '_' ? TokenKind::AnyOne : TokenKind::Literal, ch});
        }
        trailingStars = 0;
    }
    if (trailingStars >= 2) tokens.insert(tokens.end() - 1, Token{TokenKind::AnyOne, '_'});
    return tokens;
}

// For every pattern position, whether the rest of the pattern from there
// compares equal to "%" under the locale. Comparing the whole rest at every
// step of the match would cost its length each time; instead each character
// is classed once: ignored by the locale (it equals the empty text), equal
// to "%", or anything else. A rest equals "%" when, up to its first zero byte
// (where a compared text ends), it holds one character equal to "%" and
// otherwise only ignored ones. Only the pattern's tail is classed: further
// back, past a second "%" or any other character, no rest can equal "%"
// again until a zero byte starts a new compared text.
std::vector<bool> RestEqualsStar(int32_t locale, std::string_view pattern, TLocaleCompareStrings compare) {
    enum class CharClass : uint8_t { Unknown, Ignored, Star, Other };
    std::array<CharClass, 256> classes{};
    const auto classOf = [&](char ch) {
        CharClass& known = classes[static_cast<uint8_t>(ch)];
        if (known == CharClass::Unknown) {
            const std::string_view one(&ch, 1);
            known = compare(locale, one, "", 0, false) == 0    ? CharClass::Ignored
                    : compare(locale, one, "%", 0, false) == 0 ? CharClass::Star
                                                               : CharClass::Other;
        }
        return known;
    };
    std::vector<bool> equals(pattern.size() + 1, false);
    int stars = 0;
    bool possible = true;
    for (std::size_t p = pattern.size(); p-- > 0;) {
        if (pattern[p] == '\0') {
            stars = 0;
            possible = true;
            continue;
        }
        if (!possible) continue;
        const CharClass charClass = classOf(pattern[p]);
        if (charClass == CharClass::Star) ++stars;
        possible = charClass != CharClass::Other && stars <= 1;
        equals[p] = possible && stars == 1;
    }
    return equals;
}

}  // namespace

bool WildcardMatch(std::string_view text, std::string_view pattern, bool sqlMode, std::string_view escape,
                   bool caseSensitive) {
    const std::vector<Token> tokens = WildcardTokens(pattern, sqlMode, escape);
    const auto matches = [caseSensitive](const Token& token, char ch) {
        if (token.kind == TokenKind::AnyOne) return true;
        return caseSensitive ? token.ch == ch : rtl::AnsiUpperChar(token.ch) == rtl::AnsiUpperChar(ch);
    };
    // Greedy match that returns only to the most recent star: a later star can
    // absorb whatever an earlier one would, so older choices never need revisiting.
    std::size_t t = 0;
    std::size_t j = 0;
    std::size_t starToken = tokens.size();
    std::size_t starText = 0;
    while (t < text.size()) {
        if (j < tokens.size() && tokens[j].kind == TokenKind::Star) {
            starToken = j++;
            starText = t;
        } else if (j < tokens.size() && matches(tokens[j], text[t])) {
            ++j;
            ++t;
        } else if (starToken < tokens.size()) {
            j = starToken + 1;
            t = ++starText;
        } else {
            return false;
        }
    }
    if (j < tokens.size() && tokens[j].kind == TokenKind::Star) ++j;
    return j == tokens.size();
}

bool LikeMatch(int32_t locale, std::string_view text, std::string_view pattern, char escape,
               TLocaleCompareStrings compare) {
    // Characters compare under the language part of the locale; a used-up
    // pattern equals no text character.
    const int32_t charLocale = locale & 0xFFFF;
    const auto sameChar = [&](std::size_t t, std::size_t p) {
        return p < pattern.size() &&
               compare(charLocale, text.substr(t, 1), pattern.substr(p, 1), 0, false) == 0;
    };
    const std::vector<bool> restEqualsStar = RestEqualsStar(locale, pattern, compare);
    std::size_t t = 0;
    std::size_t p = 0;
    std::size_t savedT = 0;
    std::size_t savedP = 0;
    bool saved = false;
    // Only the most recent "%" is kept to return to, which bounds the work by
    // text length times pattern length.
    const auto backtrack = [&] {
        if (!saved) return false;
        p = savedP;
        t = savedT + 1;
        saved = false;
        return true;
    };
    for (;;) {
        if (restEqualsStar[p]) return true;
        if (t == text.size()) {
            if (p == pattern.size()) return true;
            if (!backtrack()) return false;
            continue;
        }
        const bool escaped = escape != '\0' && p < pattern.size() && pattern[p] == escape;
        if (escaped) {
            ++p;
        } else if (p < pattern.size() && pattern[p] == '%') {
            savedP = p++;
            savedT = t;
            saved = true;
            continue;
        } else if (p < pattern.size() && pattern[p] == '_') {
            ++p;
            ++t;
            continue;
        }
        if (sameChar(t, p)) {
            ++p;
            ++t;
        } else if (!backtrack()) {
            return false;
        }
    }
}

}  // namespace zeltra
