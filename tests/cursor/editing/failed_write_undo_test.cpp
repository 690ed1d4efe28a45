// A write through a cursor that holds its table exclusively keeps earlier
// writes in the caches, not yet on disk. When the file layer fails during
// an append, a change or a delete, the failed call leaves the table exactly
// as the last completed write left it (records, every index's keys, the
// header's count) and the next write succeeds; a call that reports success
// made its change whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "cursor/support/editing_fixture.h"
#include "engine/foundation/core/data_engine.h"
#include "engine/foundation/core/engine_error.h"
#include "engine/storage/tables/data_directory.h"
#include "engine/storage/tables/data_table.h"
#include "faults/fault_file_system.h"
#include "support/temp_folder.h"

namespace zeltra {
namespace {

using cursortest::TImage;

constexpr int32_t kBuilt = 300;
constexpr uint32_t kSteps = 24;

// Every call of the file layer counts as a step.
constexpr faults::TFileOps kEveryCall =
    faults::TFileOp::Open | faults::TFileOp::Create | faults::TFileOp::Close | faults::TFileOp::Delete |
    faults::TFileOp::Rename | faults::TFileOp::Lock | faults::TFileOp::Unlock | faults::TFileOp::Seek |
    faults::TFileOp::Read | faults::TFileOp::Write | faults::TFileOp::Truncate | faults::TFileOp::Flush;

// What the table holds as its cursor reads it: the names of each order and the header's count.
struct TTableState {
    std::map<std::string, std::vector<std::string>> NamesByIndex;
    int32_t RecordCount = 0;
    bool operator==(const TTableState&) const = default;
};

void PrintTo(const TTableState& state, std::ostream* out) {
    *out << state.RecordCount << " records counted;";
    for (const auto& [index, names] : state.NamesByIndex)
        *out << " " << (index.empty() ? "primary" : index) << " " << names.size() << " keys";
}

// An Absence table held exclusively, with a second index on Name that is not
// unique, of small pages and a small index cache: a write's pages push
// earlier writes' out, so the cache writes while the write goes on.
struct TExclusiveTable {
    TExclusiveTable() {
        cursortest::StartedEngine();
        TDataEngine& engine = GetDataEngine();
        savedIndexCache_ = std::exchange(engine.MaxTableIndexBufferSize, 6 * 1024);
        TTableDesign design = cursortest::AbsenceDesign();
        design.Options.IndexPageSize = 1024;
        design.Indexes[2] = cursortest::Index("ByName", {1}, false);
        design.IndexCount = 2;
        database.NewCursor("Absence", true)->CreateTable(design, false);
        Cursor = database.NewCursor("Absence", true);
        Cursor->OpenCursor();
        for (int32_t n = 1; n <= kBuilt; ++n) Append(n);
    }
    ~TExclusiveTable() { GetDataEngine().MaxTableIndexBufferSize = savedIndexCache_; }
    static std::string NameOf(int32_t n) { return "N" + std::to_string((n * 7919) % 100003); }
    void Append(int32_t n) {
        TImage image(*Cursor);
        Cursor->InitRecord(image.data());
        // Names in no order, so that keys land inside the leaves.
        image.SetText("Name", NameOf(n));
        Cursor->AppendRecord(image.data(), {});
    }
    TTableState State() {
        TTableState state;
        TImage image(*Cursor);
        for (const char* index : {"", "ByName", "ByID"}) {
            Cursor->SetIndexName(index);
            Cursor->SetToBegin();
            std::vector<std::string>& names = state.NamesByIndex[index];
            while (Cursor->GetNextRecord(image.data()) == 0) names.push_back(image.Text("Name"));
        }
        Cursor->SetIndexName("");
        state.RecordCount = Cursor->GetRecordCount();
        return state;
    }

    ostest::TempFolder folder;
    cursortest::TDatabase database{folder.Path()};
    std::unique_ptr<TDataCursor> Cursor;

private:
    int32_t savedIndexCache_ = 0;
};

// Runs the write while the file layer fails its step-th call; true when the
// failure reached the caller.
bool FailsAtStep(uint32_t step, const std::function<void()>& write) {
    faults::TFaultFileSystem faults;
    faults::TFileSystemScope scope(faults);
    faults.Arm({.Name = "every call", .Ops = kEveryCall}, step);
    bool failed = false;
    try {
        write();
    } catch (const EZELTRAEngineError&) {
        failed = true;
    }
    faults.Disarm();
    return failed;
}

// One write of a kind, readied (the cursor on its record, the record read)
// before the file layer may fail and made while it may.
struct TWriteCase {
    const char* Name;
    void (*Ready)(TExclusiveTable& table, int32_t n, TImage& image);
    void (*Write)(TExclusiveTable& table, int32_t n, TImage& image);
};

const TWriteCase kWrites[] = {
    {"append", [](TExclusiveTable&, int32_t, TImage&) {},
     [](TExclusiveTable& table, int32_t n, TImage&) { table.Append(kBuilt + n); }},
    {"change of the indexed name",
     [](TExclusiveTable& table, int32_t n, TImage& image) {
         image = cursortest::PositionOn(*table.Cursor, TExclusiveTable::NameOf(n));
         table.Cursor->GetCurrentRecord(image.data(), true);
     },
     [](TExclusiveTable& table, int32_t n, TImage& image) {
         image.SetText("Name", "M" + std::to_string(n));
         table.Cursor->ModifyRecord(image.data(), {});
     }},
    {"delete",
     [](TExclusiveTable& table, int32_t n, TImage& image) {
         image = cursortest::PositionOn(*table.Cursor, TExclusiveTable::NameOf(n));
     },
     [](TExclusiveTable& table, int32_t, TImage& image) { table.Cursor->DeleteRecord(image.data(), true); }},
};

TEST(FailedWriteUndo, AFailedWriteThroughAnExclusiveCursorLeavesTheTableAsBefore) {
    for (const TWriteCase& write : kWrites) {
        SCOPED_TRACE(write.Name);
        TExclusiveTable table;
        int32_t failures = 0;
        int32_t n = 1;
        // Writes differ in their calls: each step fails a fresh write at that call.
        for (uint32_t step = 1; step <= kSteps; ++step, ++n) {
            SCOPED_TRACE("step " + std::to_string(step));
            const TTableState before = table.State();
            TImage image(*table.Cursor);
            write.Ready(table, n, image);
            if (!FailsAtStep(step, [&] { write.Write(table, n, image); })) {
                EXPECT_NE(table.State(), before);
                continue;
            }
            ++failures;
            ASSERT_EQ(table.State(), before);
            // The next one starts clean.
            ++n;
            write.Ready(table, n, image);
            ASSERT_NO_THROW(write.Write(table, n, image));
        }
        EXPECT_GT(failures, 0);
        // What the caches held goes to disk whole.
        const TTableState last = table.State();
        EXPECT_NO_THROW(table.Cursor->CloseCursor());
        table.Cursor->OpenCursor();
        EXPECT_EQ(table.State(), last);
    }
}

// Rows deleted in the order they lie in leave a chain down the file, whose
// next slots an append reads with the one it takes: a failure of that read,
// or of any call after it, leaves the table as before all the same.
TEST(FailedWriteUndo, AFailedAppendOverAChainReadDownTheFileLeavesTheTableAsBefore) {
    TExclusiveTable table;
    int32_t failures = 0;
    for (int32_t n = 1; n <= static_cast<int32_t>(kSteps); ++n) {
        SCOPED_TRACE("step " + std::to_string(n));
        for (int32_t k = 10 * n - 9; k <= 10 * n; ++k) {
            TImage image = cursortest::PositionOn(*table.Cursor, TExclusiveTable::NameOf(k));
            table.Cursor->DeleteRecord(image.data(), true);
        }
        // The last one deleted heads the chain: its slot goes first.
        table.Append(kBuilt + 1000 + n);
        const TTableState before = table.State();
        // The slots below it are read from the disk.
        table.Cursor->FlushBuffers({.Force = true, .DropBuffers = true});
        if (!FailsAtStep(static_cast<uint32_t>(n), [&] { table.Append(kBuilt + n); })) continue;
        ++failures;
        ASSERT_EQ(table.State(), before);
    }
    EXPECT_GT(failures, 0);
    const TTableState last = table.State();
    EXPECT_NO_THROW(table.Cursor->CloseCursor());
    table.Cursor->OpenCursor();
    EXPECT_EQ(table.State(), last);
}

// Inside a transaction the caches hold the transaction's earlier writes as
// well: a write that failed part-way leaves its changes among them, and the
// rollback drops them with the rest.
TEST(FailedWriteUndo, TheRollbackOfATransactionDropsWhatAFailedAppendLeft) {
    TExclusiveTable table;
    int32_t failures = 0;
    int32_t n = 1;
    for (uint32_t step = 1; step <= kSteps; ++step, ++n) {
        SCOPED_TRACE("step " + std::to_string(step));
        const TTableState before = table.State();
        table.database.Database().StartTransaction({"Absence"});
        table.Append(kBuilt + n);
        ++n;
        if (FailsAtStep(step, [&] { table.Append(kBuilt + n); })) ++failures;
        table.database.Database().RollbackTransaction();
        ASSERT_EQ(table.State(), before);
    }
    EXPECT_GT(failures, 0);
    table.database.Database().StartTransaction({"Absence"});
    ++n;
    EXPECT_NO_THROW(table.Append(kBuilt + n));
    EXPECT_NO_THROW(table.database.Database().CommitTransaction(true, true));
    EXPECT_EQ(table.State().RecordCount, kBuilt + 1);
}

// Each index's names in one order, whatever the index's own.
TTableState Sorted(TTableState state) {
    for (auto& [index, names] : state.NamesByIndex) std::sort(names.begin(), names.end());
    return state;
}

// The state with one more record of that name.
TTableState WithName(TTableState state, const std::string& name) {
    for (auto& [index, names] : state.NamesByIndex) names.push_back(name);
    ++state.RecordCount;
    return Sorted(std::move(state));
}

// A write of a transaction that failed part-way leaves its changes among
// the transaction's earlier ones in the caches: the commit is refused with
// the write's error and writes nothing, and only a rollback ends the
// transaction, losing every write of it.
TEST(FailedWriteUndo, ATransactionWhoseWriteFailedCommitsNothingUntilItsRollback) {
    for (const TWriteCase& write : kWrites) {
        SCOPED_TRACE(write.Name);
        TExclusiveTable table;
        TDataDirectory& database = table.database.Database();
        int32_t refusals = 0;
        int32_t n = 1;
        for (uint32_t step = 1; step <= kSteps; ++step, ++n) {
            SCOPED_TRACE("step " + std::to_string(step));
            const TTableState before = table.State();
            database.StartTransaction({"Absence"});
            // An earlier write of the transaction, lost with the failed one.
            table.Append(kBuilt + 1000 + n);
            TImage image(*table.Cursor);
            write.Ready(table, n, image);
            if (!FailsAtStep(step, [&] { write.Write(table, n, image); })) {
                ASSERT_NO_THROW(database.CommitTransaction(true, true));
                continue;
            }
            bool refused = false;
            try {
                database.CommitTransaction(true, true);
            } catch (const EZELTRAEngineError&) {
                refused = true;
            }
            if (refused) {
                ++refusals;
                ASSERT_TRUE(database.InTransaction());
                ASSERT_NO_THROW(database.RollbackTransaction());
            }
            table.Cursor->CloseCursor();
            table.Cursor->OpenCursor();
            if (!refused) {
                // A write that failed before it changed anything: the
                // transaction's earlier write alone reached the files.
                const std::string earlier = TExclusiveTable::NameOf(kBuilt + 1000 + n);
                ASSERT_EQ(Sorted(table.State()), WithName(before, earlier));
                continue;
            }
            // The files hold the table as before the transaction.
            ASSERT_EQ(table.State(), before);
            // The next transaction commits.
            ++n;
            database.StartTransaction({"Absence"});
            table.Append(kBuilt + 1000 + n);
            ASSERT_NO_THROW(database.CommitTransaction(true, true));
            EXPECT_EQ(table.State().RecordCount, before.RecordCount + 1);
        }
        EXPECT_GT(refusals, 0);
    }
}

}  // namespace
}  // namespace zeltra
