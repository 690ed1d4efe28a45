// A walk's reads in batches under one hold of its table's read lock: the
// first read of a batch takes the lock, and it goes back after the batch's
// last record, so a walk of R records in batches of B locks its table once
// for every B records begun.
#include "engine/cursor/read_lock_hold.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "cursor/support/cursor_fixture.h"
#include "platform/os/os_file_counters.h"
#include "support/temp_folder.h"

namespace zeltra {
namespace {

constexpr int32_t kHeldRows = 12;

class ReadLockHold : public ::testing::Test {
protected:
    ReadLockHold() {
        // Every read looks for changes under the lock, so each batch's first read takes it.
        database_.Session().SetStrictChangeDetection(true);
        std::unique_ptr<TDataCursor> creator = database_.NewCursor("Leave", true);
        TTableDesign design = cursortest::LeaveDesign();
        creator->CreateTable(design, true);
        cursortest::PostLeaveRows(*creator, kHeldRows, [](int32_t n) {
            return std::pair{"N" + std::to_string(100 + n), n};
        });
    }

    // The lock and unlock calls of a walk of every record, a step of the hold after each.
    uint64_t LockCallsOfWalk(TDataCursor& cursor, int32_t batch) {
        std::vector<uint8_t> record(cursor.RecordSize());
        cursor.SetToBegin();
        const os::TOSFileCounters before = os::FileCounters();
        int32_t read = 0;
        {
            TReadLockHold hold({&cursor}, batch);
            for (; cursor.GetNextRecord(record.data()) == 0; ++read) hold.Step();
        }
        EXPECT_EQ(read, kHeldRows);
        return os::FileCounters().LockCalls - before.LockCalls;
    }

    ostest::TempFolder folder_;
    cursortest::TDatabase database_{folder_.Path()};
};

TEST_F(ReadLockHold, EachBatchOfRecordsTakesTheLockOnceAndGivesItBackAfterItsLastRecord) {
    std::unique_ptr<TDataCursor> cursor = database_.NewCursor("Leave");
    cursor->OpenCursor();
    // One batch for the whole walk: what every walk pays once besides its batches.
    const uint64_t once = LockCallsOfWalk(*cursor, kHeldRows + 1) - 2;
    struct TCase {
        int32_t Batch;
        uint64_t Batches;  // with the read that finds the end, in the batch after the last record
    };
    for (const TCase c : {TCase{1, 13}, TCase{3, 5}, TCase{4, 4}, TCase{5, 3}, TCase{12, 2}, TCase{13, 1}}) {
        EXPECT_EQ(LockCallsOfWalk(*cursor, c.Batch), once + 2 * c.Batches) << "batch " << c.Batch;
    }
}

}  // namespace
}  // namespace zeltra
