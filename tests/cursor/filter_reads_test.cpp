// Reading a table to evaluate a filter that no index answers: the records
// come in with few reads, and the filter still selects exactly its records.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cursor/support/cursor_fixture.h"
#include "engine/storage/filters/filter.h"
#include "engine/storage/tables/data_table.h"
#include "platform/os/os_file_counters.h"
#include "support/temp_folder.h"

namespace zeltra {
namespace {

TEST(FilterReads, AFilterNoIndexAnswersReadsTheRecordsInWindows) {
    constexpr int32_t kRows = 8000;
    cursortest::StartedEngine();
    ostest::TempFolder folder;
    cursortest::TDatabase database(folder.Path());
    {
        std::unique_ptr<TDataCursor> creator = database.NewCursor("Leave", true);
        TTableDesign design = cursortest::LeaveDesign();
        creator->CreateTable(design, true);
        cursortest::PostLeaveRows(*creator, kRows, [](int32_t n) {
            return std::pair{"N" + std::to_string(n), n % 10};
        });
    }
    std::unique_ptr<TDataCursor> cursor = database.NewCursor("Leave");
    cursor->OpenCursor();
    cursor->SwitchIndex(kPhysicalOrder);  // no index pages among the walk's reads
    cursor->Table()->DiscardBuffers(true, false, false);

    const os::TOSFileCounters before = os::FileCounters();
    TFilter& filter = cursor->AddFilter("Days = 3");
    cursor->ActivateFilter(&filter);
    const uint64_t reads = os::FileCounters().Reads - before.Reads;

    EXPECT_EQ(cursor->GetRecordCount(), kRows / 10);
    // One read per record would be 8000; windows, and a header read per read lock, stay far below.
    EXPECT_LT(reads, static_cast<uint64_t>(kRows / 4));

    // The walk that shows them reads none of the records the filter just
    // tested: each of its steps to an uncached record re-reads the header
    // under the read lock, and nothing more.
    const os::TOSFileCounters walkStart = os::FileCounters();
    std::vector<uint8_t> record(cursor->RecordSize());
    int32_t shown = 0;
    cursor->SetToBegin();
    while (cursor->GetNextRecord(record.data()) == 0) {
        EXPECT_EQ(cursortest::CurrentName(*cursor).back(), '3');
        ++shown;
    }
    const os::TOSFileCounters walkEnd = os::FileCounters();
    EXPECT_EQ(shown, kRows / 10);
    // What taking the read lock once reads: the headers.
    const os::TOSFileCounters lockStart = os::FileCounters();
    cursor->ReadLockTable();
    cursor->ReadUnlockTable();
    const os::TOSFileCounters lockEnd = os::FileCounters();
    const uint64_t headerReads = lockEnd.Reads - lockStart.Reads;
    const uint64_t lockTakings = (walkEnd.LockCalls - walkStart.LockCalls) / 2;
    EXPECT_GT(lockTakings, 0u);
    EXPECT_LT(lockTakings, static_cast<uint64_t>(kRows / 10 / 4));
    EXPECT_EQ(walkEnd.Reads - walkStart.Reads, lockTakings * headerReads);
}

}  // namespace
}  // namespace zeltra
