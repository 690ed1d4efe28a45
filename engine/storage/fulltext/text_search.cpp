// The text tests of filters and SQL, answered from one record's text without
// the index. The search text is split with "*" as a word character; a search
// word ending in "*" asks for every word of the field that starts with the
// characters before it, any other word for an equal word (stop words ask for
// nothing). Words compare ignoring case in the table's locale.
//
// Prefixes are matched by one pass over the field's words: the words are
// sorted, but a binary search that stops at any match of a prefix would miss
// the matches before it.
#include <algorithm>
#include <cstdint>
#include <limits>

#include "engine/storage/storage_cursor.h"

namespace zeltra {
namespace {

// A search word that asks for the start of a word: its characters before the "*".
bool IsPrefixWord(std::string_view word, std::string_view& prefix) {
    if (word.empty() || word.back() != '*') return false;
    prefix = word.substr(0, word.size() - 1);
    return true;
}

bool StartsWith(const TLocaleStringList& words, int32_t index, std::string_view prefix) {
    // An empty prefix compares no character: every word starts with it.
    return prefix.empty() || words.Compare()(words.GetLocaleID(), words.Strings(index), prefix,
                                             static_cast<uint32_t>(prefix.size()), true) == 0;
}

}  // namespace

bool TStorageCursor::TextSearch(const ShortString& fieldName, std::string_view fieldText,
                                std::string_view searchText) {
    TLocaleStringList searchWords;
    SplitTextIntoWords(fieldName, true, false, searchWords, searchText);
    TLocaleStringList words;
    FieldTextWords(fieldName, fieldText, false, words);
    for (int32_t n = 0; n < searchWords.Count(); ++n) {
        const std::string& word = searchWords.Strings(n);
        std::string_view prefix;
        int32_t index = 0;
        if (IsPrefixWord(word, prefix)) {
            bool found = false;
            for (; index < words.Count() && !found; ++index) found = StartsWith(words, index, prefix);
            if (!found) return false;
        } else if (!IsStopWord(word) && !words.Find(word, index)) {
            return false;
        }
    }
    return true;
}

int32_t TStorageCursor::TextOccurs(const ShortString& fieldName, std::string_view fieldText,
                                   std::string_view searchText) {
    TLocaleStringList searchWords;
    SplitTextIntoWords(fieldName, true, false, searchWords, searchText);
    TLocaleStringList words;
    FieldTextWords(fieldName, fieldText, true, words);
    int64_t total = 0;
    for (int32_t n = 0; n < searchWords.Count(); ++n) {
        const std::string& word = searchWords.Strings(n);
        std::string_view prefix;
        int32_t index = 0;
        if (IsPrefixWord(word, prefix)) {
            for (; index < words.Count(); ++index)
                if (StartsWith(words, index, prefix)) total += words.Objects(index);
        } else if (!IsStopWord(word) && words.Find(word, index)) {
            total += words.Objects(index);
        }
    }
    // Each word counts at most 65,535 times, but search words may count one word again and again.
    return static_cast<int32_t>(std::min<int64_t>(total, std::numeric_limits<int32_t>::max()));
}

}  // namespace zeltra
