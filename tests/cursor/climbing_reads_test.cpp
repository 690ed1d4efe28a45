// Reading records by number for lookups that climb through the file: each
// read of a record not cached takes in the records after it, so the reads
// of the next ones find them cached; every record read is still the one
// asked for.
#include <gtest/gtest.h>

#include <string>

#include "cursor/support/cursor_fixture.h"
#include "engine/storage/tables/data_table.h"
#include "platform/os/os_file_counters.h"
#include "support/temp_folder.h"

namespace zeltra {
namespace {

class ClimbingReads : public ::testing::Test {
protected:
    ostest::TempFolder folder_;
    cursortest::TDatabase database_{folder_.Path()};
};

TEST_F(ClimbingReads, RecordsReadClimbingComeInWithFewReads) {
    constexpr int32_t kRows = 600;
    {
        std::unique_ptr<TDataCursor> creator = database_.NewCursor("Leave", true);
        TTableDesign design = cursortest::LeaveDesign();
        creator->CreateTable(design, true);
        cursortest::PostLeaveRows(*creator, kRows, [](int32_t n) {
            return std::pair{"N" + std::to_string(n), n % 10};
        });
    }
    std::unique_ptr<TDataCursor> cursor = database_.NewCursor("Leave");
    cursor->OpenCursor();
    // Every other record, as lookups climbing over rows they do not join.
    for (const int32_t step : {1, 2}) {
        SCOPED_TRACE(step);
        cursor->Table()->DiscardBuffers(true, false, false);
        // Under one read lock: the headers are read once, before the count starts.
        cursor->ReadLockTable();
        const os::TOSFileCounters before = os::FileCounters();
        for (int32_t recordNo = 1; recordNo <= kRows; recordNo += step) {
            cursor->ReadRecordClimbing(recordNo);
            ASSERT_EQ(cursortest::CurrentName(*cursor), "N" + std::to_string(recordNo));
        }
        const uint64_t reads = os::FileCounters().Reads - before.Reads;
        cursor->ReadUnlockTable();
        // One read a record would be one a step.
        EXPECT_LT(reads, static_cast<uint64_t>(kRows / step / 20));
    }
}

}  // namespace
}  // namespace zeltra
