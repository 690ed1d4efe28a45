// The Balances report as of 15 March 2007 over the employees of 2005 to
// 2007: the worked example, a table of the kinds of row, the department
// line, and the engine error that ends a run.
#include <gtest/gtest.h>

#include "app/ui/application_globals.h"
#include "reports/support/balance_employees.h"

namespace holvane::recordstest {
namespace {

// Runs the report with fixed fields and returns its text, from which the tests pick single rows
// and lines to compare.
class BalancesReport : public BalanceEmployeesTest {
protected:
    // The report's pages as the text output prints them, joined.
    std::string Report(const TSelectedIDs& selection, bool includeAll = false, bool byEmployee = true) {
        // RunLines takes no arguments and gives the text of the run just made, so Run has to come
        // first.
        Run(Fields(includeAll, byEmployee), selection);
        return RunLines();
    }

    // byEmployee says what the selected IDs are: employees when true, departments when false.
    static TReportFields Fields(bool includeAll, bool byEmployee) {
        TReportFields fields;
        fields.ReportKey = "Balances";
        fields.AsOfDate = rtl::EncodeDate(2007, 3, 15);
        fields.ByEmployee = byEmployee;
        fields.IncludeAllReasons = includeAll;
        return fields;
    }
};

TEST_F(BalancesReport, TheWorkedExampleCarriesOverFortyAndKeepsFortyFour) {
    const std::string text = Report({{"Example, Eve", kExample}});
    // The row adds up from left to right: 40.0 carried over + 20.0 accrued - 16.0 used = 44.0
    // left.
    EXPECT_EQ(RowsWith(text, "Vacation"), std::vector<std::string>{"Vacation 40.0 20.0 16.0 44.0 Cal"})
        << text;
    EXPECT_EQ(LinesWith(text, "As of 03/15/2007").size(), 1u);
    EXPECT_TRUE(LinesWith(text, "Employees Only").empty()) << "employee runs have no status line";
    EXPECT_TRUE(LinesWith(text, "Sick").empty()) << "no accrual and nothing used";
    ExpectGoldenText("balances_worked_example.txt");
}

// Reason is the text that picks the rows and need not be a reason's name: "Anniv" matches the last
// column and so finds both the Holiday and the Vacation row. Empty Rows means that no row may
// match.
struct TBalanceCase {
    const char* Name;
    int32_t EmpID;
    bool IncludeAll;
    const char* Reason;
    std::vector<std::string> Rows;
};

TEST_F(BalancesReport, RowsOfEachKindOfEmployee) {
    const TBalanceCase cases[] = {
        {"not eligible and nothing used is skipped", kIneligible, false, "Vacation", {}},
        {"with include all it prints dashes",
         kIneligible,
         true,
         "Vacation",
         {"Vacation --- --- --- --- Cal"}},
        {"used without accrual, counted to his end date",
         kLeaver,
         false,
         "Sick",
         {"Sick --- --- 8.0 --- Cal"}},
        {"a new starter counts from his start date", kStarter, false, "Sick", {"Sick --- --- 4.0 --- Cal"}},
        {"accrual with nothing used",
         kAnniv,
         false,
         "Vacation",
         {"Vacation 40.0 90.0 0.0 130.0 Anniv (06/01/2005)"}},
        {"the start date on the first anniversary row only",
         kAnniv,
         true,
         "Anniv",
         {"Holiday --- --- --- --- Anniv (06/01/2005)", "Vacation 40.0 90.0 0.0 130.0 Anniv"}},
    };
    // Each case is a run of its own for one employee, so a row cannot come from another case. The
    // case's name and the whole text are printed on a mismatch, as the loop alone would not tell
    // which case failed.
    for (const TBalanceCase& each : cases) {
        const std::string text = Report({{"", each.EmpID}}, each.IncludeAll);
        EXPECT_EQ(RowsWith(text, each.Reason), each.Rows) << each.Name << "\n" << text;
    }
}

TEST_F(BalancesReport, TheDepartmentLineAndItsEmployeesFollowThePreferenceNotTheDialog) {
    // This is a global and not one of the values Fields sets, so it has to be assigned before
    // Report is called. Both runs select the same department with the same fields, which leaves
    // the preference as the one cause of the different names and status lines.
    PrefEmpDisplay = edCurrentEmployees;
    const std::string current = Report({{"Field", kField}}, false, false);
    EXPECT_EQ(LinesWith(current, "Current Employees Only").size(), 1u);
    EXPECT_TRUE(LinesWith(current, "Leaver").empty()) << "he left";
    EXPECT_EQ(LinesWith(current, "Example, Eve").size(), 1u);
    PrefEmpDisplay = edFormerEmployees;
    const std::string former = Report({{"Field", kField}}, false, false);
    EXPECT_EQ(LinesWith(former, "Former Employees Only").size(), 1u);
    EXPECT_EQ(LinesWith(former, "Leaver, Eve").size(), 1u);
    EXPECT_TRUE(LinesWith(former, "Example").empty());
}

}  // namespace
}  // namespace holvane::recordstest
