// Grouped SELECT statements end to end: each group's row written once,
// groups past the bound of what a statement keeps in memory, NULL keys,
// and a statement that fails part-way.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/foundation/core/engine_error.h"
#include "engine/storage/tables/data_table.h"
#include "sql/support/select_fixture.h"

namespace zeltra {
namespace {

using TextRows = std::vector<std::string>;
using testing::TTextRow;

class GroupBuilding : public testing::SelectFixture {
protected:
    // The writes the last statement's result table has seen.
    static uint32_t ResultWrites(TQueryStatement& statement) {
        return statement.GetResultCursor()->Table()->DataFile().GetChangeCount();
    }
};

TEST_F(GroupBuilding, EachGroupRowIsWrittenOnce) {
    MakeTable("G", {{"k", fieldtype::Integer}, {"v", fieldtype::Integer}},
              {{"1", "1"}, {"2", "2"}, {"1", "3"}, {"2", "4"}, {"1", "5"}, {"3", "6"}, {"1", "7"}});
    TQueryStatement& statement = Run("SELECT k, SUM(v), COUNT(*) FROM G GROUP BY k");
    EXPECT_EQ(ReadRows(*statement.GetResultCursor()), (TextRows{"1|16|4", "2|6|2", "3|6|1"}));
    EXPECT_EQ(ResultWrites(statement), 3u);
}

// Wide rows, so that a few thousand groups pass the bound: the groups kept
// go to the table in the order they first came, the rest follow there, and
// every group gets all of its candidates.
TEST_F(GroupBuilding, GroupsPastTheMemoryBoundKeepTheirOrderAndTotals) {
    constexpr int kGroups = 2400;
    const std::string filler(240, '.');
    std::vector<std::string> keys;
    for (int n = 0; n < kGroups; ++n) {
        char key[16];
        std::snprintf(key, sizeof key, "key%05d", (n * 7919) % kGroups);
        keys.emplace_back(key + filler);
    }
    std::vector<TTextRow> rows;
    for (int pass = 0; pass < 2; ++pass)
        for (int n = 0; n < kGroups; ++n) {
            const int at = pass == 0 ? n : (n * 13) % kGroups;
            rows.push_back({keys[static_cast<std::size_t>(at)], filler, std::to_string(at + pass)});
        }
    MakeTable("Wide",
              {{"k", fieldtype::String, 250}, {"w", fieldtype::String, 250}, {"v", fieldtype::Integer}},
              rows);

    // Every count ties: a tie keeps the order in which the groups first came.
    TQueryStatement& statement = Run("SELECT k, COUNT(*), SUM(v), MIN(w) FROM Wide GROUP BY k ORDER BY 2");
    TextRows expected;
    for (int n = 0; n < kGroups; ++n)
        expected.push_back(keys[static_cast<std::size_t>(n)] + "|2|" + std::to_string(2 * n + 1) + "|" +
                           filler);
    EXPECT_EQ(ReadRows(*statement.GetResultCursor()), expected);
    EXPECT_GT(ResultWrites(statement), static_cast<uint32_t>(kGroups)) << "the bound was not passed";
}

// A COUNT(*) through the WHERE's filters counts what they let through and
// reads none of it afterwards, so a filter keeps no record image for a walk;
// a live result, whose walk reads the rows, still has them kept.
TEST_F(GroupBuilding, ACountThroughFiltersKeepsNoRecordForAWalk) {
    std::vector<TTextRow> rows;
    for (int n = 0; n < 60; ++n) rows.push_back({std::to_string(n % 7), std::to_string(n)});
    MakeTable("G", {{"k", fieldtype::Integer}, {"v", fieldtype::Integer}}, rows);
    Run("SELECT COUNT(*) FROM G");
    std::size_t at = 0;
    ASSERT_TRUE(database_.FindTable(rtl::ShortString("G"), at));
    TDataTable& table = *database_.Tables()[at];
    // The counts first: the units kept by a walk stay until the next walk keeps others.
    const struct {
        const char* Sql;
        bool Live;
        TextRows Rows;
        bool Kept;
    } cases[] = {{"SELECT COUNT(*) FROM G WHERE v >= 20", false, {"40"}, false},
                 {"SELECT COUNT(*) FROM G WHERE v >= 20 AND k <> 3", false, {"34"}, false},
                 {"SELECT v FROM G WHERE v >= 57", true, {"57", "58", "59"}, true}};
    for (const auto& [sql, live, expected, kept] : cases) {
        SCOPED_TRACE(sql);
        EXPECT_EQ(Rows(sql, live), expected);
        EXPECT_EQ(table.DataFile().KeptUnitCount() > 0, kept);
    }
}

TEST_F(GroupBuilding, NullKeysFormTheirOwnGroups) {
    MakeTable("N", {{"a", fieldtype::Integer}, {"b", fieldtype::String, 10}, {"v", fieldtype::Float}},
              {{{}, "x", "1"},
               {"1", {}, "2"},
               {{}, {}, "4"},
               {"1", "x", "8"},
               {{}, "x", "16"},
               {"1", {}, {}},
               {{}, {}, "32"},
               {"0", "y", "64"}});
    EXPECT_EQ(Rows("SELECT a, b, SUM(v), COUNT(v), COUNT(*) FROM N GROUP BY a, b"),
              (TextRows{"NULL|NULL|36|2|2", "NULL|x|17|2|2", "0|y|64|1|1", "1|NULL|2|1|2", "1|x|8|1|1"}));
}

// The sum of group 1 leaves its column's range at the fifth candidate,
// after groups 1 and 2 were gathered.
TEST_F(GroupBuilding, AStatementThatFailsPartWayWritesNoGroup) {
    const std::string big = "9000000000000000000";
    MakeTable("G", {{"k", fieldtype::Integer}, {"v", fieldtype::LargeInt}},
              {{"1", "1"}, {"2", "2"}, {"1", big}, {"2", "3"}, {"1", big}, {"3", "4"}});
    TQueryStatement& statement = NewStatement();
    statement.Prepare("SELECT k, SUM(v) FROM G GROUP BY k", 1, 1);
    TDataCursor* result = nullptr;
    std::string plan;
    EXPECT_THROW(statement.Execute(result, {}, false, plan, false, false, false), EZELTRAEngineError);
    EXPECT_EQ(statement.GetResultCursor()->GetRecordCount(), 0);

    EXPECT_EQ(Rows("SELECT k, SUM(v) FROM G WHERE v < 1000 GROUP BY k"), (TextRows{"1|1", "2|5", "3|4"}));
}

TEST_F(GroupBuilding, AnAbortKeepsTheGroupsGatheredUpToIt) {
    std::vector<TTextRow> rows;
    for (int n = 1; n <= 10; ++n) rows.push_back({std::to_string(n % 3), std::to_string(n)});
    MakeTable("G", {{"k", fieldtype::Integer}, {"v", fieldtype::Integer}}, rows);
    TQueryStatement& statement = NewStatement();
    statement.SetQueryProgressCallback(
        {[](void*, int32_t percent, bool& abort) { abort = percent >= 50; }, nullptr});
    statement.Prepare("SELECT k, COUNT(*), SUM(v) FROM G GROUP BY k", 1, 1);
    TDataCursor* result = nullptr;
    std::string plan;
    EXPECT_FALSE(statement.Execute(result, {}, false, plan, false, false, false));
    EXPECT_EQ(ReadRows(*statement.GetResultCursor()), (TextRows{"0|2|9", "1|2|5", "2|2|7"}));
}

}  // namespace
}  // namespace zeltra
