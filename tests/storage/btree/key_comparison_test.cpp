// The order of index keys: ascending and descending fields, NULLs, accents
// and case under a locale against byte order, partial lengths and the
// RecordID suffix; and the order of accented and mixed-case words under two
// locales, which decides where keys lie in stored pages.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "engine/foundation/core/data_engine.h"
#include "engine/foundation/core/error_codes.h"
#include "engine/foundation/values/field_type_codes.h"
#include "engine/storage/btree/key_equality.h"
#include "foundation/support/raised_error.h"
#include "storage/support/btree_fixture.h"
#include "support/temp_folder.h"

namespace zeltra {
namespace {

using Bytes = std::vector<uint8_t>;
using fixtures::TTreeKind;

constexpr int32_t kEnglish = 0x0409;
constexpr int32_t kSwedish = 0x041D;

struct TSide {
    std::optional<std::string> Name;
    int32_t Number = 1;
    int32_t RecordID = 1;
};

struct TCompareCase {
    const char* What;
    TTreeKind Kind;
    TSide Left;
    TSide Right;
    int32_t Length;  // 0: the whole key
    int Expected;
};

// A tree table of the kind in a fresh folder, with a cursor on its index.
class TKeyTable {
public:
    explicit TKeyTable(TTreeKind kind) {
        if (!GetDataEngine().Started()) GetDataEngine().Startup("zeltra.lck");
        kind.NameSize = 20;
        fixtures::MakeTreeTable(table_, kind, folder_ / "Keys.idx", true);
        cursor_ = std::make_unique<fixtures::TTreeCursor>(table_);
        cursor_->LoadIndexInfo(1);
    }
    Bytes Key(const TSide& side) const {
        std::optional<Bytes> name;
        if (side.Name) name = Bytes(side.Name->begin(), side.Name->end());
        Bytes number(4);
        rtl::StoreLE<int32_t>(number.data(), side.Number);
        return cursor_->KeyOf(table_.MakeRecord(side.RecordID, {name, number}));
    }
    fixtures::TTreeCursor& Cursor() { return *cursor_; }
    fixtures::TTreeTable& Tree() { return table_; }

private:
    ostest::TempFolder folder_;
    fixtures::TTreeTable table_;
    std::unique_ptr<fixtures::TTreeCursor> cursor_;
};

TEST(KeyComparison, OrdersKeysFieldByField) {
    const TTreeKind unique{.Unique = true};
    const TTreeKind english{.Unique = true, .Locale = kEnglish};
    const TCompareCase cases[] = {
        {"ascending number", unique, {"A", 1}, {"A", 2}, 0, -1},
        {"descending number", {.Unique = true, .NumberDescending = true}, {"A", 1}, {"A", 2}, 0, 1},
        {"descending name", {.Unique = true, .NameDescending = true}, {"A"}, {"B"}, 0, 1},
        {"NULL before every value", unique, {std::nullopt}, {"A"}, 0, -1},
        {"NULL after every value when descending",
         {.Unique = true, .NameDescending = true},
         {std::nullopt},
         {"A"},
         0,
         1},
        {"NULL before every value under a locale", english, {std::nullopt}, {"A"}, 0, -1},
        {"accents ignored under a locale", english, {"resume"}, {"r\xE9sum\xE9"}, 0, 0},
        {"accents count in byte order", unique, {"resume"}, {"r\xE9sum\xE9"}, 0, -1},
        {"case counts under a locale, small letters first", english, {"apple"}, {"Apple"}, 0, -1},
        {"case in byte order, capitals first", unique, {"apple"}, {"Apple"}, 0, 1},
        {"a partial length inside a string", unique, {"Anders"}, {"Andrea"}, 1 + 3, 0},
        {"past the partial length", unique, {"Anders"}, {"Andrea"}, 1 + 5, -1},
        {"a partial length under a locale", english, {"Anders"}, {"And\xE9"}, 1 + 4, 0},
        {"the RecordID suffix ascends in a descending index",
         {.NameDescending = true, .NumberDescending = true},
         {"A", 1, 1},
         {"A", 1, 2},
         0,
         -1},
        {"the RecordID suffix after equal fields", {}, {"A", 1, 9}, {"A", 1, 2}, 0, 1},
        {"fields before the suffix", {}, {"A", 1, 9}, {"B", 1, 2}, 0, -1},
    };
    for (const TCompareCase& c : cases) {
        TKeyTable table(c.Kind);
        const Bytes left = table.Key(c.Left);
        const Bytes right = table.Key(c.Right);
        const int32_t length = c.Length == 0 ? table.Cursor().GetKeyLength() : c.Length;
        EXPECT_EQ(table.Cursor().CompareKeys(left.data(), right.data(), length), c.Expected) << c.What;
        EXPECT_EQ(table.Cursor().CompareKeys(right.data(), left.data(), length), -c.Expected) << c.What;
        // Equality, asked by the checks that a key is still where it was, agrees with the order.
        EXPECT_EQ(KeysEqual(table.Cursor(), left.data(), right.data(), length), c.Expected == 0) << c.What;
    }
}

// A walk in index order checks each record it reaches against its entry by
// the key built from the record: the key is encoded from the values where
// the record holds them, none copied out first.
TEST(KeyComparison, AKeyIsBuiltFromTheValuesWhereTheRecordHoldsThem) {
    const struct {
        const char* What;
        TTreeKind Kind;
        TSide Low;
        TSide High;
    } cases[] = {
        {"unique", {.Unique = true}, {"Anders", 7}, {"Anders", 8}},
        {"NULL name, RecordID suffix", {}, {std::nullopt, 3, 9}, {std::nullopt, 3, 12}},
        {"descending under a locale",
         {.NameDescending = true, .NumberDescending = true, .Locale = kEnglish},
         {"B\xE9", 40, 1},
         {"Ab", 40, 1}},
    };
    for (const auto& c : cases) {
        TKeyTable table(c.Kind);
        fixtures::TTreeCursor& cursor = table.Cursor();
        cursor.FieldValueCopies = 0;
        const Bytes low = table.Key(c.Low);
        const Bytes high = table.Key(c.High);
        EXPECT_EQ(cursor.FieldValueCopies, 0) << c.What;
        EXPECT_LT(cursor.CompareKeys(low.data(), high.data(), cursor.GetKeyLength()), 0) << c.What;
        EXPECT_EQ(table.Key(c.Low), low) << c.What;
    }
}

std::vector<std::string> SortedUnder(int32_t locale, std::vector<std::string> words) {
    TKeyTable table({.Unique = true, .Locale = locale});
    std::vector<std::pair<Bytes, std::string>> keyed;
    for (const std::string& word : words) keyed.emplace_back(table.Key({word}), word);
    std::stable_sort(keyed.begin(), keyed.end(), [&](const auto& a, const auto& b) {
        return table.Cursor().CompareKeys(a.first.data(), b.first.data(), table.Cursor().GetKeyLength()) < 0;
    });
    std::vector<std::string> sorted;
    for (const auto& entry : keyed) sorted.push_back(entry.second);
    return sorted;
}

// Windows-1252: C4 A-umlaut, E4 a-umlaut, C5 A-ring, E5 a-ring, D6 O-umlaut, E9 e-acute.
const std::vector<std::string> kWords = {"Zebra", "\xC4pple", "apple",     "Apple", "\xE5ngest",
                                         "Ost",   "\xD6l",    "\xE9t\xE9", "ete",   "Ar"};

TEST(KeyComparison, WordsOfTwoLocalesKeepTheirOrder) {
    // Accents ignored: words equal but for accents keep their given order.
    EXPECT_EQ(SortedUnder(kEnglish, kWords),
              (std::vector<std::string>{"\xE5ngest", "apple", "\xC4pple", "Apple", "Ar", "\xE9t\xE9", "ete",
                                        "\xD6l", "Ost", "Zebra"}));
    EXPECT_EQ(SortedUnder(kSwedish, kWords),
              (std::vector<std::string>{"apple", "Apple", "Ar", "\xE9t\xE9", "ete", "Ost", "Zebra",
                                        "\xE5ngest", "\xC4pple", "\xD6l"}));
    EXPECT_EQ(SortedUnder(0, kWords),
              (std::vector<std::string>{"Apple", "Ar", "Ost", "Zebra", "apple", "ete", "\xC4pple", "\xD6l",
                                        "\xE5ngest", "\xE9t\xE9"}));
}

TEST(KeyLayouts, AKeyFieldWhoseStoredSizeIsNotItsTypesIsRefusedBeforeAnyKeyIsBuilt) {
    if (!GetDataEngine().Started()) GetDataEngine().Startup("zeltra.lck");
    ostest::TempFolder folder;
    fixtures::TTreeTable table;
    const int16_t amount = table.AddKeyField("Amount", fieldtype::BCD);
    table.File = std::make_unique<TIndexFile>(table);
    table.File->EngineFile().Name = folder / "Amounts.idx";
    fixtures::CreateIndexFile(*table.File, {fixtures::MakeIndexDesc(table, "ByAmount", {amount}, false)},
                              DefaultTextIndexDesc());
    fixtures::TTreeCursor cursor(table);
    cursor.LoadIndexInfo(1);
    // The definition as a damaged file or a peer gives it: a BCD of stored
    // size 0, whose key would read the 34 bytes of its type.
    const_cast<TFieldDefinition*>(table.FieldDef(amount))->SetStorageSize(0);
    EXPECT_EQ(RaisedBy([&] { cursor.LoadIndexInfo(1); }).Code, ZELTRA_INDEXCORRUPT);
}

// The layout a scope on slot 1 builds and compares keys by.
TIndexKeyLayout ScopedLayout(fixtures::TTreeCursor& cursor) {
    const TStorageCursor::TKeyLayoutScope scope(cursor, 1);
    return cursor.KeyLayout();
}

TEST(KeyLayouts, AKeptLayoutIsReadAgainWhenItsDescriptorOrAKeyFieldChanges) {
    TKeyTable table({.Unique = true, .Locale = kEnglish});
    fixtures::TTreeCursor& cursor = table.Cursor();
    fixtures::TTreeTable& tree = table.Tree();
    const TIndexDescriptor byName = tree.File->GetIndexDesc(1);
    ASSERT_EQ(ScopedLayout(cursor).FieldCount, 2);
    ASSERT_EQ(ScopedLayout(cursor).Fields[1].FieldType, fieldtype::Integer);

    // Another definition in the slot, stored without the cursor being told.
    const int16_t number = byName.KeyFieldNo(2);
    const TIndexDescriptor byNumber = fixtures::MakeIndexDesc(tree, "ByNumber", {number});
    tree.File->SetIndexDesc(1, byNumber);
    const TIndexKeyLayout numberOnly = ScopedLayout(cursor);
    EXPECT_EQ(numberOnly.Name, ShortString("ByNumber"));
    EXPECT_EQ(numberOnly.FieldCount, 1);
    EXPECT_EQ(numberOnly.KeyLength, byNumber.KeyLength());
    {
        // Under a locale a key without text still orders as its number does.
        const TStorageCursor::TKeyLayoutScope scope(cursor, 1);
        const Bytes low = table.Key({"Z", -5});
        const Bytes high = table.Key({"A", 3});
        EXPECT_LT(cursor.CompareKeys(low.data(), high.data(), cursor.GetKeyLength()), 0);
        EXPECT_GT(cursor.CompareKeys(high.data(), low.data(), cursor.GetKeyLength()), 0);
    }

    // The key field's definition changes under the same descriptor.
    const_cast<TFieldDefinition*>(tree.FieldDef(number))->SetFieldType(fieldtype::Date);
    EXPECT_EQ(ScopedLayout(cursor).Fields[0].FieldType, fieldtype::Date);

    // A scope keeps the layout it began with while the slot is read again.
    const TStorageCursor::TKeyLayoutScope outer(cursor, 1);
    tree.File->SetIndexDesc(1, byName);
    {
        const TStorageCursor::TKeyLayoutScope inner(cursor, 1);
        EXPECT_EQ(cursor.KeyLayout().FieldCount, 2);
    }
    EXPECT_EQ(cursor.KeyLayout().FieldCount, 1);
    EXPECT_EQ(cursor.KeyLayout().Fields[0].FieldType, fieldtype::Date);
}

}  // namespace
}  // namespace zeltra
