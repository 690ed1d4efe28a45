// The Time Off Taken report with opening and closing balances over the
// employees of 2005 to 2007: the worked example's first quarter, where the
// start day's entries count, a reason with a balance and nothing taken, the
// footnote, and the engine error that ends a run.
#include <gtest/gtest.h>

#include "reports/support/balance_employees.h"

namespace holvane::recordstest {
namespace {

class TakenBalances : public BalanceEmployeesTest {
protected:
    std::string Report(rtl::TDateTime start, rtl::TDateTime end, bool balances, bool detail = false) {
        TReportFields fields;
        fields.ReportKey = "Holvane";
        fields.StartDate = start;
        fields.EndDate = end;
        fields.ByEmployee = true;
        fields.DetailReport = detail;
        fields.IncludeBalances = balances;
        Run(fields, {{"Example, Eve", kExample}});
        return RunLines();
    }
};

rtl::TDateTime Date(int year, int month, int day) {
    return rtl::EncodeDate(year, month, day);
}

TEST_F(TakenBalances, TheExampleTakesSixteenAndClosesAtFortyFour) {
    const std::string summary = Report(Date(2007, 1, 1), Date(2007, 3, 15), true);
    EXPECT_EQ(RowsWith(summary, "Vacation"), std::vector<std::string>{"Vacation 16.0 40.0 44.0 Cal"})
        << summary;
    EXPECT_EQ(
        LinesWith(summary, "* Closing Balance may not reflect Opening Balance minus Time Taken.").size(), 1u);
    const std::string detail = Report(Date(2007, 1, 1), Date(2007, 3, 15), true, true);
    EXPECT_EQ(RowsWith(detail, "Vacation"),
              (std::vector<std::string>{"02/12/2007 Vacation 8.0", "02/13/2007 Vacation 8.0",
                                        "Vacation 16.0 40.0 44.0 Cal"}))
        << detail;
    ExpectGoldenText("taken_detail_with_balances.txt");
}

TEST_F(TakenBalances, AnEntryOnTheStartDayLowersTheClosingBalanceNotTheOpening) {
    const std::string text = Report(Date(2007, 2, 12), Date(2007, 3, 15), true);
    EXPECT_EQ(RowsWith(text, "Vacation"), std::vector<std::string>{"Vacation 16.0 50.0 44.0 Cal"}) << text;
}

TEST_F(TakenBalances, AReasonWithABalanceAndNothingTakenPrintsOnlyWithBalances) {
    const std::string with = Report(Date(2007, 3, 1), Date(2007, 3, 15), true);
    EXPECT_EQ(RowsWith(with, "Vacation"), std::vector<std::string>{"Vacation 0.0 44.0 44.0 Cal"}) << with;
    const std::string without = Report(Date(2007, 3, 1), Date(2007, 3, 15), false);
    EXPECT_TRUE(LinesWith(without, "Vacation").empty()) << without;
    EXPECT_TRUE(LinesWith(without, "Closing Balance may not").empty());
}

}  // namespace
}  // namespace holvane::recordstest
