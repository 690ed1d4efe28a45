/*
 * Fixes the edge rules of the text helpers: copying and padding, searching, splitting, undoing
 * doubled quotes, trimming, counting and replacing. Most tests walk a table of inputs and wanted
 * results. Related functions are checked against one another on the same cases, such as the
 * forward searches, or the predicted and actual length of a replacement.
 */
#include "engine/foundation/text/text_helpers.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace zeltra {
namespace {

// Character positions start at 1 and counts are clipped: from 5 for 10 in "abcdef" gives "ef". A
// start of 0 acts as 1 without shortening the count, and negative counts give an empty text.
// INT_MIN is included because negating it, or subtracting from it, would overflow.
TEST(TextHelpers, CopiesCountFromOneAndClipToTheText) {
    struct Case {
        const char* what;
        std::string got;
        const char* want;
    };
    // With one more character appended, the wanted one is the 256th, beyond what an 8-bit length
    // could reach.
    const std::string s255(255, 'x');
    for (const auto& c : std::vector<Case>{
             {"left all", LeftText("abc", 3), "abc"},
             {"left more", LeftText("abc", 9), "abc"},
             {"left none", LeftText("abc", 0), ""},
             {"left negative", LeftText("abc", -1), ""},
             {"right one", RightText("abc", 1), "c"},
             {"right more", RightText("abc", 5), "abc"},
             {"right none", RightText("abc", 0), ""},
             {"right most negative", RightText("abc", INT_MIN), ""},
             {"right of empty", RightText("", 2), ""},
             {"sub first", SubText("abcdef", 1, 2), "ab"},
             {"sub last", SubText("abcdef", 6, 1), "f"},
             {"sub past end", SubText("abcdef", 7, 1), ""},
             {"sub clipped", SubText("abcdef", 5, 10), "ef"},
             {"sub start 0 keeps count", SubText("abcdef", 0, 2), "ab"},
             {"sub 255th", SubText(s255 + "y", 256, 1), "y"},
             {"pad", PadLeft("7", 3, '0'), "007"},
             {"pad already long", PadLeft("1234", 3, '0'), "1234"},
             {"pad empty", PadLeft("", 2, ' '), "  "},
             {"repeat", RepeatText("ab", 3), "ababab"},
             {"repeat zero", RepeatText("ab", 0), ""},
             {"repeat negative", RepeatText("ab", -2), ""},
             {"repeat chars zero", RepeatChars("ab", 0), "ab"},
             {"repeat chars one", RepeatChars("ab", 1), "ab"},
             {"repeat chars two", RepeatChars("ab", 2), "abab"},
             {"left chars", LeftChars("abc", 2), "ab"},
             {"right chars", RightChars("abc", 2), "bc"},
             {"right chars beyond length", RightChars("abc", 4), "abc"},
             {"line breaks", RemoveLineBreaks("a\r\nb\nc\r"), "abc"},
         }) {
        EXPECT_EQ(c.got, c.want) << c.what;
    }
}

TEST(TextHelpers, PositionsAreOneBasedAndZeroWhenAbsent) {
    struct Case {
        const char* sub;
        const char* text;
        // The two directions differ for an empty sub: the forward searches report 0, while the
        // backward one reports the length of the text, 3 for "abc". For "bc" in "abcbc" they give
        // 2 and 4.
        int32_t first;
        int32_t last;
    };
    for (auto c : {Case{"a", "abca", 1, 4}, Case{"bc", "abcbc", 2, 4}, Case{"abc", "abc", 1, 1},
                   Case{"x", "abc", 0, 0}, Case{"abcd", "abc", 0, 0}, Case{"a", "", 0, 0},
                   Case{"", "abc", 0, 3}, Case{"", "", 0, 0}}) {
        EXPECT_EQ(TextPos(c.sub, c.text), c.first) << c.sub << " in " << c.text;
        EXPECT_EQ(CharsPos(c.sub, c.text), c.first) << c.sub << " in " << c.text;
        EXPECT_EQ(LastTextPos(c.sub, c.text), c.last) << c.sub << " in " << c.text;
    }
    // 254 times x and then y, so y stands at 255 and the last x at 254.
    const std::string s255 = std::string(254, 'x') + "y";
    EXPECT_EQ(TextPos("y", s255), 255);
    EXPECT_EQ(LastTextPos("x", s255), 254);
}

std::vector<std::string> Split(std::string_view text, std::string_view separator) {
    rtl::TStringList list;
    // An item already in the list proves that SplitText empties it instead of appending.
    list.Add("left over");
    SplitText(text, separator, list);
    std::vector<std::string> items;
    // List items count from 0, unlike positions in a text.
    for (int32_t i = 0; i < list.Count(); ++i) items.push_back(list.Strings(i));
    return items;
}

TEST(TextHelpers, SplitsAtSeparators) {
    using Items = std::vector<std::string>;
    // Two separators in a row enclose an empty item and a leading one follows an empty item, but a
    // trailing one adds nothing: "a,b," has two items, ",a" has two as well.
    EXPECT_EQ(Split("a,,b", ","), (Items{"a", "", "b"}));
    EXPECT_EQ(Split("a,b,", ","), (Items{"a", "b"}));
    EXPECT_EQ(Split(",a", ","), (Items{"", "a"}));
    EXPECT_EQ(Split("", ","), Items{});
    EXPECT_EQ(Split("a::b", "::"), (Items{"a", "b"}));
    // An empty separator is never found, so the text is one item (no endless loop).
    EXPECT_EQ(Split("abc", ""), Items{"abc"});

    std::string rest = "key=value=more";
    // Cuts the item and its separator out of rest in place. Only the first "=" is used up, so the
    // second stays for a later call.
    EXPECT_EQ(ExtractFirstItem(rest, "="), "key");
    EXPECT_EQ(rest, "value=more");
    rest = "single";
    // Without a separator the whole text is the item and rest ends up empty, so a caller can loop
    // until nothing is left.
    EXPECT_EQ(ExtractFirstItem(rest, "="), "single");
    EXPECT_EQ(rest, "");
}

// Pairs collapse from left to right and a single quote stays: three quotes become two, six become
// three. The enclosing quotes of 'abc' are therefore kept.
TEST(TextHelpers, UnquoteUndoesDoubledQuotesOnly) {
    struct Case {
        char quote;
        const char* text;
        const char* want;
    };
    // A blank as the quote character collapses pairs of both kinds; a given quote leaves pairs of
    // the other kind alone.
    for (auto c :
         {Case{'\'', "it''s", "it's"}, Case{'\'', "'abc'", "'abc'"}, Case{'"', "\"\"\"\"", "\"\""},
          Case{'\'', "a\"\"b", "a\"\"b"}, Case{'"', "a''b", "a''b"}, Case{' ', "a''b\"\"c", "a'b\"c"},
          Case{'\'', "''''''", "'''"}, Case{'\'', "'''", "''"}, Case{'\'', "", ""}, Case{'\'', "'", "'"}}) {
        EXPECT_EQ(UnquoteText(c.quote, c.text), c.want) << c.text;
    }
}

TEST(TextHelpers, SqlTrimCountAndReplace) {
    std::string s = "xxabcxx";
    TrimCharLeft(s, 'x');
    EXPECT_EQ(s, "abcxx");
    TrimCharRight(s, 'x');
    EXPECT_EQ(s, "abc");
    // Nothing but the trimmed character: both ends meet and the text becomes empty.
    s = "xxxx";
    TrimCharBoth(s, 'x');
    EXPECT_EQ(s, "");
    s = "  a b  ";
    TrimCharBoth(s, ' ');
    EXPECT_EQ(s, "a b");

    // Matches do not overlap. In "aaaaa" they start at 1 and 3, and the fifth letter is left over,
    // so the count is 2 as for "aaaa".
    EXPECT_EQ(CountOccurrences("aa", "aaaa"), 2);
    EXPECT_EQ(CountOccurrences("aa", "aaaaa"), 2);
    EXPECT_EQ(CountOccurrences("x", "abc"), 0);
    EXPECT_EQ(CountOccurrences("", "abc"), 0);

    struct Case {
        const char* oldText;
        const char* newText;
        const char* text;
        const char* want;
    };
    // Inserted text is not searched again, or "an" replaced by "an" would go on forever. "aaaaa"
    // becomes "bb" plus the unmatched "a".
    for (auto c : {Case{"aa", "b", "aaaaa", "bba"}, Case{"a", "xyz", "banana", "bxyznxyznxyz"},
                   Case{"an", "an", "banana", "banana"}, Case{"q", "r", "banana", "banana"},
                   Case{"", "r", "banana", "banana"}, Case{"banana", "", "banana", ""}}) {
        const std::string got = ReplaceChars(c.oldText, c.newText, c.text);
        EXPECT_EQ(got, c.want) << c.oldText << " -> " << c.newText;
        // The length worked out in advance must equal the real one: "banana" with three times "a"
        // to "xyz" is 6 + 3 * 2 = 12.
        EXPECT_EQ(ReplacedLength(c.oldText, c.newText, c.text), static_cast<int64_t>(got.size()));
    }
}

}  // namespace
}  // namespace zeltra
