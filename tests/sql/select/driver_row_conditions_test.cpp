// A part of WHERE over the driver table alone that is not made a filter is
// tested on each of its rows before the joins step into the tables below,
// not on every joined row: the tables below are searched only for driver
// rows that pass, and every answer stays what testing the joined rows gave,
// NULLs and outer joins included.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/os/os_file_counters.h"
#include "sql/support/select_fixture.h"

namespace zeltra {
namespace {

using TextRows = std::vector<std::string>;
using testing::TTextRow;

class DriverRowConditions : public testing::SelectFixture {
protected:
    // Whether the last plan says so, its wrapped lines (each ending in a space) joined again.
    bool PlanSays(std::string_view words) const {
        std::string text = lastPlan_;
        std::erase_if(text, [](char c) { return c == '\r' || c == '\n'; });
        return text.find(words) != std::string::npos;
    }

    // A: Id 1..30 (its index), F 0..2 or NULL, K 0..6; B and C: Id 1..14 (their index), K 0..6.
    void MakeTables() {
        std::vector<TTextRow> a, b, c;
        for (int n = 1; n <= 30; ++n)
            a.push_back({std::to_string(n), n % 5 == 0 ? std::optional<std::string>() : std::to_string(n % 3),
                         std::to_string(n % 7)});
        for (int n = 1; n <= 14; ++n) {
            b.push_back({std::to_string(n), std::to_string(n * 3 % 7)});
            c.push_back({std::to_string(n), std::to_string(n * 5 % 7)});
        }
        MakeTable("A", {{"Id", fieldtype::Integer}, {"F", fieldtype::Integer}, {"K", fieldtype::Integer}}, a,
                  true);
        MakeTable("B", {{"Id", fieldtype::Integer}, {"K", fieldtype::Integer}}, b, true);
        MakeTable("C", {{"Id", fieldtype::Integer}, {"K", fieldtype::Integer}}, c, true);
    }
};

TEST_F(DriverRowConditions, TheTablesBelowAreSearchedOnlyForDriverRowsThatPass) {
    std::vector<TTextRow> m, t;
    for (int n = 0; n < 400; ++n) m.push_back({std::to_string(n % 20), std::to_string(n % 100 == 0 ? 0 : n)});
    for (int n = 1; n <= 40; ++n) t.push_back({std::to_string(n), std::to_string(n % 20)});
    MakeTable("M", {{"R", fieldtype::Integer}, {"E", fieldtype::Integer}}, m);
    MakeTable("T", {{"Code", fieldtype::Integer}, {"R", fieldtype::Integer}}, t, true);

    const os::TOSFileCounters before = os::FileCounters();
    bool complete = false;
    TQueryStatement& statement =
        Run("DELETE FROM M INNER JOIN T ON M.R = T.R WHERE M.E = 0 AND T.Code <= 20", false, &complete, true);
    const os::TOSFileCounters after = os::FileCounters();
    EXPECT_TRUE(complete);
    EXPECT_EQ(statement.RowsAffected(), 4);
    EXPECT_TRUE(PlanSays("will be applied to each row of the M table (M) before its joins")) << lastPlan_;
    // Each search of T reads and locks; 396 driver rows fail.
    EXPECT_LT(after.Reads - before.Reads + after.LockCalls - before.LockCalls, 200u);
    EXPECT_EQ(Rows("SELECT COUNT(*), SUM(R) FROM M"), (TextRows{"396|3800"}));
}

TEST_F(DriverRowConditions, AnswersStayThoseOfTheJoinedRows) {
    MakeTables();
    const struct {
        const char* Sql;
        TextRows Expected;
    } cases[] = {
        {"SELECT A.Id, B.Id FROM A INNER JOIN B ON A.K = B.K WHERE A.F = 1 AND B.Id < 10",
         {"1|5", "4|6", "7|7", "13|2", "13|9", "16|3", "19|4", "22|5", "28|7"}},
        {"SELECT A.Id, B.Id, C.Id FROM A LEFT OUTER JOIN B ON A.K = B.K INNER JOIN C ON A.K = C.K WHERE "
         "A.F IS NULL AND C.Id < 8",
         {"5|4|1", "5|11|1", "10|1|2", "10|8|2", "15|5|3", "15|12|3", "20|2|4", "20|9|4", "25|6|5", "25|13|5",
          "30|3|6", "30|10|6"}},
        {"SELECT A.Id, B.Id FROM A INNER JOIN B ON A.K = B.K WHERE (A.F = 2 OR A.F IS NULL) AND B.Id < 10",
         {"2|3", "5|4", "8|5", "10|1", "10|8", "11|6", "14|7", "15|5", "17|1", "17|8", "20|2", "20|9", "23|3",
          "25|6", "26|4", "29|5", "30|3"}},
        {"SELECT A.Id, B.Id, C.Id FROM A LEFT OUTER JOIN B ON A.K = B.K INNER JOIN C ON A.K = C.K WHERE NOT "
         "(A.F = 1) AND C.Id > 9",
         {"2|3|13",  "2|10|13",  "6|2|11",  "6|9|11",   "8|5|10",  "8|12|10",  "9|3|13",  "9|10|13",
          "11|6|12", "11|13|12", "14|7|14", "14|14|14", "15|5|10", "15|12|10", "18|6|12", "18|13|12",
          "20|2|11", "20|9|11",  "21|7|14", "21|14|14", "23|3|13", "23|10|13", "25|6|12", "25|13|12",
          "27|2|11", "27|9|11",  "29|5|10", "29|12|10", "30|3|13", "30|10|13"}},
        {"SELECT A.F, COUNT(*), COUNT(B.Id) FROM A LEFT OUTER JOIN B ON A.K = B.K AND B.Id > 10 INNER JOIN C "
         "ON A.K = C.K WHERE A.F <> 0 AND C.Id < 12 GROUP BY A.F",
         {"NULL|10|5", "1|12|9", "2|12|8"}},
    };
    for (const auto& [sql, expected] : cases) {
        SCOPED_TRACE(sql);
        const std::string inDeclaredOrder = std::string(sql) + " NOJOINOPTIMIZE";
        EXPECT_EQ(Rows(inDeclaredOrder), expected);
        Run(inDeclaredOrder, false, nullptr, true);
        EXPECT_TRUE(PlanSays("will be applied to each row of the A table (A) before its joins")) << lastPlan_;
    }
}

}  // namespace
}  // namespace zeltra
