// The tallies of the Time Off Taken report: each entry counts at the
// employee, the department and the whole run; clearing a level keeps the
// levels above it.
#include "app/reports/printouts/taken_tallies.h"

#include <gtest/gtest.h>

namespace holvane {
namespace {

TEST(TakenTallies, EveryLevelCountsAndClearingKeepsTheLevelsAbove) {
    TTallyRecClass tally;
    tally.AddHours(8);
    tally.AddHours(4.5f);
    tally.ClearEmployee();
    tally.AddHours(2);
    EXPECT_EQ(tally.EmpCount, 1);
    EXPECT_FLOAT_EQ(tally.EmpHours, 2);
    EXPECT_EQ(tally.DeptCount, 3);
    EXPECT_FLOAT_EQ(tally.DeptHours, 14.5f);
    tally.ClearDepartment();
    tally.AddHours(1);
    EXPECT_EQ(tally.EmpCount, 1);
    EXPECT_EQ(tally.DeptCount, 1);
    EXPECT_FLOAT_EQ(tally.DeptHours, 1);
    EXPECT_EQ(tally.TotalCount, 4) << "the whole run";
    EXPECT_FLOAT_EQ(tally.TotalHours, 15.5f);
}

TEST(TakenTallies, TheLastTallyOfTheNameIsFound) {
    TTallies tallies(3);
    tallies[0].ReasonName = "Sick";
    tallies[1].ReasonName = "Vacation";
    tallies[2].ReasonName = "Sick";
    EXPECT_EQ(FindTally(tallies, "Sick"), 2);
    EXPECT_EQ(FindTally(tallies, "Vacation"), 1);
    EXPECT_EQ(FindTally(tallies, "sick"), -1) << "the name is matched exactly";
}

}  // namespace
}  // namespace holvane
