// The pages an append's unique check reads down each unique index go on to
// the insertion of the key: the index file is asked for them once per
// append, and none stays held past the write, whether it is refused or not.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "cursor/support/editing_fixture.h"
#include "engine/foundation/core/engine_error.h"
#include "engine/storage/files/index_file.h"
#include "engine/storage/tables/data_table.h"
#include "support/temp_folder.h"

namespace zeltra {
namespace {

using cursortest::TImage;

// An Absence table (unique Name and unique ID) of small index pages, so a
// few hundred rows make trees of more than one level; its cursor in physical
// order, which positions on a written record without a search.
struct TAbsenceTable {
    TAbsenceTable() {
        cursortest::StartedEngine();
        TTableDesign design = cursortest::AbsenceDesign();
        design.Options.IndexPageSize = 1024;
        database.NewCursor("Absence", true)->CreateTable(design, false);
        Cursor = database.NewCursor("Absence");
        Cursor->OpenCursor();
        Cursor->SwitchIndex(kPhysicalOrder);
    }
    void Append(int32_t n, bool checked, int32_t id = 0) {
        // Names in no order, so that keys land inside the leaves.
        AppendNamed("N" + std::to_string((n * 7919) % 100003), checked, id);
    }
    void AppendNamed(const std::string& name, bool checked, int32_t id = 0) {
        TImage image(*Cursor);
        Cursor->InitRecord(image.data());
        image.SetText("Name", name);
        if (id != 0) image.SetInt("ID", id);
        Cursor->AppendRecord(image.data(), {.SkipUniqueCheck = !checked});
    }
    int64_t IndexRequests() const { return Cursor->Table()->IndexFile().UnitRequests(); }

    ostest::TempFolder folder;
    cursortest::TDatabase database{folder.Path()};
    std::unique_ptr<TDataCursor> Cursor;
};

TEST(UniqueCheckPages, AnAppendAsksForEachPageOfAUniqueIndexOnceForItsCheckAndInsertion) {
    for (const bool inTransaction : {false, true}) {
        SCOPED_TRACE(inTransaction ? "in a transaction" : "alone");
        // The same rows make the same trees: what one append asks beyond the
        // other's is what its unique check costs.
        TAbsenceTable checked;
        TAbsenceTable unchecked;
        for (int32_t n = 1; n <= 400; ++n) {
            checked.Append(n, true);
            unchecked.Append(n, false);
        }
        if (inTransaction) {
            checked.database.Database().StartTransaction({"Absence"});
            unchecked.database.Database().StartTransaction({"Absence"});
        }
        for (int32_t n = 401; n <= 420; ++n) {
            const int64_t checkedBefore = checked.IndexRequests();
            const int64_t uncheckedBefore = unchecked.IndexRequests();
            checked.Append(n, true);
            unchecked.Append(n, false);
            EXPECT_EQ(checked.IndexRequests() - checkedBefore, unchecked.IndexRequests() - uncheckedBefore)
                << "row " << n;
        }
        if (inTransaction) {
            checked.database.Database().CommitTransaction(true, true);
            unchecked.database.Database().CommitTransaction(true, true);
        }
        EXPECT_EQ(checked.Cursor->GetRecordCount(), 420);
    }
}

TEST(UniqueCheckPages, TheAppendsOfATransactionAskForThePagesAboveTheLeavesOnce) {
    for (const bool checked : {true, false}) {
        SCOPED_TRACE(checked ? "checked" : "unchecked");
        // The same rows make the same trees: what the appends of the
        // transaction ask less than the same appends alone is what the held
        // pages spare.
        TAbsenceTable inTransaction;
        TAbsenceTable alone;
        for (int32_t n = 1; n <= 400; ++n) {
            inTransaction.Append(n, checked);
            alone.Append(n, checked);
        }
        inTransaction.database.Database().StartTransaction({"Absence"});
        const int64_t heldBefore = inTransaction.IndexRequests();
        const int64_t aloneBefore = alone.IndexRequests();
        constexpr int32_t kAppends = 20;
        for (int32_t n = 401; n <= 400 + kAppends; ++n) {
            inTransaction.Append(n, checked);
            alone.Append(n, checked);
        }
        // Every append but the first finds at least the roots of both unique indexes held.
        EXPECT_LE(inTransaction.IndexRequests() - heldBefore,
                  alone.IndexRequests() - aloneBefore - 2 * (kAppends - 1));
        EXPECT_NO_THROW(inTransaction.database.Database().CommitTransaction(true, true));
        EXPECT_EQ(inTransaction.Cursor->GetRecordCount(), 400 + kAppends);
    }
}

TEST(UniqueCheckPages, RisingKeysFindTheirLeavesHeldWithinATransaction) {
    for (const bool checked : {true, false}) {
        SCOPED_TRACE(checked ? "checked" : "unchecked");
        // Names and IDs both rise: each key goes after the last of the leaf
        // the one before went to.
        const auto rising = [](int32_t n) { return "N" + std::to_string(100000 + n); };
        TAbsenceTable table;
        for (int32_t n = 1; n <= 400; ++n) table.AppendNamed(rising(n), checked);
        table.database.Database().StartTransaction({"Absence"});
        table.AppendNamed(rising(401), checked);
        int32_t unsplit = 0;
        bool afterSplit = false;
        for (int32_t n = 402; n <= 440; ++n) {
            const int64_t before = table.IndexRequests();
            const int32_t pagesBefore = table.Cursor->Table()->IndexFile().GetUnitCount();
            table.AppendNamed(rising(n), checked);
            // A split asks for the pages it writes, the append after it for the new leaf.
            const bool split = table.Cursor->Table()->IndexFile().GetUnitCount() != pagesBefore;
            if (std::exchange(afterSplit, split) || split) continue;
            ++unsplit;
            EXPECT_EQ(table.IndexRequests() - before, 0) << "row " << n;
        }
        EXPECT_GT(unsplit, 10);
        EXPECT_NO_THROW(table.database.Database().CommitTransaction(true, true));
        EXPECT_EQ(table.Cursor->GetRecordCount(), 440);
    }
}

TEST(UniqueCheckPages, ARecordRefusedByALaterUniqueIndexLeavesNoPageHeldForTheCommit) {
    TAbsenceTable table;
    for (int32_t n = 1; n <= 50; ++n) table.Append(n, true);
    table.database.Database().StartTransaction({"Absence"});
    table.Append(51, true, 1000);
    // Its name is new, so the first index's pages are checked and held; its ID is taken.
    int32_t refused = 0;
    try {
        table.Append(52, true, 1000);
    } catch (const EZELTRAEngineError& error) {
        refused = error.ErrorCode;
    }
    EXPECT_EQ(refused, ZELTRA_KEYVIOL);
    // The commit writes every page the transaction changed: a page still
    // held by the refused record's check could not be written.
    EXPECT_NO_THROW(table.database.Database().CommitTransaction(true, true));
    std::unique_ptr<TDataCursor> reader = table.database.NewCursor("Absence");
    reader->OpenCursor();
    EXPECT_EQ(reader->GetRecordCount(), 51);
}

}  // namespace
}  // namespace zeltra
