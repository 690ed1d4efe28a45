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

}  // namespace
}  // namespace zeltra
