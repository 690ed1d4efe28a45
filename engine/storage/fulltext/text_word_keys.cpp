// The word keys of one field's text in the full-text index. A text passes
// the engine's text filter, then splits into words with the table's
// parameters, each distinct word once; stop words get no key. Keys are made
// under slot 31's layout, which the operations take for their duration.
#include <utility>

#include "engine/foundation/core/data_engine.h"
#include "engine/storage/files/index_file.h"
#include "engine/storage/fulltext/text_index_key.h"
#include "engine/storage/fulltext/text_index_scope.h"
#include "engine/storage/storage_cursor.h"

namespace zeltra {

// Looks only in the stop words the cursor already holds and loads nothing itself, so a text must
// have been split first: SplitTextIntoWords loads the parameters.
bool TStorageCursor::IsStopWord(std::string_view word) const {
    int32_t index = 0;
    return textParams_.StopWords.Find(word, index);
}

// The list gets the table's locale before any word goes in, so that later Find calls on it compare
// by the same rules as the stop words.
void TStorageCursor::SplitTextIntoWords(const ShortString& fieldName, bool searchMode, bool countMode,
                                        TLocaleStringList& words, std::string_view text) {
    LoadTextIndexParams();
    words.SetLocaleID(GetLocaleID());
    GetDataEngine().SplitTextIndexWords(Index().GetTableName(), fieldName, searchMode, countMode,
                                        textParams_.IncludeChars, textParams_.SpaceChars, words, text);
}

void TStorageCursor::FieldTextWords(const ShortString& fieldName, std::string_view text, bool countMode,
                                    TLocaleStringList& words) {
    // When the filter gives no text, the text is split as it came. The filtered string must live
    // until the split returns, since the split is handed only a view into it.
    const std::optional<std::string> filtered =
        GetDataEngine().FilterTextIndexData(Index().GetTableName(), fieldName, text);
    SplitTextIntoWords(fieldName, false, countMode, words, filtered ? std::string_view(*filtered) : text);
}

// Calls visit with the key of each word that is no stop word and stops at the first false, which
// it passes on; a list without such words gives true. One buffer serves all the keys, so the
// pointer is good only during the call.
template <typename Visit>
bool TStorageCursor::ForEachWordKey(int16_t fieldNo, const TLocaleStringList& words, uint32_t recordID,
                                    Visit&& visit) {
    TKeyBuffer key{};
    for (int32_t n = 0; n < words.Count(); ++n) {
        if (IsStopWord(words.Strings(n))) continue;
        BuildTextIndexKey(GetLocaleID(), fieldNo, words.Strings(n), recordID, key.data());
        if (!visit(key.data())) return false;
    }
    return true;
}

void TStorageCursor::AddWordKeys(const TWordKeyOwner& owner, std::string_view text) {
    TTextIndexScope scope(*this);
    TLocaleStringList words;
    FieldTextWords(owner.FieldName, text, false, words);
    ForEachWordKey(owner.FieldNo, words, owner.RecordID, [&](const uint8_t* key) {
        InsertKey(key, owner.RecordNo);
        return true;
    });
}

// Touches only the keys that differ. With the same RecordID, changing "red fox" to "red hen"
// deletes the key of "fox", inserts that of "hen" and leaves "red" alone. The result tells whether
// any key was deleted or inserted.
bool TStorageCursor::ReplaceWordKeys(const TWordKeyOwner& owner, uint32_t oldRecordID,
                                     std::string_view oldText, std::string_view newText) {
    TTextIndexScope scope(*this);
    TLocaleStringList oldWords;
    TLocaleStringList newWords;
    FieldTextWords(owner.FieldName, oldText, false, oldWords);
    FieldTextWords(owner.FieldName, newText, false, newWords);
    // A key ends in its RecordID, so under a new RecordID even the words common to both texts need
    // new keys, and none may be struck out.
    if (oldRecordID == owner.RecordID) {
        // Runs from the end, because Delete(n) moves up the entries after n, which have been
        // handled already.
        for (int32_t n = oldWords.Count() - 1; n >= 0; --n) {
            int32_t index = 0;
            if (!newWords.Find(oldWords.Strings(n), index)) continue;
            newWords.Delete(index);
            oldWords.Delete(n);
        }
    }
    bool changed = false;
    // The old keys carry the old RecordID, whatever the new one is.
    ForEachWordKey(owner.FieldNo, oldWords, oldRecordID, [&](const uint8_t* key) {
        DeleteKey(key);
        // The assignment also yields true, which keeps the visit going to the last word.
        return changed = true;
    });
    ForEachWordKey(owner.FieldNo, newWords, owner.RecordID, [&](const uint8_t* key) {
        InsertKey(key, owner.RecordNo);
        return changed = true;
    });
    return changed;
}

// Stop words are not passed over here, so a key that exists for one is deleted as well. Each key
// is looked up first, because a word of the text need not have one.
void TStorageCursor::DeleteWordKeys(const TWordKeyOwner& owner, std::string_view text) {
    TTextIndexScope scope(*this);
    TLocaleStringList words;
    FieldTextWords(owner.FieldName, text, false, words);
    TKeyBuffer key{};
    for (int32_t n = 0; n < words.Count(); ++n) {
        BuildTextIndexKey(GetLocaleID(), owner.FieldNo, words.Strings(n), owner.RecordID, key.data());
        if (FindKeyExact(key.data())) DeleteKey(key.data());
    }
}

// Ends at the first word whose key is not found for this record number; a text that needs no keys
// passes.
bool TStorageCursor::CheckWordKeys(const TWordKeyOwner& owner, std::string_view text) {
    TTextIndexScope scope(*this);
    TLocaleStringList words;
    FieldTextWords(owner.FieldName, text, false, words);
    return ForEachWordKey(owner.FieldNo, words, owner.RecordID,
                          [&](const uint8_t* key) { return FindKeyOfRecord(key, owner.RecordNo); });
}

}  // namespace zeltra
