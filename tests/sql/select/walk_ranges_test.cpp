// A table walked by an index whose first field an index-answered WHERE
// condition bounds starts at the bound's first key and stops past its last,
// when most of the index lies outside the bound. Every answer stays the
// one the same condition gives without a bound (ORed with a condition no
// row meets, which no key range describes): NULLs, strict and two-sided
// comparisons, a case-insensitive descending key, conditions answered by
// the index only in part, through SELECT and through INSERT SELECT.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/foundation/values/field_type_codes.h"
#include "engine/storage/tables/data_table.h"
#include "sql/support/select_fixture.h"

namespace zeltra {
namespace {

using TextRows = std::vector<std::string>;

class WalkRanges : public testing::SelectFixture {
protected:
    // The rows a copy of the table made by INSERT SELECT with the condition holds, sorted.
    TextRows CopiedRows(const std::string& table, const std::string& condition) {
        Run("DELETE FROM " + table + "Copy");
        Run("INSERT INTO " + table + "Copy SELECT * FROM " + table + " WHERE " + condition);
        TextRows rows = Rows("SELECT * FROM " + table + "Copy");
        std::ranges::sort(rows);
        return rows;
    }
    // The table's rows the condition lets through, in the walk's order.
    TextRows Selected(const std::string& table, const std::string& condition) {
        return Rows("SELECT * FROM " + table + " WHERE " + condition);
    }
};

TEST_F(WalkRanges, BoundedWalksGiveTheUnboundedAnswers) {
    // N: Id 1..56 (four rows with no Id), Name cycling through ten with case
    // and NULL, V = n mod 4. S: the same rows under a case-insensitive key
    // descending on Name. Both have an index on V. Each condition keeps a few
    // of the keys of the walk's index, for a range that pays.
    for (const std::string table : {"N", "S"}) {
        const std::string key =
            table == "N" ? "PRIMARY KEY (Id, Name)" : "NOCASE PRIMARY KEY (Name DESC, Id)";
        Run("CREATE TABLE " + table + " (Id INTEGER, Name VARCHAR(10), V INTEGER, " + key + ")");
        Run("CREATE INDEX " + table + "V ON " + table + " (V)");
        Run("CREATE TABLE " + table + "Copy (Id INTEGER, Name VARCHAR(10), V INTEGER)");
        const char* names[] = {"'adam'", "'Bob'", "'bob'", "'Cleo'", "NULL",
                               "'dora'", "'Eve'", "'fay'", "'Gus'",  "'hal'"};
        for (int n = 1; n <= 60; ++n) {
            const std::string id = n > 56 ? "NULL" : std::to_string(n);
            Run("INSERT INTO " + table + " VALUES (" + id + ", " + names[n % 10] + ", " +
                std::to_string(n % 4) + ")");
        }
    }
    const struct {
        const char* Table;
        const char* Condition;
    } cases[] = {
        {"N", "Id <= 5"},
        {"N", "Id < 5"},
        {"N", "Id >= 50"},
        {"N", "Id > 50"},
        {"N", "Id = 4"},
        {"N", "Id IS NULL"},
        {"N", "Id <> 4"},
        {"N", "Id BETWEEN 3 AND 16"},
        {"N", "Id BETWEEN 16 AND 3"},
        {"N", "Id >= 3 AND Id < 18"},
        {"N", "Id <= 19 AND V > 1"},
        {"N", "V > 1 AND Id > 44"},
        {"N", "Id <= 29 AND Name = 'bob'"},
        {"N", "Name <= 'c'"},
        {"N", "V = 2"},
        {"S", "Name <= 'c'"},
        {"S", "Name > 'fay'"},
        {"S", "Name = 'BOB'"},
        {"S", "UPPER(Name) = 'BOB'"},
        {"S", "Name BETWEEN 'b' AND 'cz'"},
        {"S", "Name IS NULL"},
        {"S", "Name >= 'f' AND Id < 30"},
        {"S", "Name LIKE 'b%'"},
        {"S", "Id <= 5"},
        {"S", "V <= 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Table) + ": " + c.Condition);
        const std::string unbounded = std::string("(") + c.Condition + ") OR V > 100";
        const TextRows expected = Selected(c.Table, unbounded);
        EXPECT_EQ(Selected(c.Table, c.Condition), expected);
        TextRows sorted = expected;
        std::ranges::sort(sorted);
        EXPECT_EQ(CopiedRows(c.Table, c.Condition), sorted);
        EXPECT_EQ(CopiedRows(c.Table, unbounded), sorted);
    }
}

// Copying the first or the last rows of a long table (too many for a list of
// their keys) reads about a page a row, not every leaf before the first or
// after the last as well; the next execution copies the rows of its own bounds.
TEST_F(WalkRanges, CopyOfSomeRowsReadsNoFurtherLeaves) {
    constexpr int kRows = 3000;
    Run("CREATE TABLE T (Id INTEGER, V INTEGER, PRIMARY KEY (Id) INDEX PAGE SIZE 1024)");
    Run("CREATE TABLE TCopy (Id INTEGER, V INTEGER)");
    for (int n = 1; n <= kRows; ++n)
        Run("INSERT INTO T VALUES (" + std::to_string(n) + ", " + std::to_string(n % 7) + ")");
    TQueryStatement& source = Run("SELECT * FROM T", true);
    TDataTable& table = *source.GetResultCursor()->Table();
    const int32_t pages = table.IndexFile().GetUnitCount();
    ASSERT_GT(pages, 40);
    TQueryStatement& insert = NewStatement();
    insert.Prepare("INSERT INTO TCopy SELECT * FROM T WHERE Id BETWEEN ? AND ?", 1, 1);
    const struct {
        int32_t Low, High;
        int64_t MostRequests;
    } runs[] = {{1, 40, 2 * 40}, {kRows - 39, kRows, 2 * 40}, {1, kRows, 2 * kRows}};
    int32_t copied = 0;
    for (const auto& run : runs) {
        SCOPED_TRACE(run.Low);
        const int64_t before = table.IndexFile().UnitRequests();
        EXPECT_EQ(ExecuteWith(insert, {run.Low, run.High}), run.High - run.Low + 1);
        EXPECT_LT(table.IndexFile().UnitRequests() - before, run.MostRequests);
        copied += run.High - run.Low + 1;
    }
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM TCopy"), TextRows{std::to_string(copied)});
}

}  // namespace
}  // namespace zeltra
