/*
 * Supplies default stop words and character sets, and cuts a text into words in one pass. The
 * splitter gathers include characters in a buffer and, at a space character or the end of the
 * text, offers the buffered word to the filter before storing it with its position or count.
 */
#include "engine/foundation/text/text_index_words.h"

#include <algorithm>
#include <string>

namespace zeltra {

namespace {

constexpr const char* kDefaultStopWords[] = {"A",   "AN",   "AND",  "BE",    "FOR",  "HOW", "IN",   "IS",
                                             "IT",  "OF",   "ON",   "OR",    "THAT", "THE", "THIS", "TO",
                                             "WAS", "WHAT", "WHEN", "WHICH", "WHY",  "WILL"};

}  // namespace

void GetTextIndexDefaults(TLocaleStringList& stopWords, TCharSet& spaceChars, TCharSet& includeChars) {
    stopWords.SetCapacity(static_cast<int32_t>(std::size(kDefaultStopWords)));
    for (const char* word : kDefaultStopWords) stopWords.Add(word);
    spaceChars = TCharSet{};
    includeChars = TCharSet{};
    // Byte 0 joins neither set, so with these defaults the splitter drops it and its neighbours
    // join.
    for (int c = 1; c <= 32; ++c) IncludeInCharSet(spaceChars, static_cast<char>(c));
    for (int c = 33; c <= 255; ++c) {
        const auto ch = static_cast<char>(c);
        if (IsSeparatorChar(ch)) IncludeInCharSet(spaceChars, ch);
        if (IsIdentChar(ch)) IncludeInCharSet(includeChars, ch);
    }
}

void SplitTextIndexWords(bool searchMode, bool countMode, const TCharSet& includeChars,
                         const TCharSet& spaceChars, TLocaleStringList& words, std::string_view text,
                         const TTextIndexWordFilter& keepWord) {
    words.Clear();
    std::string word;
    std::size_t start = 0;
    const auto emit = [&] {
        if (!keepWord || keepWord(rtl::ShortString(word))) {
            if (countMode) {
                const int32_t index = words.Add(word);
                // Counting relies on Add returning the entry already there for a repeated word,
                // whose object is the count so far.
                words.PutObject(index, std::min(words.Objects(index) + 1, kMaxTextIndexWordCount));
            } else {
                words.AddObject(word, static_cast<intptr_t>(start));
            }
        }
        word.clear();
    };
    for (std::size_t j = 0; j < text.size(); ++j) {
        const char ch = text[j];
        const bool searchStar = searchMode && ch == '*';
        // The space test comes first, so a character in both sets ends a word.
        if (InCharSet(spaceChars, ch) && !searchStar) {
            if (!word.empty()) emit();
        } else if (InCharSet(includeChars, ch) || searchStar) {
            if (word.empty()) start = j;
            // Surplus characters are skipped while the word stays open: 70 letters in a row give
            // one word of 61.
            if (word.size() < kMaxTextIndexWordLength) word += ch;
        }
    }
    // The last word may have no space character after it to end it.
    if (!word.empty()) emit();
}

}  // namespace zeltra
