// Reading a table to evaluate a filter that no index answers: the records
// come in with few reads, and the filter still selects exactly its records.
#include <gtest/gtest.h>

#include <string>

#include "cursor/support/cursor_fixture.h"
#include "engine/storage/filters/filter.h"
#include "engine/storage/tables/data_table.h"
#include "platform/os/os_file_counters.h"
#include "support/temp_folder.h"

namespace zeltra {
namespace {

TEST(FilterReads, AFilterNoIndexAnswersReadsTheRecordsInWindows) {
    constexpr int32_t kRows = 2000;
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
    cursor->Table()->DiscardBuffers(true, false, false);

    const os::TOSFileCounters before = os::FileCounters();
    TFilter& filter = cursor->AddFilter("Days = 3");
    cursor->ActivateFilter(&filter);
    const uint64_t reads = os::FileCounters().Reads - before.Reads;

    EXPECT_EQ(cursor->GetRecordCount(), kRows / 10);
    // One read per record would be 2000; windows, and a header read per read lock, stay far below.
    EXPECT_LT(reads, static_cast<uint64_t>(kRows / 4));
}

}  // namespace
}  // namespace zeltra
