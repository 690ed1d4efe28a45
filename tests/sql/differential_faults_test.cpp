// Faults the differential run against SQLite found, each kept as a test of
// its own on the smallest tables that show it.
#include <gtest/gtest.h>

#include <algorithm>

#include "sql/support/select_fixture.h"

namespace zeltra {
namespace {

using TextRows = std::vector<std::string>;

// Runs each statement through the SELECT fixture on tables of three or four rows and compares the
// complete, ordered result as text, in which a null reads NULL.
class DifferentialFaults : public testing::SelectFixture {};

TEST_F(DifferentialFaults, TopOverAChainThatEndsInUnionAllKeepsTopRows) {
    MakeTable("A", {{"d", fieldtype::Date}}, {{"2024-03-02"}, {"2024-03-01"}, {"2024-03-02"}, {}});
    MakeTable("B", {{"d", fieldtype::Date}}, {{"2024-03-03"}, {}, {"2024-03-01"}});
    // UNION reduces A to NULL, 03-01 and 03-02; UNION ALL then appends B's three rows unreduced.
    // Sorted, nulls first, that gives NULL, NULL, 03-01, 03-01, 03-02, 03-03, of which TOP keeps
    // three.
    EXPECT_EQ(Rows("SELECT d FROM A UNION SELECT d FROM A UNION ALL SELECT d FROM B ORDER BY 1 TOP 3"),
              (TextRows{"NULL", "NULL", "2024-03-01"}));
}

TEST_F(DifferentialFaults, InSubQueriesMatchNullToNull) {
    MakeTable("T", {{"k", fieldtype::Integer}, {"n", fieldtype::Integer}},
              {{"1", {}}, {"2", "1"}, {"3", "5"}});
    MakeTable("U", {{"m", fieldtype::Integer}}, {{{}}, {"1"}, {"1"}});
    MakeTable("V", {{"m", fieldtype::Integer}}, {{{}}, {"1"}, {"1"}});
    // V holds the same rows as U, so the loop asks for equal answers with and without an index on
    // m.
    Run("CREATE INDEX ByM ON V (m)");
    for (const char* table : {"U", "V"}) {
        SCOPED_TRACE(table);
        const std::string sub = std::string("(SELECT m FROM ") + table + ") ORDER BY k";
        // The null n of row 1 finds the null in m, and the repeated 1 does not return row 2 twice.
        EXPECT_EQ(Rows("SELECT k FROM T WHERE n IN " + sub), (TextRows{"1", "2"}));
        EXPECT_EQ(Rows("SELECT k FROM T WHERE n NOT IN " + sub), (TextRows{"3"}));
        const std::string filtered = std::string("(SELECT m FROM ") + table + " WHERE m IS NULL)";
        EXPECT_EQ(Rows("SELECT k FROM T WHERE n IN " + filtered + " ORDER BY k"), (TextRows{"1"}));
        EXPECT_EQ(Rows("SELECT k FROM T WHERE NOT (n NOT IN " + filtered + ") ORDER BY k"), (TextRows{"1"}));
    }
}

}  // namespace
}  // namespace zeltra
