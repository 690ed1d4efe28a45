// Within a transaction the index file keeps the pages above the leaves that
// an insertion into an index that is not unique went down by: the next
// append takes them without asking the cache again. Whatever ends the
// transaction (a commit, one that fails, a rollback) lets them go, so that
// the flush that follows finds no page pinned.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "cursor/support/editing_fixture.h"
#include "engine/foundation/core/engine_error.h"
#include "engine/storage/files/index_file.h"
#include "engine/storage/tables/data_table.h"
#include "faults/fault_file_system.h"
#include "support/temp_folder.h"

namespace zeltra {
namespace {

using cursortest::TImage;

constexpr int32_t kBuilt = 400;

// An Absence table with a second index on Name that is not unique, of small
// pages, so that the rows built make trees of more than one level.
struct TNamedTable {
    TNamedTable() {
        cursortest::StartedEngine();
        TTableDesign design = cursortest::AbsenceDesign();
        design.Options.IndexPageSize = 1024;
        design.Indexes[2] = cursortest::Index("ByName", {1}, false);
        design.IndexCount = 2;
        database.NewCursor("Absence", true)->CreateTable(design, false);
        Cursor = database.NewCursor("Absence");
        Cursor->OpenCursor();
        Cursor->SwitchIndex(kPhysicalOrder);
        for (int32_t n = 1; n <= kBuilt; ++n) Append(n);
    }
    void Append(int32_t n) {
        TImage image(*Cursor);
        Cursor->InitRecord(image.data());
        // Names in no order, so that keys land inside the leaves.
        image.SetText("Name", "N" + std::to_string((n * 7919) % 100003));
        Cursor->AppendRecord(image.data(), {});
    }
    int64_t IndexRequests() const { return Cursor->Table()->IndexFile().UnitRequests(); }
    void Start() { database.Database().StartTransaction({"Absence"}); }
    // Another cursor reads every row in the order of the index not unique.
    int32_t RowsByName() {
        std::unique_ptr<TDataCursor> reader = database.NewCursor("Absence");
        reader->OpenCursor();
        reader->SetIndexName("ByName");
        int32_t rows = 0;
        while (reader->GetNextRecord(nullptr) == 0) ++rows;
        return rows;
    }

    ostest::TempFolder folder;
    cursortest::TDatabase database{folder.Path()};
    std::unique_ptr<TDataCursor> Cursor;
};

TEST(HeldIndexPages, AppendsOfATransactionAskForThePagesAboveTheLeavesOnce) {
    // The same rows make the same trees: what the appends of the transaction
    // ask less than the same appends alone is what the held pages spare.
    TNamedTable inTransaction;
    TNamedTable alone;
    inTransaction.Start();
    const int64_t heldBefore = inTransaction.IndexRequests();
    const int64_t aloneBefore = alone.IndexRequests();
    constexpr int32_t kAppends = 20;
    for (int32_t n = kBuilt + 1; n <= kBuilt + kAppends; ++n) {
        inTransaction.Append(n);
        alone.Append(n);
    }
    // Every append but the first finds at least the root of the index not unique held.
    EXPECT_LE(inTransaction.IndexRequests() - heldBefore, alone.IndexRequests() - aloneBefore - (kAppends - 1));
    EXPECT_NO_THROW(inTransaction.database.Database().CommitTransaction(true, true));
    EXPECT_EQ(inTransaction.RowsByName(), kBuilt + kAppends);
    EXPECT_EQ(alone.RowsByName(), kBuilt + kAppends);
}

TEST(HeldIndexPages, EveryEndOfTheTransactionLetsThemGoBeforeTheNextFlush) {
    {
        SCOPED_TRACE("a rollback, then an append alone");
        TNamedTable table;
        table.Start();
        for (int32_t n = kBuilt + 1; n <= kBuilt + 10; ++n) table.Append(n);
        table.database.Database().RollbackTransaction();
        EXPECT_NO_THROW(table.Append(kBuilt + 11));
        EXPECT_EQ(table.RowsByName(), kBuilt + 1);
    }
    {
        SCOPED_TRACE("a commit whose write fails, then appends and the commit again");
        TNamedTable table;
        table.Start();
        for (int32_t n = kBuilt + 1; n <= kBuilt + 10; ++n) table.Append(n);
        faults::TFaultFileSystem faults;
        faults::TFileSystemScope scope(faults);
        faults.Arm({.Name = "write", .Ops = faults::Op(faults::TFileOp::Write)}, 1);
        uint16_t failure = 0;
        try {
            table.database.Database().CommitTransaction(true, true);
        } catch (const EZELTRAEngineError& error) {
            failure = error.ErrorCode;
        }
        faults.Disarm();
        ASSERT_TRUE(faults.Fired());
        EXPECT_EQ(failure, ZELTRA_WRITEERR);
        // The transaction goes on: its appends hold pages again.
        for (int32_t n = kBuilt + 11; n <= kBuilt + 20; ++n) table.Append(n);
        EXPECT_NO_THROW(table.database.Database().CommitTransaction(true, true));
        EXPECT_EQ(table.RowsByName(), kBuilt + 20);
    }
}

}  // namespace
}  // namespace zeltra
