// Locks of a cursor against another process and against another cursor of
// its database, the table's information, a walk through the table while
// another process inserts and deletes rows under it, and a filter scan while
// it changes a row between two batches.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <future>
#include <set>
#include <vector>

#include "cursor/support/editing_fixture.h"
#include "cursor/support/row_texts.h"
#include "cursor/support/staff_table.h"
#include "engine/foundation/core/data_engine.h"
#include "engine/foundation/core/engine_error.h"
#include "engine/storage/filters/filter.h"
#include "engine/storage/tables/data_table.h"
#include "faults/fault_file_system.h"
#include "storage/support/process_probes.h"
#include "support/helper_process.h"
#include "support/temp_folder.h"

namespace zeltra {
namespace {

uint16_t CodeOf(const std::function<void()>& operation) {
    try {
        operation();
    } catch (const EZELTRAEngineError& error) {
        return error.ErrorCode;
    }
    return 0;
}

class CursorProcesses : public ::testing::Test {
protected:
    void SetUp() override { cursortest::StartedEngine(); }
    ostest::HelperProcess& StartUser(const char* table) {
        other_ = std::make_unique<ostest::HelperProcess>(fixtures::HelperPath("cursor_user"));
        EXPECT_EQ(other_->Ask("open " + folder_.Path()), "ok");
        EXPECT_EQ(other_->Ask(std::string("opencursor ") + table), "ok");
        return *other_;
    }
    void Retries(uint8_t count, uint16_t wait) {
        database_.Session().SetLockRetryCount(count);
        database_.Session().SetLockWaitTime(wait);
    }

    ostest::TempFolder folder_;
    cursortest::TDatabase database_{folder_.Path()};
    std::unique_ptr<ostest::HelperProcess> other_;
};

TEST_F(CursorProcesses, RecordAndTableLocksAgainstAnotherProcessAndAnotherCursor) {
    cursortest::CreateLeave(database_, {{"Jones", 10}, {"Smith", 3}});
    std::unique_ptr<TDataCursor> cursor = database_.NewCursor("Leave");
    cursor->OpenCursor();
    ostest::HelperProcess& other = StartUser("Leave");
    // Smith, the second row.
    ASSERT_EQ(other.Ask("lockrecord 2"), "ok");

    // Held elsewhere: refused after the retries.
    Retries(2, 5);
    EXPECT_EQ(CodeOf([&] { cursor->LockRecord(2); }), ZELTRA_RECLOCKFAILED);

    faults::TFaultFileSystem faults;
    faults::TFileSystemScope scope(faults);
    database_.Session().SetStrictChangeDetection(true);
    // No retries: one try of the record's byte, however long the wait would be.
    Retries(0, 60000);
    faults.Arm({.Name = "count", .Ops = faults::Op(faults::TFileOp::Lock)}, 1'000'000);
    EXPECT_EQ(CodeOf([&] { cursor->LockRecord(2); }), ZELTRA_RECLOCKFAILED);
    EXPECT_EQ(faults.Steps(), 1u);
    faults.Disarm();

    // Record 0 is the current record: the first, Jones, which is free.
    ASSERT_TRUE(cursor->SetToRecordNumber(1));
    const int32_t jones = cursor->GetCurrentRecordNo();
    ASSERT_EQ(jones, 1);
    cursor->LockRecord(0);
    EXPECT_TRUE(cursor->Table()->IsRecordLocked(jones));
    EXPECT_EQ(other.Ask("retries 0 0"), "ok");
    EXPECT_EQ(other.Ask("lockrecord " + std::to_string(jones)),
              "fail " + std::to_string(ZELTRA_RECLOCKFAILED));

    // A second cursor of the database fails at once: the lock is the table's.
    std::unique_ptr<TDataCursor> second = database_.NewCursor("Leave");
    second->OpenCursor();
    faults.Arm({.Name = "count", .Ops = faults::Op(faults::TFileOp::Lock)}, 1'000'000);
    EXPECT_EQ(CodeOf([&] { second->LockRecord(jones); }), ZELTRA_RECLOCKFAILED);
    // A table with a locked record is refused without waiting for anything.
    EXPECT_EQ(CodeOf([&] { second->LockTable(); }), ZELTRA_LOCKED);
    EXPECT_EQ(faults.Steps(), 0u);
    faults.Disarm();

    cursor->UnlockRecord(jones);
    EXPECT_EQ(other.Ask("unlockrecord 2"), "ok");
    second->LockTable();
    EXPECT_EQ(other.Ask("lockrecord 2"), "fail " + std::to_string(ZELTRA_RECLOCKFAILED));
    second->UnlockTable();
    EXPECT_EQ(other.Ask("lockrecord 2"), "ok");
}

TEST_F(CursorProcesses, SemaphoresOutsideTheirNumbersOrHeldElsewhereGiveFalse) {
    cursortest::CreateLeave(database_, {});
    std::unique_ptr<TDataCursor> cursor = database_.NewCursor("Leave");
    EXPECT_FALSE(cursor->LockSemaphore(1));  // closed
    cursor->OpenCursor();
    const int32_t max = static_cast<int32_t>(GetDataEngine().Limits().MaxSemaphores);
    EXPECT_FALSE(cursor->LockSemaphore(0));
    EXPECT_FALSE(cursor->LockSemaphore(max + 1));
    EXPECT_FALSE(cursor->UnlockSemaphore(0));
    ostest::HelperProcess& other = StartUser("Leave");
    ASSERT_EQ(other.Ask("locksemaphore " + std::to_string(max)), "ok 1");
    Retries(1, 5);
    EXPECT_FALSE(cursor->LockSemaphore(max));
    EXPECT_TRUE(cursor->LockSemaphore(7));
    EXPECT_EQ(other.Ask("locksemaphore 7"), "ok 0");
    EXPECT_TRUE(cursor->UnlockSemaphore(7));
    EXPECT_EQ(other.Ask("locksemaphore 7"), "ok 1");
}

TEST_F(CursorProcesses, AnExclusiveCursorTakesNoLocks) {
    cursortest::CreateLeave(database_, {{"Jones", 10}});
    std::unique_ptr<TDataCursor> cursor = database_.NewCursor("Leave", true);
    cursor->OpenCursor();
    faults::TFaultFileSystem faults;
    faults::TFileSystemScope scope(faults);
    faults.Arm({.Name = "count", .Ops = faults::Op(faults::TFileOp::Lock)}, 1'000'000);
    cursor->LockRecord(1);
    cursor->LockRecord(1);
    cursor->UnlockRecord(1);
    cursor->LockTable();
    cursor->UnlockTable();
    cursor->WriteLockTable();
    cursor->WriteUnlockTable();
    EXPECT_FALSE(cursor->ReadLockTable());
    EXPECT_EQ(faults.Steps(), 0u);
    EXPECT_FALSE(cursor->Table()->IsRecordLocked(1));
}

// A writer killed in the middle of its commit leaves it in the table's
// journal. A cursor of another process, open since before, puts it back
// when it next takes the write lock, and logs it then, not at a later open.
TEST_F(CursorProcesses, ACursorThatPutsBackAKilledWritersCommitLogsItAtTheLock) {
    cursortest::CreateLeave(database_, {{"Jones", 10}, {"Smith", 3}});
    std::unique_ptr<TDataCursor> cursor = database_.NewCursor("Leave");
    std::vector<std::string> lines;
    cursor->SetLogMessageCallback({[&](void*, const std::string& line) { lines.push_back(line); }, nullptr});
    cursor->OpenCursor();
    const std::string told = "Interrupted commit of table Leave rolled back from its journal";
    uint32_t putBack = 0;
    int32_t rows = 2;
    for (uint32_t step = 1;; ++step) {
        SCOPED_TRACE(testing::Message() << "the writer stops at step " << step);
        ostest::HelperProcess& writer = StartUser("Leave");
        ASSERT_EQ(writer.Ask("start"), "ok");
        ASSERT_EQ(writer.Ask("append Brown 1"), "ok");
        const std::string stopped = writer.Ask("commitstopat " + std::to_string(step));
        writer.Kill();
        if (stopped == "ok 0") break;
        lines.clear();
        cursor->WriteLockTable();
        cursor->WriteUnlockTable();
        // Put back, the commit is gone; otherwise it was torn before any
        // table write, or it passed its commit point before the stop.
        EXPECT_TRUE(lines.empty() || lines == std::vector<std::string>{told});
        putBack += lines.empty() ? 0 : 1;
        const int32_t found = cursor->GetRecordCount();
        EXPECT_TRUE(found == rows || (lines.empty() && found == rows + 1)) << found;
        rows = found;
    }
    EXPECT_GT(putBack, 0u);
}

TEST_F(CursorProcesses, TableSizeAndBlobBlocks) {
    cursortest::CreateLeave(database_, {{"Jones", 10}});
    std::unique_ptr<TDataCursor> cursor = database_.NewCursor("Leave");
    EXPECT_EQ(cursor->GetTableSize(), 0);
    cursor->OpenCursor();
    namespace fs = std::filesystem;
    const fs::path folder(folder_.Path());
    EXPECT_EQ(cursor->GetTableSize(), static_cast<int64_t>(fs::file_size(folder / "Leave.dat") +
                                                           fs::file_size(folder / "Leave.idx")));
    EXPECT_EQ(cursor->GetIndexPageDataSize(), 4096 - 13);
    cursor->CloseCursor();

    TTableDesign design;
    design.Fields = {cursortest::Field(1, "Body", fieldtype::Blob, 0, fieldsubtype::Memo)};
    std::unique_ptr<TDataCursor> notes = database_.NewCursor("Notes", true);
    notes->CreateTable(design, true);
    const int64_t room = notes->GetBlobBlockDataSize();
    EXPECT_EQ(room, 512 - 18);
    // The blocks a value takes from its start: one more byte than the first
    // block holds needs a second block.
    EXPECT_EQ(notes->CalcBlobBlockCount(0, 0), 1);
    EXPECT_EQ(notes->CalcBlobBlockCount(room, 0), 1);
    EXPECT_EQ(notes->CalcBlobBlockCount(room + 1, 0), 2);
    EXPECT_EQ(notes->CalcBlobBlockCount(3 * room + 1, 0), 4);
    EXPECT_EQ(notes->CalcBlobBlockCount(room + 1, room), 1);
    EXPECT_EQ(notes->GetTableSize(),
              static_cast<int64_t>(fs::file_size(folder / "Notes.dat") + fs::file_size(folder / "Notes.idx") +
                                   fs::file_size(folder / "Notes.blb")));
}

// A filter scan gives its read lock back between two batches of records: a
// record another process changes meanwhile, inside the window the scan read
// for the batches after the first, is tested as the change left it.
TEST_F(CursorProcesses, AFilterScanTestsARecordChangedBetweenTwoOfItsBatchesAsChanged) {
    constexpr int32_t kRows = 2000;  // 100 batches of 20 records
    cursortest::CreateLeave(database_, {});
    std::unique_ptr<TDataCursor> cursor = database_.NewCursor("Leave");
    cursor->OpenCursor();
    cursortest::PostLeaveRows(*cursor, kRows, [](int32_t n) {
        return std::pair{"N" + std::to_string(n), n % 10};
    });
    ostest::HelperProcess& other = StartUser("Leave");
    faults::TFaultFileSystem faults;
    faults::TFileSystemScope scope(faults);
    cursortest::TImage image(*cursor);
    bool changed = false;
    std::vector<int32_t> passed;
    TFilter& filter = cursor->AddFilter([&](std::span<const uint8_t> record, int32_t recordNo) {
        // Asked in the first batch, under its lock: the change comes once that
        // lock is given back, just before the next batch takes it again.
        if (recordNo == 1) {
            passed.clear();
            faults.BeforeNext(faults::TFileOp::Lock, [&] {
                changed = other.Ask("edit N1500") == "ok" && other.Ask("post 77") == "ok";
            });
        }
        std::copy_n(record.begin(), std::min(record.size(), image.bytes().size()), image.bytes().begin());
        if (image.Int("Days") != 77) return false;
        passed.push_back(recordNo);
        return true;
    });
    cursor->ActivateFilter(&filter);
    EXPECT_TRUE(changed);
    EXPECT_EQ(passed, std::vector<int32_t>{1500});
}

// A walk reads ahead a window holding every row; another process changes a
// row in it: the walk's change check finds the change, and the row is read
// as changed, not as the window held it.
TEST_F(CursorProcesses, ARowAnotherProcessChangesInsideAReadWindowIsReadAsChanged) {
    constexpr int32_t kRows = 400;
    cursortest::CreateLeave(database_, {});
    std::unique_ptr<TDataCursor> cursor = database_.NewCursor("Leave");
    cursor->OpenCursor();
    cursortest::PostLeaveRows(*cursor, kRows, [](int32_t n) {
        return std::pair{"N" + std::to_string(n), n % 10};
    });
    cursor->Table()->DiscardBuffers(true, false, false);
    std::vector<uint8_t> record(cursor->RecordSize());
    cursor->SetToBegin();
    for (int32_t n = 0; n < 10; ++n) ASSERT_EQ(cursor->GetNextRecord(record.data()), 0);
    ostest::HelperProcess& other = StartUser("Leave");
    ASSERT_EQ(other.Ask("edit N350"), "ok");
    ASSERT_EQ(other.Ask("post 29"), "ok");
    const std::vector<std::string> rows = cursortest::RowTexts(*cursor, {"Name", "Days"});
    EXPECT_EQ(rows.size(), static_cast<std::size_t>(kRows));
    EXPECT_NE(std::find(rows.begin(), rows.end(), "N350|29"), rows.end());
}

TEST_F(CursorProcesses, AWalkMissesAndRepeatsNothingWhileAnotherProcessSplitsAndMergesPages) {
    constexpr int32_t kRows = 600;
    cursortest::CreateStaff(database_);
    {
        std::unique_ptr<TDataCursor> writer = database_.NewCursor("Staff");
        writer->OpenCursor();
        for (int32_t n = 1; n <= kRows; ++n) {
            cursortest::PostStaffRow(
                *writer, {2 * n, "Name" + std::to_string(1000000 + 2 * n) + std::string(40, 'y'), "Dept"});
        }
    }
    database_.Session().SetStrictChangeDetection(true);
    Retries(200, 5);
    std::unique_ptr<TDataCursor> cursor = database_.NewCursor("Staff");
    cursor->OpenCursor();
    ostest::HelperProcess& other = StartUser("Staff");
    ASSERT_EQ(other.Ask("retries 200 5"), "ok");

    std::future<std::string> churn =
        std::async(std::launch::async, [&] { return other.Ask("churn 1500 " + std::to_string(2 * kRows)); });
    std::vector<uint8_t> record(cursor->RecordSize());
    int32_t walks = 0;
    for (const uint8_t order : std::initializer_list<uint8_t>{kPrimaryIndexSlot, cursortest::kByNameDown}) {
        cursor->SwitchIndex(order);
        do {
            SCOPED_TRACE(walks);
            std::vector<int32_t> seen;
            cursor->SetToBegin();
            while (cursor->GetNextRecord(record.data()) == 0)
                seen.push_back(cursortest::StaffRowOf(*cursor, record.data()).Seq);
            // Strictly in order: nothing doubled.
            const bool ascending = order == kPrimaryIndexSlot;
            for (std::size_t n = 1; n < seen.size(); ++n)
                ASSERT_TRUE(ascending ? seen[n - 1] < seen[n] : seen[n - 1] > seen[n]) << n;
            // Every row that stood throughout is there.
            std::vector<int32_t> even;
            for (const int32_t seq : seen) {
                if (seq % 2 == 0) even.push_back(seq);
            }
            ASSERT_EQ(even.size(), static_cast<std::size_t>(kRows));
            ++walks;
        } while (churn.wait_for(std::chrono::seconds(0)) != std::future_status::ready);
    }
    EXPECT_EQ(churn.get(), "ok");
    EXPECT_GE(walks, 3);
}

}  // namespace
}  // namespace zeltra
