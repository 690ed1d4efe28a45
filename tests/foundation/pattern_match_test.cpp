/*
 * Checks two pattern matchers: WildcardMatch, with a plain and an SQL set of wildcards, and
 * LikeMatch, which compares characters through a locale comparison. Tables fix the edge cases by
 * hand. Then simple reference matchers are run beside the real ones on every short word over small
 * alphabets chosen to hit the special characters. The last tests use patterns that punish
 * backtracking and bound the characters compared.
 */
#include "engine/foundation/text/pattern_match.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/rtl/ansi_case.h"

namespace zeltra {
namespace {

TEST(WildcardMatch, NormalAndSqlModes) {
    struct Case {
        const char* text;
        const char* pattern;
        bool sqlMode;
        const char* escape;
        bool caseSensitive;
        bool want;
    };
    // A star matches an empty rest of the text only when it is the whole rest of the pattern. So
    // "ab" fits "ab*" but not "ab**", while "abc" fits "ab**" because the first star takes nothing
    // and the second takes c.
    for (auto c : {
             Case{"customer.dat", "*.DAT", false, "", false, true},
             Case{"customer.dat", "*.DAT", false, "", true, false},
             Case{"", "*", false, "", false, true},
             Case{"", "**", false, "", false, false},
             Case{"", "", false, "", false, true},
             Case{"a", "", false, "", false, false},
             Case{"", "a", false, "", false, false},
             Case{"ab", "ab*", false, "", false, true},
             Case{"ab", "ab**", false, "", false, false},
             Case{"abc", "ab**", false, "", false, true},
             Case{"abc", "**c", false, "", false, true},
             Case{"abc", "a_c", false, "", false, false},
             Case{"a_c", "a_c", false, "", false, true},
             Case{"abc", "a_c", true, "", false, true},
             Case{"abc", "a%", true, "", false, true},
             Case{"a*c", "a*c", true, "", false, true},
             Case{"abc", "a*c", true, "", false, false},
             Case{"abc", "a%c", false, "", false, false},
             Case{"a%", "a%", false, "", false, true},
             // Escapes make the next pattern character literal in both modes.
             Case{"a*", "a\\*", false, "\\", false, true},
             Case{"ab", "a\\*", false, "\\", false, false},
             Case{"a%", "a\\%", true, "\\", false, true},
             Case{"ab", "a\\%", true, "\\", false, false},
             Case{"a_", "a\\_", true, "\\", false, true},
             Case{"ab", "a\\_", true, "\\", false, false},
             Case{"a\\", "a\\", false, "\\", false, true},
             // Only a one-character escape can ever equal a pattern character.
             Case{"ab", "a\\*", false, "\\\\", false, false},
             Case{"a\\b", "a\\*", false, "", false, true},
             // An escape equal to the star: a lone star is still a star.
             Case{"a*", "a**", false, "*", false, true},
             Case{"ab", "a**", false, "*", false, false},
             Case{"abc", "a*", false, "*", false, true},
             Case{"\xE9T\xC9", "\xC9t\xE9", false, "", false, true},
         }) {
        EXPECT_EQ(WildcardMatch(c.text, c.pattern, c.sqlMode, c.escape, c.caseSensitive), c.want)
            << c.text << " against " << c.pattern << (c.sqlMode ? " (SQL)" : "") << " escape " << c.escape;
    }
}

// The match as its definition reads, recursing at every star: the meaning
// that the linear-time match must keep.
bool ReferenceMatch(std::string_view t, std::string_view p, bool sqlMode, std::string_view escape) {
    const char star = sqlMode ? '%' : '*';
    // Characters are always compared without regard to case here, so the real matcher must be
    // called with caseSensitive false.
    const auto same = [](char a, char b) { return rtl::AnsiUpperChar(a) == rtl::AnsiUpperChar(b); };
    // This test must stay first. It lets a lone star match an empty text, and it keeps a final
    // star a wildcard even when the escape is the same character.
    if (p.size() == 1 && p[0] == star) return true;
    // Past this line the text has at least one character, which the uses of t[0] and t.substr(1)
    // below need.
    if (t.empty()) return p.empty();
    // An escape needs a character after it. As the last pattern character it falls through and is
    // compared as itself, so the text "a\" matches the pattern "a\".
    if (escape.size() == 1 && p.size() >= 2 && p[0] == escape[0])
        return same(t[0], p[1]) && ReferenceMatch(t.substr(1), p.substr(2), sqlMode, escape);
    // The star either takes nothing and is dropped, or takes one character and stays. Trying both
    // at each star grows fast, so this form suits only short words.
    if (!p.empty() && p[0] == star)
        return ReferenceMatch(t, p.substr(1), sqlMode, escape) ||
               ReferenceMatch(t.substr(1), p, sqlMode, escape);
    if (sqlMode && !p.empty() && p[0] == '_')
        return ReferenceMatch(t.substr(1), p.substr(1), sqlMode, escape);
    return !p.empty() && same(t[0], p[0]) && ReferenceMatch(t.substr(1), p.substr(1), sqlMode, escape);
}

// Returns each word of up to maxLength letters, the empty one included, with shorter words first.
// Five letters and length 4 give 1 + 5 + 25 + 125 + 625 = 781 words.
std::vector<std::string> AllWords(std::string_view alphabet, std::size_t maxLength) {
    std::vector<std::string> words{""};
    std::size_t from = 0;
    for (std::size_t length = 1; length <= maxLength; ++length) {
        // The words from from to to are those of the previous length. The end is fixed before the
        // loop, because the loop appends to the same vector and would otherwise never catch up.
        // Indices stay valid when the vector moves its storage.
        const std::size_t to = words.size();
        for (std::size_t i = from; i < to; ++i)
            for (char ch : alphabet) words.push_back(words[i] + ch);
        from = to;
    }
    return words;
}

TEST(WildcardMatch, AgreesWithTheRecursiveDefinitionOnEverySmallCase) {
    // 781 patterns times 781 texts in two modes with three escapes make about 3.7 million
    // comparisons, which is why the words stop at four characters.
    const auto patterns = AllWords("a*%_\\", 4);
    const auto texts = AllWords("aB*%\\", 4);
    int mismatches = 0;
    for (bool sqlMode : {false, true}) {
        // The third escape equals the star of the current mode, where the order of the checks
        // decides the meaning.
        for (const char* escape : {"", "\\", sqlMode ? "%" : "*"}) {
            for (const auto& p : patterns) {
                for (const auto& t : texts) {
                    const bool want = ReferenceMatch(t, p, sqlMode, escape);
                    // The counter rises only on a mismatch, because && stops earlier otherwise.
                    // All mismatches count, but only the first ten are printed.
                    if (WildcardMatch(t, p, sqlMode, escape, false) != want && ++mismatches <= 10)
                        ADD_FAILURE() << t << " against " << p << " sql " << sqlMode << " escape " << escape;
                }
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
}

TEST(WildcardMatch, HostilePatternsStillGiveTheRightAnswer) {
    // Without a b in the text every way of sharing the letters among the seven stars fails, so a
    // matcher that tried them all would not finish in reasonable time.
    const std::string as(255, 'a');
    EXPECT_FALSE(WildcardMatch(as, "*a*a*a*a*a*a*b", false, "", false));
    EXPECT_TRUE(WildcardMatch(as + "b", "*a*a*a*a*a*a*b", false, "", false));
    EXPECT_FALSE(LikeMatch(0, as, "%a%a%a%a%a%a%b", '\0'));
    EXPECT_TRUE(LikeMatch(0, as + "b", "%a%a%a%a%a%a%b", '\0'));
}

TEST(LikeMatch, PercentUnderscoreAndEscape) {
    struct Case {
        const char* text;
        const char* pattern;
        char escape;
        bool want;
    };
    // An escape of '\0' means none, and case counts under the default comparison. An escape at the
    // very end has nothing to make literal, so "a\" doesn't match "a". In "abcabd" against "%ab_"
    // the first ab leaves text over, so the match has to retry and finds abd at offset 3.
    for (auto c : {
             Case{"abc", "a%c", '\0', true},
             Case{"abc", "%b", '\0', false},
             Case{"abc", "%b%", '\0', true},
             Case{"abc", "_b_", '\0', true},
             Case{"abc", "__", '\0', false},
             Case{"abc", "abc", '\0', true},
             Case{"abc", "ABC", '\0', false},
             Case{"abc", "ab", '\0', false},
             Case{"ab", "abc", '\0', false},
             Case{"a%", "a\\%", '\\', true},
             Case{"ab", "a\\%", '\\', false},
             Case{"a%b", "a\\%", '\\', false},
             Case{"a_", "a\\_", '\\', true},
             Case{"ab", "a\\_", '\\', false},
             Case{"a\\", "a\\\\", '\\', true},
             Case{"a", "a\\", '\\', false},
             Case{"", "%", '\0', true},
             Case{"", "", '\0', true},
             Case{"", "_", '\0', false},
             Case{"a", "", '\0', false},
             Case{"a", "a%", '\0', true},
             Case{"a", "a%%", '\0', false},
             Case{"ab", "a%%", '\0', true},
             Case{"abcabd", "%ab_", '\0', true},
             Case{"mississippi", "%iss%pi", '\0', true},
             Case{"mississippi", "%iss%ppi%x", '\0', false},
         }) {
        EXPECT_EQ(LikeMatch(0, c.text, c.pattern, c.escape), c.want)
            << c.text << " LIKE " << c.pattern << " escape " << c.escape;
    }
}

TEST(LikeMatch, ComparesCharactersWithTheLocaleComparisonItIsGiven) {
    const TLocaleCompareStrings ignoringCase = [](int32_t locale, std::string_view a, std::string_view b,
                                                  uint32_t maxLength, bool) {
        // The caller's case flag is dropped and true is passed instead, so the same text and
        // pattern match with this comparison and fail without it.
        return LocaleCompareTexts(locale, a, b, maxLength, true);
    };
    EXPECT_TRUE(LikeMatch(0x0407, "ABC", "a%c", '\0', ignoringCase));
    EXPECT_FALSE(LikeMatch(0x0407, "ABC", "a%c", '\0'));
}

// LIKE as its definition reads: at every step the whole rest of the pattern
// is compared with "%" under the locale, and characters one by one.
bool ReferenceLike(int32_t locale, std::string_view text, std::string_view pattern, char escape) {
    // A position past the pattern's end equals nothing, which also makes a trailing escape fail.
    // Single characters are compared with only the low 16 bits of the locale, unlike the test of
    // the whole rest below, which uses the full value.
    const auto sameChar = [&](std::size_t t, std::size_t p) {
        return p < pattern.size() &&
               LocaleCompareTexts(locale & 0xFFFF, text.substr(t, 1), pattern.substr(p, 1), 0, false) == 0;
    };
    // One saved star is enough: a later star replaces it, since whatever the earlier one could
    // still take, the later one can take too.
    std::size_t t = 0, p = 0, savedT = 0, savedP = 0;
    bool saved = false;
    for (;;) {
        // Comparing the whole rest, not just one character, matters under a locale: a rest that
        // the collation treats as equal to "%" ends the match at once. It must come before the
        // check for the end of the text, so that "a" matches "a%".
        if (LocaleCompareTexts(locale, pattern.substr(p), "%", 0, false) == 0) return true;
        bool backtrack = false;
        if (t == text.size()) {
            if (p == pattern.size()) return true;
            backtrack = true;
        } else {
            const bool escaped = escape != '\0' && p < pattern.size() && pattern[p] == escape;
            // After the step past the escape, control goes straight to sameChar, so a following %
            // or _ is compared literally.
            if (escaped) {
                ++p;
            } else if (p < pattern.size() && pattern[p] == '%') {
                // The position of the star itself is saved, not the one after it, and the star
                // first takes nothing.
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
            } else {
                backtrack = true;
            }
        }
        if (backtrack) {
            if (!saved) return false;
            // The pattern returns to the star with the text one character further on, and the next
            // round saves the star again. For "ab" against "%c" the tries start at 0, 1 and 2; at
            // 2 the text is used up with nothing saved, so the loop ends with false. A star is
            // saved only before the text's end, so savedT + 1 never passes it.
            p = savedP;
            t = savedT + 1;
            saved = false;
        }
    }
}

TEST(LikeMatch, AgreesWithItsDefinitionUnderALocaleOnEverySmallCase) {
    // A soft hyphen is ignored by the collation, a zero byte ends a compared
    // text, and case counts.
    const std::string_view patternAlphabet("a%_\\\xAD\0", 6);
    // The lengths are given explicitly because both alphabets end in a zero byte, where a view
    // built from the bare literal would stop.
    const std::string_view textAlphabet("aA%\xAD\0", 5);
    // Six letters up to length 4 give 1555 patterns and five letters up to length 3 give 156
    // texts, so the four settings make about 970,000 comparisons.
    const auto patterns = AllWords(patternAlphabet, 4);
    const auto texts = AllWords(textAlphabet, 3);
    int mismatches = 0;
    for (int32_t locale : {0x0409, 0}) {
        for (char escape : {'\0', '\\'}) {
            for (const auto& p : patterns) {
                for (const auto& t : texts) {
                    const bool want = ReferenceLike(locale, t, p, escape);
                    if (LikeMatch(locale, t, p, escape) != want && ++mismatches <= 10)
                        ADD_FAILURE()
                            << ::testing::PrintToString(t) << " LIKE " << ::testing::PrintToString(p)
                            << " locale " << locale << " escape " << escape << " want " << want;
                }
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
}

// Characters handed to the comparison, counted across calls.
std::size_t comparedCharacters = 0;

// Adds up the full lengths of both views, even if the comparison itself stops early, so handing
// over long rests of a pattern is counted at full cost. The counter is global and must be set to 0
// before each measured call.
int CountingCompare(int32_t locale, std::string_view a, std::string_view b, uint32_t maxLength,
                    bool ignoreCase) {
    comparedCharacters += a.size() + b.size();
    return LocaleCompareTexts(locale, a, b, maxLength, ignoreCase);
}

TEST(LikeMatch, WorkUnderALocaleStaysWithinTextTimesPattern) {
    // Nearly every start in the text matches a hundred letters before failing on the b. Comparing
    // the whole pattern rest at each of those steps would pass a million characters, while the
    // bound is 4 * 301 * 103 = 124,012.
    const std::string text(300, 'a');
    const std::string pattern = "%" + std::string(100, 'a') + "b";
    comparedCharacters = 0;
    EXPECT_FALSE(LikeMatch(0x0409, text, pattern, '\0', CountingCompare));
    EXPECT_LE(comparedCharacters, 4 * (text.size() + 1) * (pattern.size() + 1));
    comparedCharacters = 0;
    EXPECT_TRUE(LikeMatch(0x0409, text + "b", pattern, '\0', CountingCompare));
    // The text is one character longer in this call, hence + 2 where the first bound has + 1.
    EXPECT_LE(comparedCharacters, 4 * (text.size() + 2) * (pattern.size() + 1));
}

}  // namespace
}  // namespace zeltra
