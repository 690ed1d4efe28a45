// A join step whose condition is one equality of an indexed column of the
// joined table finds that table's rows for each outer row by the index: its
// filter is evaluated for the first outer row only, and every answer is the
// one the general walk gives, row order included (a run of equal keys of a
// non-unique index in physical order), NULL keys matching NULL keys.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/foundation/values/field_type_codes.h"
#include "engine/sql/data_query.h"
#include "engine/sql/query_statement.h"
#include "engine/sql/select/source_table.h"
#include "engine/storage/filters/filter.h"
#include "engine/storage/tables/data_table.h"
#include "platform/os/os_file_counters.h"
#include "sql/support/select_fixture.h"

namespace zeltra::testing {
namespace {

using TextRows = std::vector<std::string>;

constexpr int kOuterRows = 30;

class JoinLookup : public SelectFixture {
protected:
    // Inner has more rows than Outer, so that Outer drives. Inner's K has a
    // non-unique index; its keys were written out of physical order (slots
    // of deleted rows taken again), some twice or three times, some NULL.
    void MakeTables() {
        Run("CREATE TABLE Outer (Id INTEGER, K INTEGER, PRIMARY KEY (Id))");
        Run("CREATE TABLE Inner (Id INTEGER, K INTEGER, U INTEGER, V VARCHAR(10), PRIMARY KEY (Id))");
        Run("CREATE INDEX InnerK ON Inner (K)");
        Run("CREATE INDEX InnerU ON Inner (U)");
        for (int n = 1; n <= 60; ++n) {
            const std::string k = n % 11 == 0 ? "NULL" : std::to_string(n % 23);
            Run("INSERT INTO Inner VALUES (" + std::to_string(n) + ", " + k + ", " + std::to_string(100 + n) +
                ", 'v" + std::to_string(n) + "')");
        }
        Run("DELETE FROM Inner WHERE Id IN (3, 9, 14, 27, 40)");
        for (int n = 61; n <= 66; ++n)
            Run("INSERT INTO Inner VALUES (" + std::to_string(n) + ", " + std::to_string(n % 5) + ", " +
                std::to_string(100 + n) + ", 'w" + std::to_string(n) + "')");
        for (int n = 1; n <= kOuterRows; ++n) {
            const std::string k = n % 13 == 0 ? "NULL" : std::to_string((n * 7) % 29);
            Run("INSERT INTO Outer VALUES (" + std::to_string(n) + ", " + k + ")");
        }
    }

    // The step into the table of that alias.
    TJoin* JoinInto(TQueryStatement& statement, const char* alias) {
        for (const auto& source : statement.Query()->SourceTables)
            for (const auto& join : source->Joins)
                if (join->Right.Alias.view() == alias) return join.get();
        return nullptr;
    }
    TFilter* JoinFilter(TQueryStatement& statement, const char* alias) {
        TJoin* join = JoinInto(statement, alias);
        return join != nullptr ? join->Filter : nullptr;
    }

    // A of 40 rows, the first withXOne of them with X = 1, the others X = 0,
    // their K running through 0 to keys - 1; B of 20 rows, keyed by K.
    void MakeABTables(int keys, int withXOne, bool indexAK) {
        Run("CREATE TABLE A (Id INTEGER, K INTEGER, X INTEGER, PRIMARY KEY (Id))");
        Run("CREATE INDEX AX ON A (X)");
        if (indexAK) Run("CREATE INDEX AK ON A (K)");
        Run("CREATE TABLE B (K INTEGER, V VARCHAR(10), PRIMARY KEY (K))");
        for (int n = 1; n <= 40; ++n)
            Run("INSERT INTO A VALUES (" + std::to_string(n) + ", " + std::to_string(n % keys) + ", " +
                (n <= withXOne ? "1" : "0") + ")");
        for (int n = 0; n < 20; ++n)
            Run("INSERT INTO B VALUES (" + std::to_string(n) + ", 'b" + std::to_string(n) + "')");
    }
    // Twelve rows of A with X = 1, four for each of three keys of B, and
    // more rows than B has with X = 0: an execution for those tries B as the
    // driver first and gives that order up, the index on B's K answering
    // the join.
    void MakeRepeatedKeyTables() { MakeABTables(3, 12, false); }
    static constexpr const char* kRepeatedKeyJoin =
        "SELECT a.Id, b.V FROM A a INNER JOIN B b ON b.K = a.K WHERE a.X = ?";
    // The rows of kRepeatedKeyJoin for x, found by a walk.
    TextRows RepeatedKeyRows(int x) {
        return Rows("SELECT a.Id, b.V FROM A a INNER JOIN B b ON b.K + 0 = a.K WHERE a.X = " +
                    std::to_string(x));
    }
};

TEST_F(JoinLookup, TheFilterIsEvaluatedForTheFirstOuterRowOnly) {
    MakeTables();
    for (const char* sql : {"SELECT o.Id, i.V FROM Outer o INNER JOIN Inner i ON i.U = o.Id + 100",
                            "SELECT o.Id, i.V FROM Outer o LEFT OUTER JOIN Inner i ON i.K = o.Id"}) {
        SCOPED_TRACE(sql);
        TQueryStatement& statement = Run(sql);
        ASSERT_FALSE(ReadRows(*statement.GetResultCursor()).empty());
        const TFilter* filter = JoinFilter(statement, "i");
        ASSERT_NE(filter, nullptr);
        // Each outer row binds another value: evaluated for each, the filter
        // would count one evaluation an outer row.
        EXPECT_LE(filter->EvaluationCount(), 2);
    }
}

TEST_F(JoinLookup, EveryAnswerAndOrderIsTheGeneralWalks) {
    MakeTables();
    // The same conditions with the joined column inside an expression,
    // which no index answers: those rows are found by the walk of the
    // filter's bitmap, in physical order.
    const struct {
        const char* LookedUp;
        const char* Walked;
    } cases[] = {
        {"SELECT o.Id, i.Id, i.V FROM Outer o INNER JOIN Inner i ON i.K = o.K",
         "SELECT o.Id, i.Id, i.V FROM Outer o INNER JOIN Inner i ON i.K + 0 = o.K"},
        {"SELECT o.Id, i.Id, i.V FROM Outer o LEFT OUTER JOIN Inner i ON i.K = o.K",
         "SELECT o.Id, i.Id, i.V FROM Outer o LEFT OUTER JOIN Inner i ON i.K + 0 = o.K"},
        {"SELECT o.Id, i.Id FROM Outer o INNER JOIN Inner i ON o.K = i.K WHERE i.V > 'v3'",
         "SELECT o.Id, i.Id FROM Outer o INNER JOIN Inner i ON o.K = i.K + 0 WHERE i.V > 'v3'"},
        {"SELECT o.Id, i.Id, j.Id FROM Outer o INNER JOIN Inner i ON i.K = o.K "
         "LEFT OUTER JOIN Inner j ON j.U = i.Id + 100",
         "SELECT o.Id, i.Id, j.Id FROM Outer o INNER JOIN Inner i ON i.K + 0 = o.K "
         "LEFT OUTER JOIN Inner j ON j.U + 0 = i.Id + 100"},
        {"SELECT o.Id, i.Id FROM Outer o INNER JOIN Inner i ON i.K = o.K ORDER BY o.Id DESC",
         "SELECT o.Id, i.Id FROM Outer o INNER JOIN Inner i ON i.K + 0 = o.K ORDER BY o.Id DESC"},
        {"SELECT o.Id, i.Id FROM Outer o LEFT OUTER JOIN Inner i ON i.U = o.Id + 100",
         "SELECT o.Id, i.Id FROM Outer o LEFT OUTER JOIN Inner i ON i.U + 0 = o.Id + 100"},
        {"SELECT o.Id, COUNT(*) FROM Outer o INNER JOIN Inner i ON i.K = o.K GROUP BY o.Id",
         "SELECT o.Id, COUNT(*) FROM Outer o INNER JOIN Inner i ON i.K + 0 = o.K GROUP BY o.Id"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.LookedUp);
        const TextRows expected = Rows(c.Walked);
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(Rows(c.LookedUp), expected);
    }
    // Outer row 13's NULL key finds Inner's rows of NULL keys (Ids 11, 22, 33, 44, 55).
    const TextRows nulls =
        Rows("SELECT o.Id, i.Id FROM Outer o INNER JOIN Inner i ON i.K = o.K WHERE o.Id = 13");
    EXPECT_EQ(nulls, (TextRows{"13|11", "13|22", "13|33", "13|44", "13|55"}));
}

// A's WHERE keeps fewer rows than B has for X = 1, more for X = 0: B is
// looked up in the one execution and drives the next (both orders are
// answered by indexes, so the join order follows the counts).
TEST_F(JoinLookup, ATableLookedUpInOneExecutionIsWalkedAsAnotherOnesDriver) {
    MakeABTables(20, 4, true);
    const std::string sql = "SELECT a.Id, b.V FROM A a INNER JOIN B b ON b.K = a.K WHERE a.X = ";
    TQueryStatement& statement = NewStatement();
    statement.Prepare(sql + "?", 1, 1);
    for (const int x : {1, 0, 1}) {
        SCOPED_TRACE(x);
        ExecuteWith(statement, {x});
        TextRows rows = ReadRows(*lastResult_);
        TextRows expected = Rows(sql + std::to_string(x));
        std::ranges::sort(rows);
        std::ranges::sort(expected);
        EXPECT_EQ(rows, expected);
        EXPECT_EQ(rows.size(), x == 1 ? 4u : 36u);
    }
}

// The rows kept for a value stand only while the table stays as it was:
// every write of this session through its other statements between two
// executions, inside a transaction and after its rollback, is in the next
// execution's rows. A rollback takes the table's change counts back to
// before the transaction, so the same UPDATE after it must not meet the
// rows kept inside it.
TEST_F(JoinLookup, WritesOfThisSessionBetweenExecutionsAreInTheNextOnesRows) {
    MakeTables();
    const char* lookedUp = "SELECT o.Id, i.Id, i.V FROM Outer o INNER JOIN Inner i ON i.K = o.K";
    const char* walked = "SELECT o.Id, i.Id, i.V FROM Outer o INNER JOIN Inner i ON i.K + 0 = o.K";
    TQueryStatement& statement = NewStatement();
    statement.Prepare(lookedUp, 1, 1);
    const std::vector<std::vector<const char*>> changes = {
        {},
        {"UPDATE Inner SET V = 'x' WHERE K = 7"},
        {"DELETE FROM Inner WHERE Id = 30"},
        {"INSERT INTO Inner VALUES (70, 7, 170, 'n70')"},
        {"UPDATE Inner SET K = 12 WHERE Id = 35"},
        {"START TRANSACTION", "UPDATE Inner SET V = 'in' WHERE K = 12"},
        {"ROLLBACK", "UPDATE Inner SET V = 'after' WHERE K = 12"},
        {"START TRANSACTION", "DELETE FROM Inner WHERE K = 5"},
        {"ROLLBACK"},
    };
    for (std::size_t n = 0; n < changes.size(); ++n) {
        SCOPED_TRACE(n);
        for (const char* sql : changes[n]) Run(sql);
        ExecuteWith(statement, {});
        const TextRows expected = Rows(walked);
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(ReadRows(*lastResult_), expected);
    }
    // The rows were looked up: the filter was evaluated once an execution.
    const TFilter* filter = JoinFilter(statement, "i");
    ASSERT_NE(filter, nullptr);
    EXPECT_LE(filter->EvaluationCount(), static_cast<int64_t>(changes.size()));
}

// B's row of a key is read from the table once, and the other outer rows of the key take it
// where it is kept, copied no more. A write to B makes the next execution
// read the rows again, the new ones.
TEST_F(JoinLookup, AKeyMetAgainTakesItsKeptRowsWithoutACopy) {
    MakeRepeatedKeyTables();
    TQueryStatement& statement = NewStatement();
    statement.Prepare(kRepeatedKeyJoin, 1, 1);
    for (const int round : {1, 2}) {
        SCOPED_TRACE(round);
        if (round == 2) Run("UPDATE B SET V = 'changed' WHERE K = 1");
        const TJoin* before = JoinInto(statement, "b");
        const int64_t copied = before != nullptr ? before->Right.LookedUp.CopiedBytes : 0;
        ExecuteWith(statement, {1});
        TextRows rows = ReadRows(*lastResult_);
        const TJoin* join = JoinInto(statement, "b");
        ASSERT_NE(join, nullptr);
        ASSERT_TRUE(join->Right.LookedUp.InUse);
        EXPECT_EQ(rows, RepeatedKeyRows(1));
        EXPECT_EQ(rows.size(), 12u);
        EXPECT_EQ(std::ranges::count(rows, "4|changed"), round == 2 ? 1 : 0);
        EXPECT_EQ(join->Right.LookedUp.CopiedBytes - copied,
                  3 * static_cast<int64_t>(join->Right.Cursor->RecordSize()));
    }
}

// The rows kept for B's keys stay with B when the execution ends: the next
// execution, nothing written in between, takes them all and reads none of
// B's records again, although its join step is another.
TEST_F(JoinLookup, AnotherExecutionTakesTheRowsTheLastOneKept) {
    MakeRepeatedKeyTables();
    TQueryStatement& statement = NewStatement();
    statement.Prepare(kRepeatedKeyJoin, 1, 1);
    ExecuteWith(statement, {0});
    const TJoin* first = JoinInto(statement, "b");
    ASSERT_NE(first, nullptr);
    const int64_t copied = first->Right.LookedUp.CopiedBytes;
    EXPECT_EQ(copied, 3 * static_cast<int64_t>(first->Right.Cursor->RecordSize()));
    ExecuteWith(statement, {0});
    const TextRows rows = ReadRows(*lastResult_);
    const TJoin* join = JoinInto(statement, "b");
    ASSERT_NE(join, nullptr);
    ASSERT_TRUE(join->Right.LookedUp.InUse);
    EXPECT_EQ(join->Right.LookedUp.CopiedBytes, copied);
    EXPECT_EQ(rows.size(), 28u);
    EXPECT_EQ(rows, RepeatedKeyRows(0));
}

// Outer rows walked in the order Inner's rows were written look them up
// climbing through Inner's file: a read of one takes in those after it, and
// the lookups read the file far fewer times than they find rows. Inner has
// more rows than a step keeps the rows of, so each is read from the table.
TEST_F(JoinLookup, LookupsClimbingThroughTheFileReadItFewTimes) {
    constexpr int kInner = 1200;
    constexpr int kOuter = 1100;
    std::vector<TTextRow> outer, inner;
    for (int n = 1; n <= kInner; ++n) inner.push_back({std::to_string(n), "v" + std::to_string(n)});
    for (int n = 1; n <= kOuter; ++n) outer.push_back({std::to_string(n), std::to_string(n)});
    MakeTable("Inner", {{"Id", fieldtype::Integer}, {"V", fieldtype::String, 10}}, inner, true);
    MakeTable("Outer", {{"Id", fieldtype::Integer}, {"K", fieldtype::Integer}}, outer, true);
    TQueryStatement& statement = NewStatement();
    statement.Prepare("SELECT o.Id, i.V FROM Outer o INNER JOIN Inner i ON i.Id = o.K", 1, 1);
    for (const int execution : {1, 2}) {
        SCOPED_TRACE(execution);
        // From the disk: the cache no longer holds what the inserts or the last execution left.
        if (const TJoin* join = JoinInto(statement, "i"))
            join->Right.Cursor->Table()->DiscardBuffers(true, false, false);
        const os::TOSFileCounters before = os::FileCounters();
        ExecuteWith(statement, {});
        const uint64_t reads = os::FileCounters().Reads - before.Reads;
        const TextRows rows = ReadRows(*lastResult_);
        ASSERT_EQ(rows.size(), static_cast<std::size_t>(kOuter));
        EXPECT_EQ(rows.front(), "1|v1");
        EXPECT_EQ(rows.back(), "1100|v1100");
        const TJoin* join = JoinInto(statement, "i");
        ASSERT_NE(join, nullptr);
        EXPECT_TRUE(join->Right.LookedUp.InUse);
        // One read an Inner row would be 1100.
        EXPECT_LT(reads, static_cast<uint64_t>(kOuter / 10));
    }
}

}  // namespace
}  // namespace zeltra::testing
