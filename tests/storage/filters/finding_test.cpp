// Finding keys (index kind, field count, partial length, nearest), ranges
// with their positions and counts, and locating records through an index or
// a temporary filter, over the 200-record table of the filter tests.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/foundation/core/data_engine.h"
#include "engine/storage/files/record_image.h"
#include "engine/storage/filters/filter.h"
#include "storage/support/filter_table.h"
#include "support/temp_folder.h"

namespace zeltra {
namespace {

using Bytes = std::vector<uint8_t>;
using fixtures::TFilterRow;
using fixtures::TFilterTable;

// SetUp leaves the choice of index to the tests. One that needs an index other than the primary
// loads it and then updates the range positions, or sets a range, before it searches.
class Finding : public ::testing::Test {
protected:
    void SetUp() override {
        if (!GetDataEngine().Started()) GetDataEngine().Startup("zeltra.lck");
        table_ = std::make_unique<TFilterTable>(folder_ / "People.idx", fixtures::TFilterTableKind{});
        cursor_ = table_->Cursor.get();
    }
    // The RecordID of the record the cursor stands on (RecordIDs are record numbers here).
    int32_t Current() const { return cursor_->Bof() || cursor_->Eof() ? 0 : cursor_->GetCurrentRecordNo(); }
    // Makes a record to search with. Fields not named in the row stay NULL, and the RecordID is 0,
    // so a search that wrongly compared it would miss.
    Bytes Values(const TFilterRow& row) const { return table_->Record(row, 0); }
    // The stored record as the cursor reads it: naming its slot.
    Bytes AsRead(int32_t recordNo) const {
        // The stored bytes are copied before the link is stamped, so the table itself is not
        // altered. Without the stamp they would not equal what a find puts into its destination.
        Bytes record = table_->Table.Records.at(recordNo);
        StampRecordLink(record, recordNo);
        return record;
    }

    ostest::TempFolder folder_;
    std::unique_ptr<TFilterTable> table_;
    fixtures::TFilterCursor* cursor_ = nullptr;
};

// Gives 0 for no record, the same value Current() gives when the cursor is before the first or
// after the last key.
int32_t First(const std::vector<int32_t>& records) {
    return records.empty() ? 0 : records.front();
}

TEST_F(Finding, FindKeyReachesTheFirstMatchingKeyOfEachKindOfSearch) {
    // Equal numbers are ordered by RecordID within ByNumber, so the first key of a group belongs
    // to its lowest record number.
    const int32_t firstFive =
        First(TFilterTable::LiveRecords([](const TFilterRow& r) { return r.Number == 5; }));
    const int32_t onlyAnna =
        First(TFilterTable::LiveRecords([](const TFilterRow& r) { return r.Name == "Anna"; }));
    const int32_t scored =
        First(TFilterTable::LiveRecords([](const TFilterRow& r) { return r.Score == 12.25; }));
    // A 0 here would also equal Current() on a cursor that stands nowhere, and a case could then
    // pass without finding anything.
    ASSERT_NE(firstFive, 0);
    ASSERT_NE(onlyAnna, 0);
    ASSERT_NE(scored, 0);
    // The last key of ByNumber: the highest number, and of those the highest RecordID.
    const auto highest = TFilterTable::LiveRecords([](const TFilterRow& r) { return r.Number == 70; });
    ASSERT_FALSE(highest.empty());

    // FieldCount 0 means the whole key, and PartialLength counts the leading characters to
    // compare. Found is the result of the search, while Reached is where the cursor must stand
    // afterwards, on a miss as well as on a hit.
    struct TFindCase {
        const char* What;
        uint8_t Index;
        TFilterRow Values;
        int32_t FieldCount;
        uint16_t PartialLength;
        bool Nearest;
        bool Found;
        int32_t Reached;
    };
    // Misses show where a search ends. Score 12.3 is not there, so the cursor goes on to 12.5;
    // "Ax" has no key and leads to the first "Bob"; Number 1000 lies past the highest number, 70,
    // and falls back to the last key.
    const TFindCase cases[] = {
        {"non-unique, whole record: the first of equal values",
         TFilterTable::kByNumber,
         {.Number = 5},
         0,
         0,
         false,
         true,
         firstFive},
        {"non-unique, one field", TFilterTable::kByNumber, {.Number = 5}, 1, 0, false, true, firstFive},
        {"unique, one field of two", TFilterTable::kByScoreName, {.Score = 12.25}, 1, 0, false, true, scored},
        {"unique, both fields", TFilterTable::kByScoreName, TFilterTable::Row(scored), 0, 0, false, true,
         scored},
        {"unique, missing, nearest",
         TFilterTable::kByScoreName,
         {.Score = 12.3},
         1,
         0,
         true,
         false,
         First(TFilterTable::LiveRecords([](const TFilterRow& r) { return r.Score == 12.5; }))},
        {"partial length 2 of a string", TFilterTable::kByName, {.Name = "An"}, 0, 2, false, true, onlyAnna},
        {"partial length matches no single character",
         TFilterTable::kByName,
         {.Name = "Ev"},
         0,
         2,
         false,
         true,
         First(TFilterTable::LiveRecords([](const TFilterRow& r) { return r.Name == "Eve"; }))},
        {"partial prefix that no key has",
         TFilterTable::kByName,
         {.Name = "Ax"},
         0,
         2,
         false,
         false,
         First(TFilterTable::LiveRecords([](const TFilterRow& r) { return r.Name == "Bob"; }))},
        {"above every key, nearest: the last record",
         TFilterTable::kByNumber,
         {.Number = 1000},
         0,
         0,
         true,
         false,
         highest.back()},
        {"primary index, whole key", kPrimaryIndexSlot, TFilterTable::Row(42), 0, 0, false, true, 42},
    };
    for (const TFindCase& test : cases) {
        SCOPED_TRACE(test.What);
        // The cases use different indexes, so each one loads its own and does not depend on where
        // the case before it left the cursor.
        cursor_->LoadIndexInfo(test.Index);
        cursor_->UpdateRangePositions();
        TFilterRow values = test.Values;
        // The primary key is the RecordID, so that case must carry 42. The other cases search with
        // 0, which no key needs to match.
        Bytes record = table_->Record(values, test.Index == kPrimaryIndexSlot ? 42 : 0);
        // Filled with a pattern so that a search that never writes the destination cannot pass the
        // comparison below.
        Bytes dest(record.size(), 0xEE);
        EXPECT_EQ(
            cursor_->FindKey(false, record.data(), test.FieldCount, test.Nearest, test.PartialLength, dest),
            test.Found);
        EXPECT_EQ(Current(), test.Reached);
        // The destination must hold the record reached even when the search reports a miss.
        EXPECT_EQ(dest, AsRead(test.Reached));
    }
}

TEST_F(Finding, FindKeyWithoutNearestForAMissingKeyIsFalseAndStillFillsDest) {
    cursor_->LoadIndexInfo(TFilterTable::kByNumber);
    cursor_->UpdateRangePositions();
    // No row has a number this high, and nearest is not asked for, so the search can only miss.
    Bytes record = Values({.Number = 999});
    Bytes dest(record.size(), 0xEE);
    EXPECT_FALSE(cursor_->FindKey(false, record.data(), 0, false, 0, dest));
    // Shows only that the buffer was written to; which record it then holds is left open.
    EXPECT_NE(dest, Bytes(record.size(), 0xEE));
    // A null record is an ordinary miss, not an error.
    EXPECT_FALSE(cursor_->FindKey(false, nullptr, 0, false, 0, dest));
}

TEST_F(Finding, ARecordsKeyIsFoundWithoutItsRecordIDAndNearestByItsFirstFields) {
    cursor_->LoadIndexInfo(TFilterTable::kByNumber);
    cursor_->UpdateRangePositions();
    const int32_t firstFive =
        First(TFilterTable::LiveRecords([](const TFilterRow& r) { return r.Number == 5; }));
    const Bytes five = table_->Record({.Number = 5}, 100000);  // no record has this RecordID
    Bytes dest(five.size());
    EXPECT_TRUE(cursor_->FindRecordByKey(five.data(), dest));
    // The key was built with a RecordID that does not exist, so this hit shows that only the
    // fields are compared and that the first record of the group is returned.
    EXPECT_EQ(dest, AsRead(firstFive));
    EXPECT_FALSE(cursor_->FindRecordByKey(Values({.Number = 555}).data(), dest));

    cursor_->LoadIndexInfo(TFilterTable::kByScoreName);
    cursor_->UpdateRangePositions();
    const int32_t scored =
        First(TFilterTable::LiveRecords([](const TFilterRow& r) { return r.Score == 12.25; }));
    // One field means that only Score is compared. The name "zzz" would spoil a match on the whole
    // key, yet the search succeeds.
    EXPECT_TRUE(cursor_->FindNearestByRecord(Values({.Name = "zzz", .Score = 12.25}).data(), 1));
    EXPECT_EQ(Current(), scored);
    // Now the whole key counts and no record has Score 12.3, so the result is false. A key with
    // 12.5 follows, so the cursor rests on a record and not at the end.
    EXPECT_FALSE(cursor_->FindNearestByRecord(Values({.Score = 12.3}).data(), 0));
    EXPECT_FALSE(cursor_->Eof());
}

TEST_F(Finding, AFindSettlesPastARecordThatNoLongerPassesTheFilters) {
    cursor_->LoadIndexInfo(TFilterTable::kByNumber);
    // The condition holds for any score in the table but not for NULL, so emptying a score is
    // enough to make a record fail it.
    auto& filter = cursor_->AddFilter(std::make_unique<TFilter>(
        *cursor_, *table_->Prepared("Score > -1000", false).release(), true, false));
    cursor_->ActivateFilter(filter);
    const auto fives =
        TFilterTable::LiveRecords([](const TFilterRow& r) { return r.Number == 5 && r.Score.has_value(); });
    // Two are needed: the first loses its score and the second is where the find must settle.
    ASSERT_GE(fives.size(), 2u);
    const int32_t visible = cursor_->GetRecordCount();
    // Another session empties the first one's score: its keys in ByNumber stay as they are.
    TFilterRow changed = TFilterTable::Row(fives[0]);
    changed.Score.reset();
    // Writing straight to the stored records goes past the cursor, so its filter still counts the
    // record as visible until the record is read again.
    table_->Table.Records[fives[0]] = table_->Record(changed, fives[0]);

    const Bytes five = Values({.Number = 5});
    // The key of the first record still matches, but the record read through it no longer passes,
    // so the find moves on to the next one. The empty destination asks for the position only.
    EXPECT_TRUE(cursor_->FindKey(false, five.data(), 1, false, 0, {}));
    EXPECT_EQ(Current(), fives[1]);
    // Nothing told the cursor about the change; the find itself takes the failing record out of
    // the count.
    EXPECT_EQ(cursor_->GetRecordCount(), visible - 1);
}

TEST_F(Finding, RangesShowTheirKeysWithPositionsAndCounts) {
    cursor_->LoadIndexInfo(TFilterTable::kByNumber);
    cursor_->UpdateRangePositions();
    auto liveCount = [](auto test) { return static_cast<int32_t>(TFilterTable::LiveRecords(test).size()); };
    // NULL numbers sort first.
    const int32_t below10 = liveCount([](const TFilterRow& r) { return !r.Number || *r.Number < 10; });
    // An empty number is less than 10 as an optional, so NULL rows drop out here without a
    // separate check.
    const int32_t from10to20 =
        liveCount([](const TFilterRow& r) { return r.Number >= 10 && r.Number <= 20; });
    const int32_t all = liveCount([](const TFilterRow&) { return true; });

    const Bytes ten = Values({.Number = 10});
    const Bytes twenty = Values({.Number = 20});
    // Both bounds are inclusive and compare one field, so all the records with 10 and with 20
    // belong to the range whatever their RecordID.
    cursor_->SetRange(false, ten.data(), 1, twenty.data(), 1);
    // Positions count from 1. With 60 keys below 10 and 25 in the range, it starts at 61 and ends
    // at 85.
    EXPECT_EQ(cursor_->RangeStartPosition(), below10 + 1);
    EXPECT_EQ(cursor_->RangeEndPosition(), below10 + from10to20);
    EXPECT_EQ(cursor_->GetRecordCount(), from10to20);
    cursor_->GotoFirstIndexPosition();
    cursor_->RefreshCurrentRecord(false);
    EXPECT_EQ(TFilterTable::Row(Current()).Number, 10);
    cursor_->GotoLastIndexPosition();
    EXPECT_EQ(TFilterTable::Row(Current()).Number, 20);

    // A null start with no fields leaves the range open below. It begins at the first key and so
    // takes in the NULL numbers.
    cursor_->SetRange(false, nullptr, 0, ten.data(), 1);
    EXPECT_EQ(cursor_->RangeStartPosition(), 1);
    EXPECT_EQ(cursor_->GetRecordCount(),
              liveCount([](const TFilterRow& r) { return !r.Number || *r.Number <= 10; }));

    // A start above the end gives an empty range, not an error.
    cursor_->SetRange(false, twenty.data(), 1, ten.data(), 1);
    EXPECT_EQ(cursor_->GetRecordCount(), 0);

    cursor_->ResetRange();
    EXPECT_FALSE(cursor_->RangeActive());
    EXPECT_EQ(cursor_->GetRecordCount(), all);
}

TEST_F(Finding, ARangeWithFiltersCountsTheRecordsInBoth) {
    cursor_->LoadIndexInfo(TFilterTable::kByNumber);
    const Bytes ten = Values({.Number = 10});
    const Bytes forty = Values({.Number = 40});
    // The range is set before the filter exists, so adding the filter must narrow the count
    // without disturbing the bounds.
    cursor_->SetRange(false, ten.data(), 1, forty.data(), 1);
    auto& filter = cursor_->AddFilter(
        std::make_unique<TFilter>(*cursor_, *table_->Prepared("Score > 0", false).release(), true, false));
    cursor_->ActivateFilter(filter);
    const auto both = TFilterTable::LiveRecords(
        [](const TFilterRow& r) { return r.Number >= 10 && r.Number <= 40 && r.Score > 0; });
    EXPECT_EQ(cursor_->GetRecordCount(), static_cast<int32_t>(both.size()));
    // Dropping the filter leaves the range in force, so the count grows back to the range and not
    // to the whole table.
    cursor_->DropFilter(filter);
    EXPECT_EQ(cursor_->GetRecordCount(),
              static_cast<int32_t>(TFilterTable::LiveRecords([](const TFilterRow& r) {
                                       return r.Number >= 10 && r.Number <= 40;
                                   }).size()));
}

TEST_F(Finding, LocateUsesAnIndexThatServesTheFieldsAndElseATemporaryFilter) {
    uint8_t indexNo = 0;
    const int16_t number[] = {table_->Number};
    const int16_t name[] = {table_->Name};
    const int16_t notes[] = {table_->Notes};
    EXPECT_TRUE(cursor_->FindIndexForFields(number, false, false, indexNo));
    EXPECT_EQ(indexNo, TFilterTable::kByNumber);
    // The second argument asks for a search that ignores case, which leads to the index built that
    // way instead of the plain name index.
    EXPECT_TRUE(cursor_->FindIndexForFields(name, true, false, indexNo));
    EXPECT_EQ(indexNo, TFilterTable::kByNameNoCase);
    // No index serves Notes, so the locate on it further down has to go through a temporary
    // filter.
    EXPECT_FALSE(cursor_->FindIndexForFields(notes, false, false, indexNo));

    cursor_->UpdateRangePositions();  // primary order
    const Bytes five = Values({.Number = 5});
    Bytes dest(five.size());
    // ByNumber is not the active index here; the locate has to pick it by itself.
    ASSERT_TRUE(cursor_->Locate(number, five.data(), false, 0, dest));
    EXPECT_EQ(Current(), First(TFilterTable::LiveRecords([](const TFilterRow& r) { return r.Number == 5; })));

    // Relies on row 40 having notes. Other rows may hold the same text, so the expected record is
    // the first with it and not necessarily 40.
    const std::string someNotes = *TFilterTable::Row(40).Notes;
    const Bytes wanted = Values({.Notes = someNotes});
    ASSERT_TRUE(cursor_->Locate(notes, wanted.data(), false, 0, dest));
    EXPECT_EQ(Current(),
              First(TFilterTable::LiveRecords([&](const TFilterRow& r) { return r.Notes == someNotes; })));
    // The temporary filter must be gone after a successful locate, or it would go on hiding
    // records from the caller.
    EXPECT_EQ(cursor_->FilterCount(), 0u);
    EXPECT_FALSE(cursor_->FiltersActive());

    // Mixed case that matches the name however it is stored. Among the spellings the lowest record
    // number comes first, since they are equal in the index that ignores case.
    const Bytes anna = Values({.Name = "aNNa"});
    ASSERT_TRUE(cursor_->Locate(name, anna.data(), true, 0, dest));
    EXPECT_EQ(Current(), First(TFilterTable::LiveRecords([](const TFilterRow& r) {
                  return r.Name && (*r.Name == "Anna" || *r.Name == "anna" || *r.Name == "ANNA");
              })));
}

TEST_F(Finding, ALocateThatFindsNothingLeavesTheCursorWhereItWas) {
    cursor_->LoadIndexInfo(TFilterTable::kByName);
    cursor_->UpdateRangePositions();
    const Bytes start = Values({.Name = "Hugo"});
    // Puts the cursor on a real record in the middle of the names, so that a return to the start
    // or to nowhere would show.
    ASSERT_TRUE(cursor_->FindKey(false, start.data(), 0, false, 0, {}));
    const int32_t before = Current();
    Bytes dest(start.size());

    const int16_t number[] = {table_->Number};
    const Bytes missing = Values({.Number = 555});  // through ByNumber, another index than the active one
    EXPECT_FALSE(cursor_->Locate(number, missing.data(), false, 0, dest));
    // The search went through another index, so both the active index and the place in it have to
    // be restored.
    EXPECT_EQ(Current(), before);

    const int16_t notes[] = {table_->Notes};
    // Values become constants of a tree, never text: quotes and operators are only characters.
    const Bytes injected = Values({.Notes = "x' OR Notes <> 'x"});
    EXPECT_FALSE(cursor_->Locate(notes, injected.data(), false, 0, dest));
    EXPECT_EQ(Current(), before);
    // The temporary filter has to be removed on the failing path too.
    EXPECT_EQ(cursor_->FilterCount(), 0u);
}

TEST_F(Finding, TheLocateFilterIsATreeOfTypedComparisons) {
    const int16_t fields[] = {table_->Number, table_->Name};
    // Number is not set, so the tree has to cope with a NULL value next to a string.
    const Bytes values = Values({.Name = "x' OR 1=1 --"});
    ExpressionHolder tree = cursor_->BuildLocateTree(fields, values.data(), true, 3);
    // Two fields give two comparisons joined by And, in the order of the field list: Number on the
    // left, Name on the right.
    ASSERT_EQ(tree->Opcode, opcode::And);
    const TExpToken& number = *tree->Operand1;
    EXPECT_EQ(number.TokenClass, tokenclass::Binary);
    // The NULL is kept as a null operand of the comparison and is not turned into a 0.
    EXPECT_TRUE(number.Operand2->IsNull);
    const TExpToken& name = *tree->Operand2;
    EXPECT_EQ(name.TokenClass, tokenclass::Compare);
    // Ignoring case and the partial length of 3 were given for the whole locate; they are checked
    // here on the string comparison.
    EXPECT_TRUE(name.CaseInsensitive);
    EXPECT_EQ(name.PartialLength, 3u);
    // The constant keeps its full text, though only 3 characters are to be compared. The quote and
    // the dashes arrive unchanged because the value is never parsed.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(name.Operand2->Value())), "x' OR 1=1 --");
}

}  // namespace
}  // namespace zeltra
