#pragma once
// The words of a text as the full-text index sees them: space characters end
// a word, include characters make it up, and every other character is dropped
// so that its neighbours join. The engine's default parameters serve every
// table that has not stored its own.
#include <cstdint>
#include <functional>
#include <string_view>

#include "engine/foundation/text/char_classes.h"
#include "engine/foundation/text/locale_string_list.h"
#include "platform/rtl/short_string.h"

namespace zeltra {

// Characters of a word beyond this are dropped.
inline constexpr std::size_t kMaxTextIndexWordLength = 61;
// The most occurrences a word's count records.
inline constexpr intptr_t kMaxTextIndexWordCount = 65535;

// Appends the default stop words to StopWords and fills both sets with the
// default space and include characters.
void GetTextIndexDefaults(TLocaleStringList& stopWords, TCharSet& spaceChars, TCharSet& includeChars);

// Asked for every word found; False drops the word. The engine's word-filter
// hook is reached through it.
using TTextIndexWordFilter = std::function<bool(const rtl::ShortString& word)>;

// Clears Words and fills it with the words of Text. Each word's value is the
// 0-based position of its first character, or in CountMode its number of
// occurrences (at most 65535). In SearchMode "*" belongs to words. Case is
// left as it is.
void SplitTextIndexWords(bool searchMode, bool countMode, const TCharSet& includeChars,
                         const TCharSet& spaceChars, TLocaleStringList& words, std::string_view text,
                         const TTextIndexWordFilter& keepWord = {});

}  // namespace zeltra
