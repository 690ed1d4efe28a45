// A filled result read back in its own order, on real tables with the file
// calls counted: a result larger than the cache leaves most of the cache
// holding rows not yet written, and an order that scatters its records makes
// each step name the records it reaches next to be read ahead.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/storage/files/data_file.h"
#include "engine/storage/tables/data_table.h"
#include "faults/fault_file_system.h"
#include "sql/support/select_fixture.h"
#include "support/temp_folder.h"

namespace zeltra {
namespace {

class ResultReadBack : public testing::SelectFixture {
protected:
    ResultReadBack() { session_.SetPrivateDirectory(rtl::ShortString(temporary_.Path())); }

    ostest::TempFolder temporary_;
    faults::TFaultFileSystem faults_;
    faults::TFileSystemScope scope_{faults_};
};

TEST_F(ResultReadBack, TheRowsReadAheadStayCachedUntilTheWalkReachesThem) {
    const std::vector<testing::TTestColumn> columns = {{"k", fieldtype::Integer}, {"v", fieldtype::Integer}};
    // The fill writes its rows each time they fill the result's cache: so
    // many rows leave three quarters of it unwritten, whatever a cached
    // unit costs.
    MakeTable("Probe", columns, {{"1", "1"}}, true);
    const int32_t cacheLimit =
        Run("SELECT k, v FROM Probe ORDER BY v").GetResultCursor()->Table()->DataFile().CacheLimit();
    const int32_t rowCount = 8 * cacheLimit + cacheLimit * 3 / 4;
    std::vector<testing::TTextRow> rows;
    for (int32_t k = 1; k <= rowCount; ++k) rows.push_back({std::to_string(k), std::to_string(k % 4)});
    MakeTable("T", columns, rows, true);
    // Ordered by v, every fourth record of the filling follows the one before.
    TDataCursor& result = *Run("SELECT k, v FROM T ORDER BY v").GetResultCursor();
    const TDataFile& data = result.Table()->DataFile();
    // The case at hand: few of the buffers are free for records read.
    ASSERT_GT(data.ModifiedCount(), data.CacheLimit() / 2);

    faults_.Arm({.Name = "count", .Ops = faults::Op(faults::TFileOp::Read)}, 1'000'000);
    const std::vector<std::string> back = ReadRows(result);
    const uint32_t reads = faults_.Steps();
    faults_.Disarm();
    ASSERT_EQ(back.size(), static_cast<size_t>(rowCount));
    EXPECT_EQ(back.front(), "4|0");
    const int32_t lastOfThree = rowCount - (rowCount % 4 + 1) % 4;
    EXPECT_EQ(back.back(), std::to_string(lastOfThree) + "|3");
    // A read of the records the walk reaches next, as many as the free
    // buffers hold (two dozen here), then hits until it reaches the last of
    // them; not a read of the row's own record and more for those after it
    // at every step, because the read-ahead had pushed them out again.
    EXPECT_LE(reads, static_cast<uint32_t>(rowCount / 10));
}

}  // namespace
}  // namespace zeltra
