// Faults the differential run against SQLite found, each kept as a test of
// its own on the smallest tables that show it.
#include <gtest/gtest.h>

#include <algorithm>

#include "sql/support/select_fixture.h"

namespace zeltra {
namespace {

using TextRows = std::vector<std::string>;

class DifferentialFaults : public testing::SelectFixture {};

TEST_F(DifferentialFaults, TopOverAChainThatEndsInUnionAllKeepsTopRows) {
    MakeTable("A", {{"d", fieldtype::Date}}, {{"2024-03-02"}, {"2024-03-01"}, {"2024-03-02"}, {}});
    MakeTable("B", {{"d", fieldtype::Date}}, {{"2024-03-03"}, {}, {"2024-03-01"}});
    EXPECT_EQ(Rows("SELECT d FROM A UNION SELECT d FROM A UNION ALL SELECT d FROM B ORDER BY 1 TOP 3"),
              (TextRows{"NULL", "NULL", "2024-03-01"}));
}

TEST_F(DifferentialFaults, InSubQueriesMatchNullToNull) {
    MakeTable("T", {{"k", fieldtype::Integer}, {"n", fieldtype::Integer}},
              {{"1", {}}, {"2", "1"}, {"3", "5"}});
    MakeTable("U", {{"m", fieldtype::Integer}}, {{{}}, {"1"}, {"1"}});
    MakeTable("V", {{"m", fieldtype::Integer}}, {{{}}, {"1"}, {"1"}});
    Run("CREATE INDEX ByM ON V (m)");
    for (const char* table : {"U", "V"}) {
        SCOPED_TRACE(table);
        const std::string sub = std::string("(SELECT m FROM ") + table + ") ORDER BY k";
        EXPECT_EQ(Rows("SELECT k FROM T WHERE n IN " + sub), (TextRows{"1", "2"}));
        EXPECT_EQ(Rows("SELECT k FROM T WHERE n NOT IN " + sub), (TextRows{"3"}));
        const std::string filtered = std::string("(SELECT m FROM ") + table + " WHERE m IS NULL)";
        EXPECT_EQ(Rows("SELECT k FROM T WHERE n IN " + filtered + " ORDER BY k"), (TextRows{"1"}));
        EXPECT_EQ(Rows("SELECT k FROM T WHERE NOT (n NOT IN " + filtered + ") ORDER BY k"), (TextRows{"1"}));
    }
}

// A sub-query served live by its table's own cursor (its column indexed)
// selects a column that need not be the table's first field: the outer value
// is looked for in that column, NULL matching NULL.
TEST_F(DifferentialFaults, InSubQueriesLookInTheColumnTheySelect) {
    MakeTable("T", {{"k", fieldtype::Integer}, {"n", fieldtype::Integer}, {"f", fieldtype::Float}},
              {{"1", {}, "0.75"}, {"2", "1", {}}, {"3", "5", "-0.25"}, {"4", "5", "2.25"}}, true);
    MakeTable("U", {{"a", fieldtype::Integer}, {"m", fieldtype::Integer}, {"g", fieldtype::Float}},
              {{"1", "1", {}}, {"5", {}, "0.75"}, {"6", "7", "2.25"}}, true);
    Run("CREATE INDEX ByM ON U (m)");
    Run("CREATE INDEX ByG ON U (g)");
    EXPECT_EQ(Rows("SELECT k FROM T WHERE n IN (SELECT m FROM U) ORDER BY k"), (TextRows{"1", "2"}));
    EXPECT_EQ(Rows("SELECT k FROM T WHERE n NOT IN (SELECT m FROM U) ORDER BY k"), (TextRows{"3", "4"}));
    EXPECT_EQ(Rows("SELECT k FROM T WHERE f IN (SELECT g FROM U) ORDER BY k"), (TextRows{"1", "2", "4"}));
    EXPECT_EQ(Rows("SELECT k FROM T WHERE f NOT IN (SELECT g FROM U WHERE a > 1) ORDER BY k"),
              (TextRows{"2", "3"}));
}

// The driver's index delivers an ORDER BY only on the driver's own columns:
// B.c has A.c's field number, and A's index on c must not order by B.c.
TEST_F(DifferentialFaults, TopOverAJoinTakesTheFirstRowsOfTheOrder) {
    MakeTable("A", {{"k", fieldtype::Integer}, {"c", fieldtype::Integer}},
              {{"1", "30"}, {"2", "20"}, {"3", "10"}});
    MakeTable("B", {{"k", fieldtype::Integer}, {"c", fieldtype::Integer}},
              {{"1", "1"}, {"2", "2"}, {"3", "3"}});
    Run("CREATE INDEX ByC ON A (c)");
    EXPECT_EQ(Rows("SELECT A.k, B.c FROM A JOIN B ON A.k = B.k ORDER BY B.c TOP 2"),
              (TextRows{"1|1", "2|2"}));
    EXPECT_EQ(Rows("SELECT A.k, B.c FROM A JOIN B ON A.k = B.k ORDER BY 2 DESC TOP 1"), (TextRows{"3|3"}));
    EXPECT_EQ(Rows("SELECT A.k, A.c FROM A JOIN B ON A.k = B.k ORDER BY A.c TOP 1"), (TextRows{"3|10"}));
}

// Two NULLs are equal in this engine's comparisons, in a join's ON as in WHERE,
// through the joined table's index or record by record.
TEST_F(DifferentialFaults, JoinConditionsMatchNullKeysAsWhereDoes) {
    MakeTable("A", {{"k", fieldtype::Integer}, {"n", fieldtype::Integer}},
              {{"1", {}}, {"2", "5"}, {"3", "6"}});
    MakeTable("B", {{"m", fieldtype::Integer}, {"j", fieldtype::Integer}},
              {{{}, "10"}, {"5", "20"}, {"7", "30"}});
    MakeTable("C", {{"m", fieldtype::Integer}, {"j", fieldtype::Integer}},
              {{{}, "10"}, {"5", "20"}, {"7", "30"}});
    Run("CREATE INDEX ByM ON C (m)");
    for (const char* table : {"B", "C"}) {
        SCOPED_TRACE(table);
        const std::string t(table);
        const TextRows inner{"1|10", "2|20"};
        EXPECT_EQ(Rows("SELECT A.k, " + t + ".j FROM A JOIN " + t + " ON A.n = " + t + ".m ORDER BY 1"),
                  inner);
        EXPECT_EQ(Rows("SELECT A.k, " + t + ".j FROM A, " + t + " WHERE A.n = " + t + ".m ORDER BY 1"),
                  inner);
        EXPECT_EQ(Rows("SELECT A.k, " + t + ".j FROM A LEFT JOIN " + t + " ON A.n = " + t + ".m ORDER BY 1"),
                  (TextRows{"1|10", "2|20", "3|NULL"}));
        EXPECT_EQ(Rows("SELECT A.k FROM A LEFT JOIN " + t + " ON A.n = " + t + ".m WHERE " + t +
                       ".j IS NULL ORDER BY 1"),
                  (TextRows{"3"}));
    }
}

// Every SET value is computed from the row as it was before the statement.
TEST_F(DifferentialFaults, AnUpdateReadsTheRowAsItWasBeforeItsSet) {
    MakeTable("T", {{"k", fieldtype::Integer}, {"a", fieldtype::Integer}, {"b", fieldtype::Integer}},
              {{"1", "1", "2"}, {"2", "3", {}}}, true);
    Run("UPDATE T SET a = b, b = a + 10");
    EXPECT_EQ(Rows("SELECT k, a, b FROM T ORDER BY k"), (TextRows{"1|2|11", "2|NULL|13"}));
}

}  // namespace
}  // namespace zeltra
