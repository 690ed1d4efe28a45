/*
 * Prints one row per time-off reason for each employee, with the hours carried over, earned, used
 * and remaining. PrintBalancesReport builds a TBalancesRun, which reads the wanted reasons once in
 * its constructor and reuses them for each employee that PrintEmployee gets. The page header and
 * the rows are tied by tab stops: PrintBalancesPageHeader sets seven of them, and PrintReason
 * steps through them in the same order. BalancesOptions turns the host's fields into the options
 * that both header and body take.
 */
#include "app/reports/printouts/balances_report.h"

#include "app/records/base/display_text.h"
#include "app/records/people/employee_lists.h"
#include "app/records/people/employee_record.h"
#include "app/records/base/list_items.h"
#include "app/records/balances/reason_balance.h"
#include "app/records/benefits/reason_lists.h"
#include "app/records/benefits/reason_record.h"
#include "app/reports/printouts/employee_runs.h"
#include "app/ui/application_globals.h"

namespace holvane {

namespace {

using report::TJustify;
using report::TPageWriter;

constexpr const char* kNoValue = "---";

const char* EmployeeDisplayLine() {
    switch (PrefEmpDisplay) {
        case edAllEmployees:
            return "Includes All Employees";
        case edCurrentEmployees:
            return "Current Employees Only";
        default:
            return "Former Employees Only";
    }
}

// Moves to the next tab stop before printing, so a cell's column depends only on how many stops
// were taken before it. Leaving out a cell shifts the rest of the row to the left.
void PrintCell(TPageWriter& report, const std::string& text) {
    report.NextTab();
    report.Print(text);
}

// One reason of the report.
struct TBalanceReason {
    std::string Name;
    int32_t ReasonID = 0;
    int32_t DisplayColor = 0;
};

class TBalancesRun : public TEmployeeRun {
public:
    TBalancesRun(TPageWriter& report, const TBalancesOptions& options,
                 const TPageHeadingSetter& setPageHeading)
        : TEmployeeRun(report, options.NewPage, setPageHeading), options_(options) {
        LoadReasons();
    }

protected:
    void FillDepartment(TListItems& employees, int32_t deptID) override;
    void PrintEmployee(TEmployeeRecClass& employee, const TRunHeadings& headings) override;

private:
    void LoadReasons();
    void PrintReason(TEmployeeRecClass& employee, const TBalanceReason& reason, const TRunHeadings& headings,
                     TYearColumn& yearColumn);

    // Held by reference, so the options must outlive the run.
    const TBalancesOptions& options_;
    std::vector<TBalanceReason> reasons_;
};

void TBalancesRun::LoadReasons() {
    TReasonListClass reasons;
    reasons.Load();
    for (int32_t i = 0; i < reasons.Count(); ++i) {
        const TReasonRecClass& reason = reasons.GetItem(i);
        // An ID that matches no loaded reason leaves reasons_ empty, and employees then get no
        // rows.
        if (options_.ReasonID != 0 && reason.ReasonID != options_.ReasonID) continue;
        reasons_.push_back({reason.Reason, reason.ReasonID, reason.DisplayColor});
    }
}

void TBalancesRun::FillDepartment(TListItems& employees, int32_t deptID) {
    FillDeptEmployeeList(employees, PrefEmpDisplay, deptID);
}

void TBalancesRun::PrintEmployee(TEmployeeRecClass& employee, const TRunHeadings& headings) {
    PrepareReportEntries(employee);
    // One object serves all rows of an employee and a fresh one starts with the next, so nothing
    // it remembers crosses employees.
    TYearColumn yearColumn;
    for (const TBalanceReason& reason : reasons_) PrintReason(employee, reason, headings, yearColumn);
}

void TBalancesRun::PrintReason(TEmployeeRecClass& employee, const TBalanceReason& reason,
                               const TRunHeadings& headings, TYearColumn& yearColumn) {
    const TReasonBalance balance = ComputeReasonBalance(employee, {.ReasonID = reason.ReasonID,
                                                                   .AsOfDate = options_.AsOfDate,
                                                                   .PeriodEnd = true,
                                                                   .UsedUpToAsOf = true});
    // Comes before the test that may drop the row, so the message is shown even for a reason that
    // is not printed.
    if (balance.Problem == TBalanceProblem::AccrualExpired) ShowAccrualExpired(balance.Message);
    const bool earned = balance.Problem == TBalanceProblem::None;
    // An empty text stands for nothing used; the row test and the choice of the Used cell below
    // both rely on it.
    const std::string usedText = balance.Used != 0 ? HourText(balance.Used) : "";
    // A reason with a problem still prints when hours were used: with 8 used, the row shows "---"
    // for carried over, earned and remaining, and the 8 hours between them. With 0 used it prints
    // only under IncludeAll.
    if (!earned && usedText.empty() && !options_.IncludeAll) return;

    // Checked after the row test, so a dropped reason cannot start a page.
    if (report_.LinesLeft() < 2) {
        report_.NewPage();
        headings.PrintContinued();
    }
    // The first stop stays empty in reason rows; the name goes to the second, at 1.0.
    report_.NextTab();
    report_.NextTab();
    PrintReasonName(report_, reason.Name, reason.DisplayColor, options_.UseColors);
    if (earned) {
        PrintCell(report_, HourText(balance.CarriedOver));
        PrintCell(report_, HourText(balance.Earned));
        PrintCell(report_, usedText.empty() ? HourText(0) : usedText);
        PrintCell(report_, HourText(balance.Remaining));
    } else {
        PrintCell(report_, kNoValue);
        PrintCell(report_, kNoValue);
        PrintCell(report_, usedText.empty() ? kNoValue : usedText);
        PrintCell(report_, kNoValue);
    }
    report_.NextTab();
    yearColumn.Print(report_, balance.YearType, employee);
    report_.NewLine();
}

}  // namespace

void PrintBalancesPageHeader(TPageWriter& report, const TBalancesOptions& options,
                             const std::string& heading) {
    TPageHeaderLines lines(report);
    report.SetFont(kReportFace, 14);
    report.SetBold(true);
    lines.Print("As of " + ProgramDateText(options.AsOfDate), 0.9);
    const bool byDepartment = !options.ByEmployee;
    if (byDepartment) lines.Print(EmployeeDisplayLine(), 1.2);
    if (options.NewPage) {
        // The employee display line takes 1.2 in a department run and pushes the heading down to
        // 1.4; otherwise the heading moves up into its place.
        lines.Print(ReportText(heading), byDepartment ? 1.4 : 1.2);
        lines.StartBody(byDepartment ? 1.8 : 1.4);
    } else {
        lines.StartBody(byDepartment ? 1.6 : 1.2);
    }
    StartHeaderColumns(report);
    SetReportTabs(report, {{0.75, 0.5, TJustify::Left},
                           {1.0, 2.25, TJustify::Left},
                           {3.4, 0.5, TJustify::Right},
                           {4.1, 0.5, TJustify::Right},
                           {4.75, 0.5, TJustify::Right},
                           {5.6, 0.5, TJustify::Right},
                           {6.35, 0.5, TJustify::Left}});

    report.SetBold(true);
    // The upper title line needs only two words, above "Over" and "Balance", so it gets its own
    // two stops. PopTabs brings back the seven stops for the second title line and the rows.
    report.PushTabs();
    report.ClearTabs();
    SetReportTabs(report, {{3.42, 0.5, TJustify::Right}, {5.7, 0.5, TJustify::Right}});
    PrintCell(report, "Carry");
    PrintCell(report, "Remaining");
    report.NewLine();
    report.PopTabs();

    report.SetUnderline(true);
    report.NextTab();
    PrintCell(report, "Time Off Reason");
    // These titles take stops three to seven, matching the cells that PrintReason prints after the
    // name.
    for (const char* title : {"Over", "Earned", "Used", "Balance", "Year"}) PrintCell(report, title);
    report.SetUnderline(false);
    PrintSpacerLine(report);
}

void PrintBalancesReport(TPageWriter& report, const TSelectedIDs& selection, const TBalancesOptions& options,
                         const TPageHeadingSetter& setPageHeading) {
    TBalancesRun(report, options, setPageHeading).PrintSelection(selection, options.ByEmployee);
}

TBalancesOptions BalancesOptions(const TReportFields& fields) {
    return {.AsOfDate = fields.AsOfDate,
            .NewPage = fields.NewPage,
            .ByEmployee = fields.ByEmployee,
            .IncludeAll = fields.IncludeAllReasons,
            .UseColors = fields.UseReasonColors,
            .ReasonID = fields.ReasonID};
}

TReportBuilder BalancesReportBuilder() {
    return OptionsReportBuilder(&BalancesOptions, &PrintBalancesPageHeader, &PrintBalancesReport);
}

}  // namespace holvane
