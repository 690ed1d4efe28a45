// A scan of one table reads its rows in batches under one hold of the
// table's read lock. Another process's rows inserted, changed and deleted
// between two executions of a prepared statement are in the next one's
// result, and no execution leaves the table locked against that process.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "cursor/support/cursor_fixture.h"
#include "engine/sql/query_statement.h"
#include "sql/support/select_fixture.h"
#include "storage/support/process_probes.h"
#include "support/helper_process.h"

namespace zeltra::testing {
namespace {

// More rows than one batch of a scan, so that its hold is given back and taken again.
constexpr int32_t kRows = 700;

std::string RowName(int32_t n) {
    return "R" + std::to_string(1000 + n);
}

class ScanAgainstAnotherProcess : public SelectFixture {
protected:
    ScanAgainstAnotherProcess() {
        cursortest::TDatabase writer(folder_.Path());
        cursortest::CreateLeave(writer, {});
        std::unique_ptr<TDataCursor> cursor = writer.NewCursor("Leave");
        cursor->OpenCursor();
        cursortest::PostLeaveRows(*cursor, kRows, [](int32_t n) { return std::pair{RowName(n), n}; });
    }

    std::vector<std::string> Execute(TQueryStatement& statement) {
        TDataCursor* result = nullptr;
        std::string plan;
        statement.Execute(result, {}, false, plan, false, false, false);
        return ReadRows(*statement.GetResultCursor());
    }
    static bool Has(const std::vector<std::string>& rows, const std::string& row) {
        return std::ranges::find(rows, row) != rows.end();
    }
};

TEST_F(ScanAgainstAnotherProcess, ItsInsertUpdateAndDeleteAreInTheNextExecutionsResult) {
    ostest::HelperProcess other(fixtures::HelperPath("cursor_user"));
    ASSERT_EQ(other.Ask("open " + folder_.Path()), "ok");
    ASSERT_EQ(other.Ask("opencursor Leave"), "ok");
    TQueryStatement& statement = NewStatement();
    statement.Prepare("SELECT Name, Days FROM Leave WHERE Days > 0", 1, 1);

    std::vector<std::string> rows = Execute(statement);
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(kRows));
    ASSERT_TRUE(Has(rows, RowName(500) + "|500"));

    // Each write below needs the table's write lock: a read lock kept by the scan would hold it off.
    ASSERT_EQ(other.Ask("edit " + RowName(500)), "ok");
    ASSERT_EQ(other.Ask("post 9999"), "ok");
    ASSERT_EQ(other.Ask("delete " + RowName(20)), "ok");
    ASSERT_EQ(other.Ask("append Z1 5"), "ok");
    rows = Execute(statement);
    EXPECT_EQ(rows.size(), static_cast<std::size_t>(kRows));
    EXPECT_TRUE(Has(rows, RowName(500) + "|9999"));
    EXPECT_FALSE(Has(rows, RowName(500) + "|500"));
    EXPECT_FALSE(Has(rows, RowName(20) + "|20"));
    EXPECT_TRUE(Has(rows, "Z1|5"));

    ASSERT_EQ(other.Ask("delete Z1"), "ok");
    EXPECT_FALSE(Has(Execute(statement), "Z1|5"));
}

}  // namespace
}  // namespace zeltra::testing
