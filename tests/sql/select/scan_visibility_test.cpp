// A scan reads its rows in batches under one hold of its tables' read locks.
// Another process's rows inserted, changed and deleted between two
// executions of a prepared statement are in the next one's result, a change
// between two batches of a join is in the rows read after it (a joined row
// inserted, deleted or given another key as well), and no
// execution leaves a table locked against that process.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "cursor/support/cursor_fixture.h"
#include "engine/sql/query_statement.h"
#include "engine/storage/tables/data_table.h"
#include "platform/os/os_file_counters.h"
#include "sql/support/data_cache_budget.h"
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
    // The rows of the statement, Change run once halfway through its walk: a
    // progress report runs with the tables' locks given back, so that the
    // other process's write does not wait for the statement's end.
    std::vector<std::string> ExecuteChangedHalfway(const char* sql, const std::function<void()>& change) {
        TQueryStatement& statement = NewStatement();
        bool changed = false;
        statement.SetQueryProgressCallback({.Code = [&](void*, int32_t percent, bool&) {
            if (changed || percent < 50) return;
            changed = true;
            change();
        }});
        statement.Prepare(sql, 1, 1);
        const std::vector<std::string> rows = Execute(statement);
        EXPECT_TRUE(changed);
        return rows;
    }
    // The other process, working on the table.
    static void OpenIn(ostest::HelperProcess& other, const std::string& folder, const char* table) {
        ASSERT_EQ(other.Ask("open " + folder), "ok");
        ASSERT_EQ(other.Ask(std::string("opencursor ") + table), "ok");
    }
};

// Far more than Leave's records, and far fewer.
constexpr int32_t kWholeTableBudget = 1 << 20;
constexpr int32_t kSmallBudget = 4096;

// A walk of one table larger than its cache reads its records in windows
// past the cache, whatever the statement does with them: it asks the cache
// for none of them, and its rows are those of a walk through the cache.
TEST_F(ScanAgainstAnotherProcess, AWalkOfATableLargerThanItsCacheAsksTheCacheForNoRecord) {
    TDataTable& table = *Run("SELECT * FROM Leave", true).GetResultCursor()->Table();
    for (const char* sql : {"SELECT Name, Days FROM Leave", "SELECT Name, Days FROM Leave WHERE Days > 300",
                            "SELECT Name, Days FROM Leave WHERE Days > 600 OR Days < 40",
                            "SELECT Name, Days FROM Leave ORDER BY Days DESC TOP 5",
                            "SELECT COUNT(*), SUM(Days) FROM Leave WHERE Days < 600",
                            "SELECT DISTINCT Days FROM Leave WHERE Days > 650"}) {
        SCOPED_TRACE(sql);
        std::vector<std::string> cached;
        {
            const TDataCacheBudget budget(kWholeTableBudget);
            cached = Rows(sql);
        }
        const TDataCacheBudget budget(kSmallBudget);
        ASSERT_GT(table.DataFile().GetUnitCount(), table.DataFile().GetMaxBuffers());
        TQueryStatement& statement = NewStatement();
        statement.Prepare(sql, 1, 1);
        const int64_t before = table.DataFile().UnitRequests();
        EXPECT_EQ(Execute(statement), cached);
        // The step past the last record is the cursor's own.
        EXPECT_LE(table.DataFile().UnitRequests() - before, 1);
    }
}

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

// The walk of a table larger than its cache reads records ahead of the
// one it stands on: those read before a batch's locks were given back are
// read again after, so the rows just after the change see it, as those far
// after it do.
TEST_F(ScanAgainstAnotherProcess, ItsChangeBetweenTwoBatchesOfAOneTableWalkIsInTheRowsReadAfterIt) {
    const TDataCacheBudget budget(kSmallBudget);
    ostest::HelperProcess other(fixtures::HelperPath("cursor_user"));
    OpenIn(other, folder_.Path(), "Leave");
    const std::vector<std::string> rows = ExecuteChangedHalfway("SELECT Name, Days FROM Leave", [&] {
        for (const int32_t n : {355, 360, 380, 650}) {
            EXPECT_EQ(other.Ask("edit " + RowName(n)), "ok");
            EXPECT_EQ(other.Ask("post 9999"), "ok");
        }
        EXPECT_EQ(other.Ask("delete " + RowName(365)), "ok");
    });
    EXPECT_EQ(rows.size(), static_cast<std::size_t>(kRows - 1));
    EXPECT_TRUE(Has(rows, RowName(1) + "|1"));
    for (const int32_t n : {355, 360, 380, 650}) EXPECT_TRUE(Has(rows, RowName(n) + "|9999")) << n;
    EXPECT_FALSE(Has(rows, RowName(365) + "|365"));
}

// Quota holds a row of every Leave row's name, Days 1: the join gives every Leave row once.
class JoinAgainstAnotherProcess : public ScanAgainstAnotherProcess {
protected:
    JoinAgainstAnotherProcess() {
        cursortest::TDatabase writer(folder_.Path());
        std::unique_ptr<TDataCursor> cursor = writer.NewCursor("Quota", true);
        TTableDesign design = cursortest::LeaveDesign();
        cursor->CreateTable(design, true);
        cursortest::PostLeaveRows(*cursor, kRows, [](int32_t n) { return std::pair{RowName(n), 1}; });
    }
    static constexpr const char* kJoin =
        "SELECT l.Name, q.Days FROM Leave l INNER JOIN Quota q ON q.Name = l.Name";
};

TEST_F(JoinAgainstAnotherProcess, ItsChangeBetweenTwoBatchesIsInTheRowsReadAfterIt) {
    ostest::HelperProcess other(fixtures::HelperPath("cursor_user"));
    OpenIn(other, folder_.Path(), "Quota");
    const std::vector<std::string> rows = ExecuteChangedHalfway(kJoin, [&] {
        EXPECT_EQ(other.Ask("edit " + RowName(650)), "ok");
        EXPECT_EQ(other.Ask("post 9"), "ok");
    });
    EXPECT_EQ(rows.size(), static_cast<std::size_t>(kRows));
    EXPECT_TRUE(Has(rows, RowName(1) + "|1"));
    EXPECT_TRUE(Has(rows, RowName(650) + "|9"));
}

// The rows the join meets after the change: one joined row is inserted, one
// deleted, and one takes a key no outer row has.
TEST_F(JoinAgainstAnotherProcess, ItsInsertDeleteAndKeyChangeOfAJoinedRowAreSeenAtTheNextOuterRow) {
    ostest::HelperProcess other(fixtures::HelperPath("cursor_user"));
    OpenIn(other, folder_.Path(), "Quota");
    ASSERT_EQ(other.Ask("delete " + RowName(680)), "ok");
    const std::vector<std::string> rows = ExecuteChangedHalfway(kJoin, [&] {
        EXPECT_EQ(other.Ask("append " + RowName(680) + " 7"), "ok");
        EXPECT_EQ(other.Ask("delete " + RowName(690)), "ok");
        EXPECT_EQ(other.Ask("edit " + RowName(670)), "ok");
        EXPECT_EQ(other.Ask("postname Z"), "ok");
    });
    EXPECT_EQ(rows.size(), static_cast<std::size_t>(kRows - 2));
    EXPECT_TRUE(Has(rows, RowName(680) + "|7"));
    EXPECT_FALSE(Has(rows, RowName(690) + "|1"));
    EXPECT_FALSE(Has(rows, RowName(670) + "|1"));
    EXPECT_TRUE(Has(rows, RowName(660) + "|1"));
}

TEST_F(JoinAgainstAnotherProcess, ItsTablesAreLockedOncePerBatchWhereEveryReadLooksForChanges) {
    session_.SetStrictChangeDetection(true);
    TQueryStatement& statement = NewStatement();
    statement.Prepare(kJoin, 1, 1);
    const os::TOSFileCounters before = os::FileCounters();
    const std::vector<std::string> rows = Execute(statement);
    const uint64_t lockCalls = os::FileCounters().LockCalls - before.LockCalls;
    EXPECT_EQ(rows.size(), static_cast<std::size_t>(kRows));
    // A lock and an unlock of each table per batch of rows, and the statement's own; a read
    // locking on its own would take several for every row.
    EXPECT_LT(lockCalls, static_cast<uint64_t>(kRows / 10));
}

// Pick's rows take the Days 1, 2, 3, 4 and 0 in turn; Kind holds one row for
// each, K0 to K4, found by its index on Days: the join meets each of Kind's
// keys again and again.
class RepeatedJoinKeysAgainstAnotherProcess : public ScanAgainstAnotherProcess {
protected:
    RepeatedJoinKeysAgainstAnotherProcess() {
        cursortest::TDatabase writer(folder_.Path());
        TTableDesign pick = cursortest::LeaveDesign();
        std::unique_ptr<TDataCursor> cursor = writer.NewCursor("Pick", true);
        cursor->CreateTable(pick, true);
        cursortest::PostLeaveRows(*cursor, kRows, [](int32_t n) { return std::pair{RowName(n), n % 5}; });
        TTableDesign kind = cursortest::LeaveDesign();
        kind.Indexes[1] = cursortest::Index("ByDays", {2});
        kind.IndexCount = 1;
        cursor = writer.NewCursor("Kind", true);
        cursor->CreateTable(kind, true);
        cursortest::PostLeaveRows(*cursor, 5, [](int32_t n) {
            return std::pair{"K" + std::to_string(n % 5), n % 5};
        });
    }
};

TEST_F(RepeatedJoinKeysAgainstAnotherProcess, AKeyChangedBetweenTwoBatchesIsSeenByTheOuterRowsAfterIt) {
    ostest::HelperProcess other(fixtures::HelperPath("cursor_user"));
    OpenIn(other, folder_.Path(), "Kind");
    const std::vector<std::string> rows = ExecuteChangedHalfway(
        "SELECT p.Name, k.Name FROM Pick p LEFT OUTER JOIN Kind k ON k.Days = p.Days", [&] {
            EXPECT_EQ(other.Ask("edit K2"), "ok");
            EXPECT_EQ(other.Ask("post 9"), "ok");
        });
    EXPECT_EQ(rows.size(), static_cast<std::size_t>(kRows));
    // The rows of Days 2 before the change found K2, those after it none.
    const auto foundK2 =
        std::ranges::count_if(rows, [](const std::string& row) { return row.ends_with("|K2"); });
    EXPECT_GT(foundK2, 0);
    EXPECT_LT(foundK2, kRows / 5);
    EXPECT_TRUE(Has(rows, RowName(kRows - 1) + "|K4"));
    // The report came at half the rows, within the second batch, which ends
    // past three fifths of them: the lookups under a batch's hold of Kind's
    // lock spare their own lock and change check, but those after the hold
    // was given back see the change at once, not from the next batch on.
    for (int32_t n = 2; n < kRows; n += 5) {
        const bool foundK2 = Has(rows, RowName(n) + "|K2");
        if (n < kRows * 2 / 5) {
            EXPECT_TRUE(foundK2) << n;
        } else if (n >= kRows * 3 / 5) {
            EXPECT_FALSE(foundK2) << n;
        }
    }
}

// Kind's rows looked up in one execution are kept for the next, which meets
// the same keys: the other process's changes between the two, a key moved
// away, a row of a key renamed and a second row for a key, are in the
// second execution's rows all the same.
TEST_F(RepeatedJoinKeysAgainstAnotherProcess, ItsChangesBetweenTwoExecutionsAreInTheSecondOnesRows) {
    ostest::HelperProcess other(fixtures::HelperPath("cursor_user"));
    OpenIn(other, folder_.Path(), "Kind");
    TQueryStatement& statement = NewStatement();
    statement.Prepare("SELECT p.Name, k.Name FROM Pick p INNER JOIN Kind k ON k.Days = p.Days", 1, 1);
    const auto count = [](const std::vector<std::string>& rows, const std::string& kind) {
        return std::ranges::count_if(rows, [&](const std::string& row) { return row.ends_with("|" + kind); });
    };
    constexpr auto kPerKey = static_cast<std::ptrdiff_t>(kRows / 5);
    const std::vector<std::string> before = Execute(statement);
    EXPECT_EQ(before.size(), static_cast<std::size_t>(kRows));
    for (const char* kind : {"K2", "K3", "K4"}) EXPECT_EQ(count(before, kind), kPerKey) << kind;

    ASSERT_EQ(other.Ask("edit K2"), "ok");
    ASSERT_EQ(other.Ask("post 9"), "ok");
    ASSERT_EQ(other.Ask("edit K3"), "ok");
    ASSERT_EQ(other.Ask("postname K3x"), "ok");
    ASSERT_EQ(other.Ask("append K7 4"), "ok");
    const std::vector<std::string> after = Execute(statement);
    EXPECT_EQ(after.size(), static_cast<std::size_t>(kRows));
    EXPECT_EQ(count(after, "K2"), 0);
    EXPECT_EQ(count(after, "K3"), 0);
    EXPECT_EQ(count(after, "K3x"), kPerKey);
    EXPECT_EQ(count(after, "K4"), kPerKey);
    EXPECT_EQ(count(after, "K7"), kPerKey);
}

}  // namespace
}  // namespace zeltra::testing
