// The word keys of one field's text in the full-text index. A text passes
// the engine's text filter, then splits into words with the table's
// parameters, each distinct word once; stop words get no key. Keys are made
// under slot 31's layout, which the operations take for their duration.
#include <utility>

#include "engine/foundation/core/data_engine.h"
#include "engine/storage/index_file.h"
#include "engine/storage/storage_cursor.h"
#include "engine/storage/text_index_key.h"
#include "engine/storage/text_index_scope.h"

namespace zeltra {

// Reads textParams_ as it stands, so a text must have been split first: SplitTextIntoWords is what
// loads the parameters. Find's index is not needed, only whether the word is there.
bool TStorageCursor::IsStopWord(std::string_view word) const {
    int32_t index = 0;
    return textParams_.StopWords.Find(word, index);
}

void TStorageCursor::SplitTextIntoWords(const ShortString& fieldName, bool searchMode, bool countMode,
                                        TLocaleStringList& words, std::string_view text) {
    LoadTextIndexParams();
    words.SetLocaleID(GetLocaleID());
    GetDataEngine().SplitTextIndexWords(Index().GetTableName(), fieldName, searchMode, countMode,
                                        textParams_.IncludeChars, textParams_.SpaceChars, words, text);
}

void TStorageCursor::FieldTextWords(const ShortString& fieldName, std::string_view text, bool countMode,
                                    TLocaleStringList& words) {
    // No value from the filter means the text is split as it came; an empty value is a result and
    // is split as empty. The filtered string has to stay alive through the split, which only gets
    // a view of it.
    const std::optional<std::string> filtered =
        GetDataEngine().FilterTextIndexData(Index().GetTableName(), fieldName, text);
    SplitTextIntoWords(fieldName, false, countMode, words, filtered ? std::string_view(*filtered) : text);
}

void TStorageCursor::AddWordKeys(const TWordKeyOwner& owner, std::string_view text) {
    TTextIndexScope scope(*this);
    TLocaleStringList words;
    FieldTextWords(owner.FieldName, text, false, words);
    TKeyBuffer key{};
    for (int32_t n = 0; n < words.Count(); ++n) {
        if (IsStopWord(words.Strings(n))) continue;
        BuildTextIndexKey(GetLocaleID(), owner.FieldNo, words.Strings(n), owner.RecordID, key.data());
        InsertKey(key.data(), owner.RecordNo);
    }
}

bool TStorageCursor::ReplaceWordKeys(const TWordKeyOwner& owner, uint32_t oldRecordID,
                                     std::string_view oldText, std::string_view newText) {
    TTextIndexScope scope(*this);
    TLocaleStringList oldWords;
    TLocaleStringList newWords;
    FieldTextWords(owner.FieldName, oldText, false, oldWords);
    FieldTextWords(owner.FieldName, newText, false, newWords);
    // A key holds the RecordID, so only while that is unchanged can a word found in both texts
    // keep its key. From "red fox" to "red dog", "red" leaves both lists, the key of "fox" is
    // deleted and one for "dog" inserted. With a new RecordID nothing is taken out, and "red" is
    // deleted under the old ID and inserted under the new one.
    if (oldRecordID == owner.RecordID) {
        // Runs from the end because Delete(n) moves the later words down: going upwards would skip
        // the word after each one removed.
        for (int32_t n = oldWords.Count() - 1; n >= 0; --n) {
            int32_t index = 0;
            if (!newWords.Find(oldWords.Strings(n), index)) continue;
            newWords.Delete(index);
            oldWords.Delete(n);
        }
    }
    // Stays false when the texts differ only in stop words or have the same words under the same
    // RecordID, as no key is then touched.
    bool changed = false;
    TKeyBuffer key{};
    for (int32_t n = 0; n < oldWords.Count(); ++n) {
        if (IsStopWord(oldWords.Strings(n))) continue;
        // The old keys carry the old RecordID, whatever the new one is.
        BuildTextIndexKey(GetLocaleID(), owner.FieldNo, oldWords.Strings(n), oldRecordID, key.data());
        DeleteKey(key.data());
        changed = true;
    }
    for (int32_t n = 0; n < newWords.Count(); ++n) {
        if (IsStopWord(newWords.Strings(n))) continue;
        BuildTextIndexKey(GetLocaleID(), owner.FieldNo, newWords.Strings(n), owner.RecordID, key.data());
        InsertKey(key.data(), owner.RecordNo);
        changed = true;
    }
    return changed;
}

void TStorageCursor::DeleteWordKeys(const TWordKeyOwner& owner, std::string_view text) {
    TTextIndexScope scope(*this);
    TLocaleStringList words;
    FieldTextWords(owner.FieldName, text, false, words);
    TKeyBuffer key{};
    for (int32_t n = 0; n < words.Count(); ++n) {
        BuildTextIndexKey(GetLocaleID(), owner.FieldNo, words.Strings(n), owner.RecordID, key.data());
        // Stop words are not skipped here as they are on insertion. A word without a key, a stop
        // word among them, is passed over because the key is looked up before it is deleted.
        if (FindKeyExact(key.data())) DeleteKey(key.data());
    }
}

bool TStorageCursor::CheckWordKeys(const TWordKeyOwner& owner, std::string_view text) {
    TTextIndexScope scope(*this);
    TLocaleStringList words;
    FieldTextWords(owner.FieldName, text, false, words);
    TKeyBuffer key{};
    for (int32_t n = 0; n < words.Count(); ++n) {
        if (IsStopWord(words.Strings(n))) continue;
        BuildTextIndexKey(GetLocaleID(), owner.FieldNo, words.Strings(n), owner.RecordID, key.data());
        // The key must belong to this record number too, and the first word that fails ends the
        // check. Only the text's own words are looked up, so a key left from a word no longer in
        // the text goes unnoticed.
        if (!FindKeyOfRecord(key.data(), owner.RecordNo)) return false;
    }
    return true;
}

}  // namespace zeltra
