/*
 * Tests how text is broken into words for a text index, first with the free functions and then
 * through the engine with a filter hook. The default sets decide what each character does: it ends
 * a word, belongs to it, or is dropped without ending it. The resulting list is sorted and carries
 * a number per word, either its position or its count. The fixture loads the defaults before each
 * test, and its Split turns the list into pairs that compare easily.
 */
#include "engine/foundation/text/text_index_words.h"

#include <gtest/gtest.h>

#include "engine/foundation/core/data_engine.h"

#include <string>
#include <utility>
#include <vector>

namespace zeltra {
namespace {

using Words = std::vector<std::pair<std::string, intptr_t>>;

class TextIndexWords : public ::testing::Test {
protected:
    void SetUp() override { GetTextIndexDefaults(stopWords_, spaceChars_, includeChars_); }

    Words Split(std::string_view text, bool searchMode = false, bool countMode = false,
                const TTextIndexWordFilter& keepWord = {}) {
        TLocaleStringList words;
        // This entry must be gone from the result, which shows that the split empties the list
        // first.
        words.Add("left over");
        SplitTextIndexWords(searchMode, countMode, includeChars_, spaceChars_, words, text, keepWord);
        Words result;
        // The object slot holds a plain number: the zero-based position of the word's first
        // occurrence, or its count in count mode.
        for (int32_t i = 0; i < words.Count(); ++i) result.emplace_back(words.Strings(i), words.Objects(i));
        return result;
    }

    // Split does not apply these by itself; a test passes a filter that looks them up.
    TLocaleStringList stopWords_;
    TCharSet spaceChars_{};
    TCharSet includeChars_{};
};

TEST_F(TextIndexWords, DefaultStopWordsAndCharacterSets) {
    ASSERT_EQ(stopWords_.Count(), 22);
    EXPECT_EQ(stopWords_.Strings(0), "A");
    EXPECT_EQ(stopWords_.Strings(21), "WILL");
    // Found although the entries are in capitals, so the lookup ignores case.
    EXPECT_GE(stopWords_.IndexOf("which"), 0);
    std::string spaces;
    for (int c = 1; c <= 32; ++c) spaces += static_cast<char>(c);
    EXPECT_EQ(CharSetToText(spaceChars_), spaces + "*+,-./:;<=>\\`");
    EXPECT_FALSE(InCharSet(spaceChars_, '\0'));
    std::string include = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz";
    // Stops at 254: character 255 is in neither set, which is why it vanishes from inside a word
    // in the next test.
    for (int c = 128; c <= 254; ++c) include += static_cast<char>(c);
    EXPECT_EQ(CharSetToText(includeChars_), include);
}

TEST_F(TextIndexWords, SeparatorsEndWordsAndOtherCharactersAreDropped) {
    // Words come back in the list's order, each with the position of its first character.
    EXPECT_EQ(Split("well-known, 7 days"), (Words{{"7", 12}, {"days", 14}, {"known", 5}, {"well", 0}}));
    EXPECT_EQ(Split("don't"), (Words{{"dont", 0}}));
    // The brackets and "!" are dropped without ending the word, so x at 1 and y join to "xy"; only
    // the blank at 5 separates.
    EXPECT_EQ(Split("(x)!y z"), (Words{{"xy", 1}, {"z", 6}}));
    EXPECT_EQ(Split("caf\xE9\xFFs"), (Words{{"caf\xE9s", 0}}));
    EXPECT_EQ(Split(""), Words{});
    EXPECT_EQ(Split(" ,.-;\t\r\n"), Words{});
    // The length is given because a plain literal would end at the zero character, which is
    // dropped here.
    EXPECT_EQ(Split(std::string_view("a\0b", 3)), (Words{{"ab", 0}}));
    // A repeated word keeps the position of its first occurrence.
    EXPECT_EQ(Split("Go go"), (Words{{"Go", 0}}));
}

TEST_F(TextIndexWords, SearchModeKeepsTheStarInsideWords) {
    // The star is in the default space set, so outside search mode it ends the word, as "a*b"
    // shows below.
    EXPECT_EQ(Split("data* base", true), (Words{{"base", 6}, {"data*", 0}}));
    EXPECT_EQ(Split("data* base", false), (Words{{"base", 6}, {"data", 0}}));
    EXPECT_EQ(Split("a*b", false), (Words{{"a", 0}, {"b", 2}}));
}

TEST_F(TextIndexWords, WordsAreCutAt61Characters) {
    const std::string run(70, 'w');
    // Positions refer to the source text: 70 letters and a blank put x at 71, although the first
    // word was cut to 61.
    EXPECT_EQ(Split(run + " x"), (Words{{std::string(61, 'w'), 0}, {"x", 71}}));
    EXPECT_EQ(Split(std::string(61, 'v')), (Words{{std::string(61, 'v'), 0}}));
}

TEST_F(TextIndexWords, CountModeCountsOccurrences) {
    EXPECT_EQ(Split("red blue RED Blue green", false, true), (Words{{"blue", 2}, {"green", 1}, {"red", 2}}));
    std::string many;
    for (int i = 0; i < 65540; ++i) many += "x ";
    // The count stops at 65535; a 16-bit counter that wrapped would show 4.
    EXPECT_EQ(Split(many, false, true), (Words{{"x", 65535}}));
}

TEST_F(TextIndexWords, TheWordFilterDropsWords) {
    std::vector<std::string> asked;
    // Called with each word as it is found, in text order rather than list order; false drops the
    // word.
    const auto noStopWords = [&](const rtl::ShortString& word) {
        asked.push_back(word.str());
        return stopWords_.IndexOf(word) < 0;
    };
    EXPECT_EQ(Split("the end of it all", false, false, noStopWords), (Words{{"all", 14}, {"end", 4}}));
    EXPECT_EQ(asked, (std::vector<std::string>{"the", "end", "of", "it", "all"}));
}

}  // namespace
}  // namespace zeltra

namespace zeltra {
namespace {

TEST(EngineWordSplitting, DropsTheWordsTheFilterHookRefuses) {
    TDataEngine& engine = GetDataEngine();
    engine.SetTextIndexTokenFilterHook(
        [](const ShortString& table, const ShortString& field, bool& include, const ShortString& word) {
            // Refuses one word in one field of one table; another table, field or word is let
            // through.
            include = !(table == ShortString("Holvane") && field == ShortString("Comments") &&
                        word == ShortString("sick"));
        });
    TLocaleStringList stopWords;
    TCharSet spaceChars, includeChars;
    engine.GetTextIndexDefaults(stopWords, spaceChars, includeChars);
    TLocaleStringList words;
    engine.SplitTextIndexWords("Holvane", "Comments", false, false, includeChars, spaceChars, words,
                               "home sick today");
    // The hook stays on the engine after the call, so it is removed before other tests split
    // words.
    engine.SetTextIndexTokenFilterHook({});
    int32_t index = 0;
    EXPECT_EQ(words.Count(), 2);
    EXPECT_FALSE(words.Find("sick", index));
    EXPECT_TRUE(words.Find("today", index));
}

}  // namespace
}  // namespace zeltra
