// Text search and occurrence counts, checked against a plain count of the
// words of random texts over a small vocabulary: prefixes ending in "*",
// stop words, several words, case.
#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "storage/support/text_index_fixture.h"
#include "support/temp_folder.h"

namespace zeltra {
namespace {

using fixtures::TTextCursor;
using fixtures::TTextDatabase;

// The words share beginnings and differ in case, so one prefix can match several: "dat*" takes in
// dat, data, Data and database.
const std::vector<std::string> kVocabulary = {"com",  "Computer", "COMPANY", "comet", "the", "a",    "data",
                                              "Data", "database", "dat",     "an",    "ant", "x_y9", "Zeta"};
// None of these holds a word character or the apostrophe, which joins the parts around it instead
// of separating them.
const std::vector<std::string> kSeparators = {" ", ", ", "-", " . ", "\t"};
// Must agree with the stop words the table uses, or the expected values go wrong. Entries are
// upper case because they are looked up with upper-cased words.
const std::set<std::string> kStopWords = {"A",   "AN",   "AND",  "BE",    "FOR",  "HOW", "IN",   "IS",
                                          "IT",  "OF",   "ON",   "OR",    "THAT", "THE", "THIS", "TO",
                                          "WAS", "WHAT", "WHEN", "WHICH", "WHY",  "WILL"};

std::string Upper(std::string text) {
    // The cast matters because toupper is undefined for negative values, which a plain char may
    // hold.
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// The words of a text as upper-cased runs of letters, digits and "_"
// (and "*" in a search), with their counts.
std::map<std::string, int32_t> CountWords(const std::string& text, bool search) {
    std::map<std::string, int32_t> counts;
    std::string word;
    // The added space ends the last word, which would otherwise never be counted when the text
    // stops on a word character.
    for (char c : text + " ") {
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || (search && c == '*')) {
            word += c;
        } else if (!word.empty()) {
            ++counts[Upper(word)];
            word.clear();
        }
    }
    return counts;
}

// Found starts as true and each word asked for can only clear it, so a search without such words
// succeeds with a count of 0.
struct TExpected {
    bool Found = true;
    int32_t Occurrences = 0;
};

TExpected BruteForce(const std::string& text, const std::string& search) {
    const auto words = CountWords(text, false);
    TExpected expected;
    // Repeated search words fall into one map entry and count once, but "data" and "data*" are two
    // entries and both add their matches.
    for (const auto& [searchWord, unused] : CountWords(search, true)) {
        int32_t occurrences = 0;
        if (searchWord.back() == '*') {
            const std::string prefix = searchWord.substr(0, searchWord.size() - 1);
            // Words of the text are not checked against the stop list, so "a*" over "a an ant"
            // counts 3.
            for (const auto& [word, count] : words)
                if (word.starts_with(prefix)) occurrences += count;
            expected.Found = expected.Found && occurrences > 0;
        } else if (!kStopWords.contains(searchWord)) {
            const auto found = words.find(searchWord);
            occurrences = found == words.end() ? 0 : found->second;
            expected.Found = expected.Found && occurrences > 0;
        }
        // A stop word adds 0 here and leaves Found alone.
        expected.Occurrences += occurrences;
    }
    return expected;
}

class TextSearchTest : public ::testing::Test {
protected:
    void TearDown() override { database_.Close(table_); }

    ostest::TempFolder folder_;
    TTextDatabase database_{folder_.Path()};
    TDataTable& table_ = database_.Create();
    TTextCursor cursor_{table_};
};

TEST_F(TextSearchTest, SearchesAndCountsAgreeWithAPlainCountOfTheWords) {
    // The fixed seed repeats the same rounds on every run of a build, so a failure can be
    // reproduced.
    std::mt19937 random(23);
    auto pick = [&](const std::vector<std::string>& from) {
        return from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(random)];
    };
    int32_t found = 0;
    for (int round = 0; round < 400; ++round) {
        std::string text;
        // Zero words give an empty text. Each word is followed by a separator, so neighbours never
        // run together.
        for (int n = std::uniform_int_distribution(0, 12)(random); n > 0; --n)
            text += pick(kVocabulary) + pick(kSeparators);
        std::string search;
        for (int n = std::uniform_int_distribution(1, 3)(random); n > 0; --n) {
            std::string word = pick(kVocabulary);
            // About half the words are cut to between one letter and their full length and made
            // prefixes: "comet" may become "c*", "com*" or "comet*".
            if (random() % 2 == 0)
                word =
                    word.substr(0, std::uniform_int_distribution<std::size_t>(1, word.size())(random)) + "*";
            search += word + " ";
        }
        SCOPED_TRACE("text \"" + text + "\", search \"" + search + "\"");
        const TExpected expected = BruteForce(text, search);
        // No row is appended: the text is handed straight to the cursor, with "Body" naming the
        // field.
        EXPECT_EQ(cursor_.TextSearch("Body", text, search), expected.Found);
        EXPECT_EQ(cursor_.TextOccurs("Body", text, search), expected.Occurrences);
        found += expected.Found ? 1 : 0;
    }
    // Both answers were met often.
    EXPECT_GT(found, 50);
    // Of 400 rounds, 51 to 349 must be hits. A change to the vocabulary or to the cutting of words
    // can move this share.
    EXPECT_LT(found, 350);
}

TEST_F(TextSearchTest, EdgeCasesOfSearches) {
    struct TCase {
        const char* Text;
        const char* Search;
        bool Found;
        int32_t Occurrences;
    };
    // The expected values are written by hand, since BruteForce would split "don't" into DON and
    // T. In the "data* zeta" case the prefix matches four words and zeta none, so the count is 4
    // although the search fails.
    const TCase cases[] = {
        {"The computer and the COMPANY", "com*", true, 2},
        {"The computer and the COMPANY", "the", true, 0},  // a stop word asks for nothing
        {"nothing here", "and", true, 0},
        {"data data DATA database", "DATA", true, 3},         // each repetition counts
        {"data data DATA database", "data* zeta", false, 4},  // every word must be found
        {"alpha beta", "*", true, 2},                         // an empty prefix starts every word
        {"", "alpha", false, 0},
        {"alpha beta", "", true, 0},
        {"e-mail", "mail", true, 1},  // "-" separates words
        {"don't", "dont", true, 1},   // "'" is dropped and the parts join
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.Text) + " / " + c.Search);
        EXPECT_EQ(cursor_.TextSearch("Body", c.Text, c.Search), c.Found);
        EXPECT_EQ(cursor_.TextOccurs("Body", c.Text, c.Search), c.Occurrences);
    }
}

}  // namespace
}  // namespace zeltra
