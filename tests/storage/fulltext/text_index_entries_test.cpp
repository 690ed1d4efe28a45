// The word keys of records in the full-text index as rows are appended,
// modified and deleted: string fields from the record, memo fields from the
// cursor's open values and their saved copies; a replacement that touches
// only the words that changed; rebuilding and verifying a record's keys.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/support/raised_error.h"
#include "storage/support/text_index_fixture.h"
#include "support/temp_folder.h"

namespace zeltra {
namespace {

using fixtures::kBodyField;
using fixtures::kTitleField;
using fixtures::TextKeys;
using fixtures::TTextCursor;
using fixtures::TTextDatabase;
using fixtures::TTextKey;
using ostest::TempFolder;

// Each test starts with a fresh table in its own temporary folder and one cursor on it. The
// members must stay in this order, since they are built top to bottom and each initialiser uses
// the one above it: the database needs the folder, the table the database, the cursor the table.
class TextIndexEntries : public ::testing::Test {
protected:
    // gtest calls this before the members are destroyed, so the table is closed while the cursor
    // and the folder still exist.
    void TearDown() override { database_.Close(table_); }

    uint32_t RecordID(int32_t recordNo) { return RecordIDOf(cursor_.Read(recordNo)); }
    // The ID is read as four little-endian bytes at offset 5, so an image must hold at least nine
    // bytes.
    static uint32_t RecordIDOf(const std::vector<uint8_t>& image) { return rtl::LoadLE<uint32_t>(&image[5]); }

    // A pointer of 0 means the record's own slot. Another value goes into RecordNo while RecordID
    // still comes from the row at recordNo, which gives a key with the right ID that names the
    // wrong slot. Any field but kTitleField gets the name "Body".
    TWordKeyOwner Owner(int16_t fieldNo, int32_t recordNo, int32_t pointer = 0) {
        return {.FieldNo = fieldNo,
                .FieldName = fieldNo == kTitleField ? "Title" : "Body",
                .RecordNo = pointer != 0 ? pointer : recordNo,
                .RecordID = RecordID(recordNo)};
    }

    // The tests compare these lists in order, so expected keys must be written by field, Title
    // before Body, and then by word.
    std::vector<TTextKey> Keys() { return TextKeys(table_.IndexFile()); }

    TempFolder folder_;
    TTextDatabase database_{folder_.Path()};
    TDataTable& table_ = database_.Create();
    TTextCursor cursor_{table_};
};

TEST_F(TextIndexEntries, ChangingATextFromABToBCDeletesOneKeyAndInsertsOne) {
    const int32_t slot = cursor_.Append("Apple Banana", "");
    const uint32_t id = RecordID(slot);
    ASSERT_EQ(Keys(),
              (std::vector<TTextKey>{{kTitleField, "APPLE", id, slot}, {kTitleField, "BANANA", id, slot}}));
    // Banana's key now names another slot: a replacement that deleted and
    // inserted it again would point it back at the record.
    cursor_.DeleteWordKeys(Owner(kTitleField, slot), "Banana");
    cursor_.AddWordKeys(Owner(kTitleField, slot, 77), "Banana");

    // APPLE goes and CHERRY comes. BANANA still naming slot 77 shows that its key was not
    // rewritten.
    cursor_.Modify(slot, "Banana Cherry");
    EXPECT_EQ(Keys(),
              (std::vector<TTextKey>{{kTitleField, "BANANA", id, 77}, {kTitleField, "CHERRY", id, slot}}));
    // The same words in another order and case change nothing.
    EXPECT_FALSE(cursor_.ReplaceWordKeys(Owner(kTitleField, slot), id, "Banana Cherry", "CHERRY, banana"));
    // The result tells whether the keys changed: dropping CHERRY gives true, where the reordered
    // words above gave false.
    EXPECT_TRUE(cursor_.ReplaceWordKeys(Owner(kTitleField, slot), id, "Banana Cherry", "Banana"));
    EXPECT_EQ(Keys(), (std::vector<TTextKey>{{kTitleField, "BANANA", id, 77}}));
}

TEST_F(TextIndexEntries, AMemosWordsComeFromItsValueAndItsOldWordsFromTheCopyKeptWhenItWasOpened) {
    const int32_t slot = cursor_.Append("Note", "red green red");
    const uint32_t id = RecordID(slot);
    EXPECT_EQ(Keys(), (std::vector<TTextKey>{{kTitleField, "NOTE", id, slot},
                                             {kBodyField, "GREEN", id, slot},
                                             {kBodyField, "RED", id, slot}}));
    // The old words are RED and GREEN, the new ones GREEN and BLUE, so RED's key is deleted,
    // BLUE's is inserted and GREEN's stays.
    cursor_.Modify(slot, "Note", "green blue");
    EXPECT_EQ(Keys(), (std::vector<TTextKey>{{kTitleField, "NOTE", id, slot},
                                             {kBodyField, "BLUE", id, slot},
                                             {kBodyField, "GREEN", id, slot}}));
    // A post that leaves the memo alone leaves its keys alone.
    cursor_.Modify(slot, "Memo");
    EXPECT_EQ(Keys(), (std::vector<TTextKey>{{kTitleField, "MEMO", id, slot},
                                             {kBodyField, "BLUE", id, slot},
                                             {kBodyField, "GREEN", id, slot}}));
    cursor_.Delete(slot);
    EXPECT_EQ(Keys(), std::vector<TTextKey>{});
    // Checked after the append, both changes and the delete, so a memo value that one of them
    // opened and nothing released would be counted here.
    EXPECT_EQ(cursor_.OpenBlobCount(), 0u);
}

TEST_F(TextIndexEntries, AStringFieldThatBecomesNullLosesItsWords) {
    const int32_t slot = cursor_.Append("Kiwi Lime", "");
    // The old title still supplies the words to remove, KIWI and LIME. The memo is empty, so no
    // key at all may remain.
    cursor_.Modify(slot, std::nullopt);
    EXPECT_EQ(Keys(), std::vector<TTextKey>{});
    // Coming from null there are no old words to delete, so the change only has to insert LIME.
    cursor_.Modify(slot, "Lime");
    EXPECT_EQ(Keys(), (std::vector<TTextKey>{{kTitleField, "LIME", RecordID(slot), slot}}));
}

TEST_F(TextIndexEntries, StopWordsGetNoKeyAndARepeatedWordOne) {
    const int32_t slot = cursor_.Append("The cat and the CAT", "a Cat");
    const uint32_t id = RecordID(slot);
    // THE, AND and A are stop words, and "cat" and "CAT" are one word once upper-cased. The memo's
    // CAT has a key of its own because keys are kept per field.
    EXPECT_EQ(Keys(), (std::vector<TTextKey>{{kTitleField, "CAT", id, slot}, {kBodyField, "CAT", id, slot}}));
    // Deleting skips what has no key, stop words included.
    cursor_.DeleteWordKeys(Owner(kTitleField, slot), "the cat dog");
    // Deletion keeps to the owner's field, so the memo's CAT survives. The title now lacks the key
    // that the replacement below names as its old word.
    EXPECT_EQ(Keys(), (std::vector<TTextKey>{{kBodyField, "CAT", id, slot}}));
    // Replacing a word whose key is missing is a damaged index.
    EXPECT_EQ(RaisedBy([&] { cursor_.ReplaceWordKeys(Owner(kTitleField, slot), id, "cat", "dog"); }).Code,
              ZELTRA_INDEXCORRUPT);
}

TEST_F(TextIndexEntries, RebuildingARecordRestoresItsKeysAndVerifyingFindsAMissingOne) {
    const int32_t first = cursor_.Append("Alpha beta", "gamma delta");
    const int32_t second = cursor_.Append("Beta", "epsilon");
    const std::vector<TTextKey> all = Keys();
    // The first record has ALPHA, BETA, DELTA and GAMMA, the second BETA and EPSILON.
    ASSERT_EQ(all.size(), 6u);
    // Each key names its own record's slot, so its owner can be made from the key itself. BETA
    // stands in the list twice, once for each record, and is deleted under each owner.
    for (const TTextKey& key : all) cursor_.DeleteWordKeys(Owner(key.FieldNo, key.RecordNo), key.Word);
    ASSERT_EQ(Keys(), std::vector<TTextKey>{});

    std::vector<uint8_t> firstImage = cursor_.Read(first);
    std::vector<uint8_t> secondImage = cursor_.Read(second);
    const std::vector<uint8_t> storedFirst = firstImage;
    EXPECT_FALSE(cursor_.VerifyTextIndexEntries(firstImage));
    cursor_.RebuildTextIndexEntries(firstImage);
    cursor_.RebuildTextIndexEntries(secondImage);
    EXPECT_EQ(Keys(), all);
    EXPECT_TRUE(cursor_.VerifyTextIndexEntries(firstImage));
    EXPECT_TRUE(cursor_.VerifyTextIndexEntries(secondImage));
    // Each memo was opened for the call only: the record holds its block again.
    EXPECT_EQ(firstImage, storedFirst);
    EXPECT_EQ(cursor_.OpenBlobCount(), 0u);

    // Just the second record loses a key, so the first one must still verify.
    cursor_.DeleteWordKeys(Owner(kBodyField, second), "epsilon");
    EXPECT_FALSE(cursor_.VerifyTextIndexEntries(secondImage));
    EXPECT_TRUE(cursor_.VerifyTextIndexEntries(firstImage));
    // A key that points at another record does not count.
    cursor_.AddWordKeys(Owner(kBodyField, second, first), "epsilon");
    // The added key has the second record's ID but the first one's slot, so finding the word and
    // the ID is not enough to pass.
    EXPECT_FALSE(cursor_.VerifyTextIndexEntries(secondImage));
}

TEST_F(TextIndexEntries, WordKeysLeaveTheActiveIndexAsItWas) {
    // Makes the primary index the active one. The key length is checked as well as the index
    // number, because the number alone would not show another index's key layout left behind.
    cursor_.LoadIndexInfo(kPrimaryIndexSlot);
    cursor_.Append("Alpha", "beta");
    EXPECT_EQ(cursor_.ActiveIndex(), kPrimaryIndexSlot);
    EXPECT_EQ(cursor_.GetKeyLength(), 5);
}

// The engine's full-text hooks, uninstalled however the test ends.
struct TTextHooks {
    TDataEngine& engine = GetDataEngine();
    // The hooks belong to the engine that GetDataEngine returns, not to the test's table, so hooks
    // left installed could change the words of later tests in the process.
    ~TTextHooks() {
        engine.SetTextIndexFilterHook({});
        engine.SetTextIndexTokenFilterHook({});
    }
};

TEST_F(TextIndexEntries, TheEngineFiltersTextsAndWords) {
    TTextHooks hooks;
    TDataEngine& engine = hooks.engine;
    // The text is changed in place before it is split into words, which is why the appended
    // "extra" gets a key like a word of the memo.
    engine.SetTextIndexFilterHook([](const ShortString&, const ShortString& field, std::string& text) {
        if (field == "Body") text += " extra";
    });
    // A word for which include is set to false gets no key, so "top secret" leaves only TOP.
    engine.SetTextIndexTokenFilterHook([](const ShortString&, const ShortString&, bool& include,
                                          const ShortString& word) { include = word != "secret"; });
    const int32_t slot = cursor_.Append("top secret", "plain");
    const uint32_t id = RecordID(slot);
    EXPECT_EQ(Keys(), (std::vector<TTextKey>{{kTitleField, "TOP", id, slot},
                                             {kBodyField, "EXTRA", id, slot},
                                             {kBodyField, "PLAIN", id, slot}}));
}

TEST(TextIndexEntriesInALocale, WordsAreUpperCasedInTheTablesLocaleAndFoundWhateverTheirAccents) {
    TempFolder folder;
    TTextDatabase database(folder.Path());
    TDataTable& table = database.Create({.Locale = 1033});
    TTextCursor cursor(table);
    // Accented letters are single bytes written as hex escapes. An escape runs on over every hex
    // digit after it, so a letter from a to f must not follow one directly.
    const int32_t slot = cursor.Append("caf\xE9 Z\xFCrich", "");
    const std::vector<TTextKey> keys = TextKeys(table.IndexFile());
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0].Word, "CAF\xC9");
    EXPECT_EQ(keys[1].Word, "Z\xDCRICH");
    // The search is run on the text passed in. CAFE matches the accented word, and "zur*" matches
    // as a prefix of the word with the umlaut.
    EXPECT_TRUE(cursor.TextSearch("Title", "caf\xE9 Z\xFCrich", "CAFE zur*"));
    std::vector<uint8_t> image = cursor.Read(slot);
    EXPECT_TRUE(cursor.VerifyTextIndexEntries(image));
    database.Close(table);
}

TEST(TextIndexEntriesWithoutFields, ATableWithoutTextIndexedFieldsKeepsNoKeys) {
    TempFolder folder;
    TTextDatabase database(folder.Path());
    // An empty field list leaves neither the title nor the memo indexed, though both hold words
    // below.
    TDataTable& table = database.Create({.TextFields = {}});
    TTextCursor cursor(table);
    const int32_t slot = cursor.Append("Alpha", "beta");
    cursor.Modify(slot, "Gamma", "delta");
    std::vector<uint8_t> image = cursor.Read(slot);
    // With no indexed field no word can lack its key, so verifying succeeds on an empty index.
    EXPECT_TRUE(cursor.VerifyTextIndexEntries(image));
    cursor.RebuildTextIndexEntries(image);
    cursor.Delete(slot);
    EXPECT_EQ(TextKeys(table.IndexFile()), std::vector<TTextKey>{});
    EXPECT_FALSE(cursor.IsTextIndexedField(kTitleField));
    database.Close(table);
}

}  // namespace
}  // namespace zeltra
