// Within a transaction, or in a table held exclusively, the index file keeps
// the pages above the leaves that an insertion into an index that is not
// unique went down by: the next append takes them without asking the cache
// again. Whatever ends the transaction (a commit, one that fails, a rollback)
// and an exclusive table's flush let them go, so that the flush finds no
// page pinned.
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

constexpr int32_t kBuiltRows = 400;

// An Absence table with a second index on Name that is not unique, of small
// pages, so that the rows built make trees of more than one level.
struct TNamedTable {
    explicit TNamedTable(bool exclusive = false) {
        cursortest::StartedEngine();
        TTableDesign design = cursortest::AbsenceDesign();
        design.Options.IndexPageSize = 1024;
        design.Indexes[2] = cursortest::Index("ByName", {1}, false);
        design.IndexCount = 2;
        database.NewCursor("Absence", true)->CreateTable(design, false);
        Cursor = database.NewCursor("Absence", exclusive);
        Cursor->OpenCursor();
        Cursor->SwitchIndex(kPhysicalOrder);
        for (int32_t n = 1; n <= kBuiltRows; ++n) Append(n);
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

constexpr int32_t kAppends = 20;

// The same rows make the same trees: what the appends to Held ask less than
// the same appends to Plain is what the held pages spare. Every append but
// the first finds at least the root of the index not unique held.
void ExpectTheRootsHeld(TNamedTable& held, TNamedTable& plain) {
    const int64_t heldBefore = held.IndexRequests();
    const int64_t plainBefore = plain.IndexRequests();
    for (int32_t n = kBuiltRows + 1; n <= kBuiltRows + kAppends; ++n) {
        held.Append(n);
        plain.Append(n);
    }
    EXPECT_LE(held.IndexRequests() - heldBefore, plain.IndexRequests() - plainBefore - (kAppends - 1));
}

TEST(HeldIndexPages, AppendsOfATransactionAskForThePagesAboveTheLeavesOnce) {
    TNamedTable inTransaction;
    TNamedTable alone;
    inTransaction.Start();
    ExpectTheRootsHeld(inTransaction, alone);
    EXPECT_NO_THROW(inTransaction.database.Database().CommitTransaction(true, true));
    EXPECT_EQ(inTransaction.RowsByName(), kBuiltRows + kAppends);
    EXPECT_EQ(alone.RowsByName(), kBuiltRows + kAppends);
}

TEST(HeldIndexPages, AppendsThroughAnExclusiveCursorAskForThePagesAboveTheLeavesOnce) {
    // No other writer comes between the appends of an exclusive cursor, as
    // none comes between those of a transaction.
    TNamedTable exclusive(true);
    TNamedTable shared;
    ExpectTheRootsHeld(exclusive, shared);
    // A flush whose write fails leaves them to the next one, with the appends after it.
    faults::TFaultFileSystem faults;
    {
        faults::TFileSystemScope scope(faults);
        faults.Arm({.Name = "write", .Ops = faults::Op(faults::TFileOp::Write)}, 1);
        EXPECT_THROW(exclusive.Cursor->FlushBuffers({.Force = true}), EZELTRAEngineError);
        faults.Disarm();
    }
    ASSERT_TRUE(faults.Fired());
    for (int32_t n = kBuiltRows + kAppends + 1; n <= kBuiltRows + 2 * kAppends; ++n) exclusive.Append(n);
    EXPECT_NO_THROW(exclusive.Cursor->FlushBuffers({.Force = true}));
    for (int32_t n = kBuiltRows + 2 * kAppends + 1; n <= kBuiltRows + 3 * kAppends; ++n) exclusive.Append(n);
    // The close writes the rest.
    EXPECT_NO_THROW(exclusive.Cursor->CloseCursor());
    EXPECT_EQ(exclusive.RowsByName(), kBuiltRows + 3 * kAppends);
}

TEST(HeldIndexPages, EveryEndOfTheTransactionLetsThemGoBeforeTheNextFlush) {
    {
        SCOPED_TRACE("a rollback, then an append alone");
        TNamedTable table;
        table.Start();
        for (int32_t n = kBuiltRows + 1; n <= kBuiltRows + 10; ++n) table.Append(n);
        table.database.Database().RollbackTransaction();
        EXPECT_NO_THROW(table.Append(kBuiltRows + 11));
        EXPECT_EQ(table.RowsByName(), kBuiltRows + 1);
    }
    {
        SCOPED_TRACE("a commit whose write fails, then appends and the commit again");
        TNamedTable table;
        table.Start();
        for (int32_t n = kBuiltRows + 1; n <= kBuiltRows + 10; ++n) table.Append(n);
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
        for (int32_t n = kBuiltRows + 11; n <= kBuiltRows + 20; ++n) table.Append(n);
        EXPECT_NO_THROW(table.database.Database().CommitTransaction(true, true));
        EXPECT_EQ(table.RowsByName(), kBuiltRows + 20);
    }
}

}  // namespace
}  // namespace zeltra
