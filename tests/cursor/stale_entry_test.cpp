// An index entry whose record slot holds another record by now: navigation
// passes over it instead of showing the record that took the slot.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "cursor/support/cursor_fixture.h"
#include "cursor/support/editing_fixture.h"
#include "cursor/support/position_leaf.h"
#include "engine/foundation/core/engine_error.h"
#include "engine/storage/files/index_page.h"
#include "engine/storage/files/record.h"
#include "engine/storage/tables/data_table.h"
#include "support/temp_folder.h"

namespace zeltra {
namespace {

TEST(StaleIndexEntry, ARecordWhoseKeyIsNoLongerTheEntrysIsPassedOver) {
    cursortest::StartedEngine();
    ostest::TempFolder folder;
    cursortest::TDatabase database(folder.Path());
    cursortest::CreateLeave(database, {{"Adams", 1}, {"Baker", 2}, {"Clark", 3}});
    std::unique_ptr<TDataCursor> cursor = database.NewCursor("Leave", true);
    cursor->OpenCursor();
    std::vector<uint8_t> record(cursor->RecordSize());
    cursor->SetToBegin();
    ASSERT_EQ(cursor->GetNextRecord(record.data()), 0);
    ASSERT_EQ(cursortest::CurrentName(*cursor), "Adams");

    // Baker's slot now holds Zeta, which the index does not know at that place.
    TDataFile& data = cursor->Table()->DataFile();
    TRecord* slot = nullptr;
    ASSERT_TRUE(data.GetRecordBuffer(nullptr, 2, false, TReadDirection::None, slot));
    std::memcpy(slot->Data() + cursor->FieldDefs()[0].Offset() + 1, "Zeta\0", 6);
    slot->SetModified(true);
    data.ReleaseRecordBuffer(slot);

    ASSERT_EQ(cursor->GetNextRecord(record.data()), 0);
    EXPECT_EQ(cursortest::CurrentName(*cursor), "Clark");
}

// The check costs a key built from every record a walk reaches. A table the
// cursor made (or emptied) and holds alone has had only its own writes,
// each leaving every entry leading to a record of its key: its walk checks
// nothing, and takes each record from the cache without asking for its unit,
// until a write of it fails part of the way or a rollback puts the table
// back. Any other table's walk reads and checks every record, whoever else
// could write it.
TEST(StaleIndexEntry, AWalkReadsAndChecksItsRecordsUnlessTheCursorMadeOrEmptiedItsTableAndHoldsItAlone) {
    enum class TOpen { Made, MadeThenFailedWrite, MadeThenRolledBack, Exclusive, ExclusiveEmptied, Shared };
    struct TCase {
        const char* Name;
        TOpen Open;
        bool Checked;  // every record compared with its key, and its unit asked for
    };
    const std::vector<std::string> names = {"Adams", "Baker", "Clark", "Dixon"};
    const auto rows = static_cast<int64_t>(names.size());
    cursortest::StartedEngine();
    for (const TCase& c : {TCase{"made", TOpen::Made, false}, TCase{"failed write", TOpen::MadeThenFailedWrite, true},
                           TCase{"rolled back", TOpen::MadeThenRolledBack, true},
                           TCase{"exclusive", TOpen::Exclusive, true},
                           TCase{"exclusive, emptied and filled again", TOpen::ExclusiveEmptied, false},
                           TCase{"shared", TOpen::Shared, true}}) {
        SCOPED_TRACE(c.Name);
        ostest::TempFolder folder;
        cursortest::TDatabase database(folder.Path());
        std::unique_ptr<TDataCursor> cursor = database.NewCursor("Absence", true);
        TTableDesign design = cursortest::AbsenceDesign();
        cursor->CreateTable(design, true);
        for (const std::string& name : names) cursortest::AppendAbsence(*cursor, name, 1);
        if (c.Open == TOpen::MadeThenFailedWrite) {
            EXPECT_THROW(cursortest::AppendAbsence(*cursor, names[1], 2), EZELTRAEngineError);
        }
        if (c.Open == TOpen::MadeThenRolledBack) {
            database.Database().StartTransaction({"Absence"});
            cursortest::AppendAbsence(*cursor, "Evans", 1);
            database.Database().RollbackTransaction();
        }
        if (c.Open == TOpen::Exclusive || c.Open == TOpen::ExclusiveEmptied || c.Open == TOpen::Shared) {
            cursor->CloseCursor();
            cursor = database.NewCursor("Absence", c.Open != TOpen::Shared);
            cursor->OpenCursor();
        }
        if (c.Open == TOpen::ExclusiveEmptied) {
            cursor->EmptyTable();
            for (const std::string& name : names) cursortest::AppendAbsence(*cursor, name, 1);
        }
        std::vector<uint8_t> record(cursor->RecordSize());
        cursor->SetToBegin();
        const int64_t spared = cursor->KeyChecksSpared();
        const int64_t requestsBefore = cursor->Table()->DataFile().UnitRequests();
        for (const std::string& name : names) {
            ASSERT_EQ(cursor->GetNextRecord(record.data()), 0);
            EXPECT_EQ(cursortest::CurrentName(*cursor), name);
        }
        EXPECT_EQ(cursor->KeyChecksSpared() - spared, c.Checked ? 0 : rows);
        EXPECT_EQ(cursor->Table()->DataFile().UnitRequests() - requestsBefore, c.Checked ? rows : 0);
        EXPECT_EQ(cursor->GetNextRecord(record.data()), ZELTRA_EOF);
    }
}

// Another process took the current key out of the leaf; the step sees the
// page only as it is now. The steps count from where the key was, so the key
// next to it is reached, not passed over.
TEST(StaleIndexEntry, AStepFromAKeyTakenOutOfTheLeafReachesTheKeyNextToIt) {
    struct TCase {
        int32_t Position;  // rows read from the start
        bool Forward;
        const char* Reached;  // nullptr: the end
    };
    cursortest::StartedEngine();
    for (const TCase& c : {TCase{2, true, "Clark"}, TCase{2, false, "Adams"}, TCase{4, false, "Clark"},
                           TCase{4, true, nullptr}}) {
        SCOPED_TRACE(testing::Message() << c.Position << (c.Forward ? " forward" : " backward"));
        ostest::TempFolder folder;
        cursortest::TDatabase database(folder.Path());
        cursortest::CreateLeave(database, {{"Adams", 1}, {"Baker", 2}, {"Clark", 3}, {"Dixon", 4}});
        std::unique_ptr<TDataCursor> cursor = database.NewCursor("Leave", true);
        cursor->OpenCursor();
        std::vector<uint8_t> record(cursor->RecordSize());
        cursor->SetToBegin();
        for (int32_t n = 0; n < c.Position; ++n) ASSERT_EQ(cursor->GetNextRecord(record.data()), 0);

        TIndexFile& index = cursor->Table()->IndexFile();
        TBuffer* buffer = nullptr;
        ASSERT_TRUE(index.GetBuffer(nullptr, cursor->ActiveIndex(), cursortest::LeafOfCurrentKey(*cursor),
                                    false, TReadDirection::None, buffer));
        auto& leaf = static_cast<TPage&>(*buffer);
        int32_t entry = cursor->CurrentEntry();
        leaf.DeleteEntry(entry);
        leaf.RecalcUsedBytes();
        index.ReleaseBuffer(buffer);

        const uint16_t result =
            c.Forward ? cursor->GetNextRecord(record.data()) : cursor->GetPriorRecord(record.data());
        if (c.Reached == nullptr) {
            EXPECT_EQ(result, ZELTRA_EOF);
        } else {
            ASSERT_EQ(result, 0);
            EXPECT_EQ(cursortest::CurrentName(*cursor), c.Reached);
        }
    }
}

// A rollback takes back the index pages the transaction added, also the leaf
// the cursor stands on: its next step finds its place among what is left
// rather than read a page the index no longer has.
TEST(StaleIndexEntry, AStepAfterARollbackThatTookTheCursorsLeafAwayFindsItsPlace) {
    cursortest::StartedEngine();
    for (const bool forward : {true, false}) {
        SCOPED_TRACE(forward ? "forward" : "backward");
        ostest::TempFolder folder;
        cursortest::TDatabase database(folder.Path());
        TTableDesign design = cursortest::AbsenceDesign();
        database.NewCursor("Absence", true)->CreateTable(design, false);
        std::unique_ptr<TDataCursor> cursor = database.NewCursor("Absence");
        cursor->OpenCursor();
        cursortest::AppendAbsence(*cursor, "Adams", 1);
        const int32_t pages = cursor->Table()->IndexFile().GetUnitCount();

        database.Database().StartTransaction({"Absence"});
        for (int32_t n = 1000; n < 1400; ++n) cursortest::AppendAbsence(*cursor, "Z" + std::to_string(n), 1);
        ASSERT_GT(cursortest::LeafOfCurrentKey(*cursor), pages);
        database.Database().RollbackTransaction();

        std::vector<uint8_t> record(cursor->RecordSize());
        const uint16_t result =
            forward ? cursor->GetNextRecord(record.data()) : cursor->GetPriorRecord(record.data());
        if (forward) {
            EXPECT_EQ(result, ZELTRA_EOF);
        } else {
            ASSERT_EQ(result, 0);
            EXPECT_EQ(cursortest::CurrentName(*cursor), "Adams");
        }
    }
}

}  // namespace
}  // namespace zeltra
