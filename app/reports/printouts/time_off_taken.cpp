/*
 * Prints the time off taken in a period, entry by entry or as totals per reason, with optional
 * opening and closing balances. The page header sets the tab stops, and the body reaches its
 * columns by counting them, so the two must change together. For each employee the run loads the
 * entries, adds their hours to the tallies, prints them in the detail layout and then prints and
 * clears his totals. A department's totals follow its last employee. Every page is closed by
 * PrintTakenFooter, through BreakPage or, for the last one, at the end of the report.
 */
#include "app/reports/printouts/time_off_taken.h"

#include <optional>

#include "app/records/balances/accrual_errors.h"
#include "app/records/balances/benefit_year.h"
#include "app/records/base/display_text.h"
#include "app/records/people/employee_lists.h"
#include "app/records/people/employee_record.h"
#include "app/records/time_off/holvane_lists.h"
#include "app/records/base/list_items.h"
#include "app/records/benefits/reason_lists.h"
#include "app/records/balances/reason_policy.h"
#include "app/records/benefits/reason_record.h"
#include "app/reports/printouts/employee_runs.h"
#include "app/reports/printouts/taken_tallies.h"
#include "app/ui/application_globals.h"

namespace holvane {

namespace {

using report::TJustify;
using report::TPageWriter;

// The left edge equals the last stop of SetDetailTabs, so wrapped comments stand under their
// heading.
constexpr double kCommentsLeft = 4.6;
constexpr double kCommentsRight = 7.5;

// The first stop is for name lines, so an entry skips it and starts with its date at the second.
void SetDetailTabs(TPageWriter& report) {
    SetReportTabs(report, {{0.75, 2.5, TJustify::Left},
                           {1.0, 0.75, TJustify::Left},
                           {2.0, 2.0, TJustify::Left},
                           {4.0, 0.37, TJustify::Right},
                           {4.6, 3.4, TJustify::Left}});
}

// The reason is at the third stop here as in the detail layout, which lets the department totals
// use the same count for both.
void SetSummaryTabs(TPageWriter& report, bool includeBalances) {
    SetReportTabs(report, {{0.75, 2.5, TJustify::Left},
                           {1.0, 0.75, TJustify::Left},
                           {1.1, 2.0, TJustify::Left},
                           {3.1, 0.37, TJustify::Right}});
    // The stops added here are for the opening and closing balance, the "*" and the year. They
    // follow the hours, so the columns before them stay put with or without balances.
    if (!includeBalances) return;
    SetReportTabs(report, {{3.85, 0.37, TJustify::Right},
                           {4.6, 0.37, TJustify::Right},
                           {4.95, 0.1, TJustify::Left},
                           {5.2, 1.25, TJustify::Left}});
}

// The stops of an employee's totals block in the detail layout.
void SetTakenTotalsTabs(TPageWriter& report) {
    // Replaces the current stops, so the caller saves them with PushTabs first. Reason and hours
    // keep the detail layout's positions, 2.0 and 4.0, and the totals line up under the entries.
    report.ClearTabs();
    SetReportTabs(report, {{1.0, 0.75, TJustify::Left},
                           {2.0, 2.0, TJustify::Left},
                           {4.0, 0.37, TJustify::Right},
                           {4.75, 0.37, TJustify::Right},
                           {5.5, 0.37, TJustify::Right},
                           {5.85, 0.1, TJustify::Left},
                           {6.1, 1.25, TJustify::Left}});
}

void NextTabs(TPageWriter& report, int count) {
    for (int i = 0; i < count; ++i) report.NextTab();
}

// "Balance", "Balance", "*" and "Year" from the current stop on, underlined
// but for the "*".
void PrintBalanceHeadings(TPageWriter& report) {
    report.NextTab();
    report.Print("Balance");
    report.NextTab();
    report.Print("Balance");
    report.NextTab();
    // Expects underlining to be on and leaves it on; the caller turns it off after the line.
    report.SetUnderline(false);
    report.Print("*");
    report.SetUnderline(true);
    report.NextTab();
    report.Print("Year");
}

const char* HoursHeading() {
    return PrefRecordInDays ? "Days" : "Hours";
}

// A reason's balance on the first and on the last day of the period: the
// hours available less those taken in the benefit year before the first
// day, and up to the last day.
struct TTakenBalance {
    float Opening = 0;
    float Closing = 0;
    std::string YearType;
};

// One run of the body: the tallies of the reasons and the footer.
class TTakenRun : public TEmployeeRun {
public:
    TTakenRun(TPageWriter& report, const TTakenOptions& options, const TPageHeadingSetter& setPageHeading)
        : TEmployeeRun(report, options.NewPage, setPageHeading),
          options_(options),
          footerText_(options.IncludeBalances ? kTakenFootnote : "") {
        // Reads options_, which is set by now. The options are held by reference and must outlive
        // the run.
        LoadTallies();
    }

    void PrintTakenFooter();

protected:
    void BreakPage() override;
    void FillDepartment(TListItems& employees, int32_t deptID) override;
    int LinesForNextEmployee() const override { return 4; }
    void PrintEmployee(TEmployeeRecClass& employee, const TRunHeadings& headings) override;
    void EndDepartment(const std::string& deptText) override;

private:
    void LoadTallies();
    void BreakPageInside(const TRunHeadings& headings);
    void PrintEntry(THolvaneRecClass& entry, const TRunHeadings& headings);
    void PrintComments(const std::string& comments, const TRunHeadings& headings);
    void PrintTotalsHeadings(bool withTitle);
    void PrintEmployeeTotals(TEmployeeRecClass& employee, const TRunHeadings& headings);
    void PrintDepartmentTotalsTitle(const std::string& deptText, bool underline);
    void PrintTallyRow(const TTallyRecClass& tally, float hours);
    TTallyRecClass& TallyOf(THolvaneRecClass& entry);
    std::optional<TTakenBalance> TakenBalance(TEmployeeRecClass& employee, int32_t reasonID) const;

    const TTakenOptions& options_;
    const std::string footerText_;
    // The reasons in list order, then those added by TallyOf. The employee and department levels
    // must be back at zero before the next employee or department starts.
    TTallies tallies_;
};

void TTakenRun::LoadTallies() {
    TReasonListClass reasons;
    reasons.Load();
    for (int32_t i = 0; i < reasons.Count(); ++i) {
        const TReasonRecClass& reason = reasons.GetItem(i);
        // A ReasonID of 0 in the options means all reasons; any other value leaves a single tally
        // here.
        if (options_.ReasonID != 0 && reason.ReasonID != options_.ReasonID) continue;
        TTallyRecClass tally;
        tally.ReasonName = reason.Reason;
        tally.ReasonID = reason.ReasonID;
        tally.DisplayColor = reason.DisplayColor;
        tallies_.push_back(std::move(tally));
    }
}

// An entry whose reason is gone reads "<Reason Not Found>" and has no tally
// of its own: it gets one of that name, so its hours still count.
TTallyRecClass& TTakenRun::TallyOf(THolvaneRecClass& entry) {
    // Matched by name and not by ID, because entries whose reason is gone share only their
    // replacement name.
    const int32_t found = FindTally(tallies_, entry.GetReasonName());
    if (found >= 0) return tallies_[static_cast<size_t>(found)];
    // Adding may move the whole vector, so use a returned reference before the next call. ReasonID
    // stays 0, by which PrintEmployeeTotals knows not to look for a balance.
    TTallyRecClass& missing = tallies_.emplace_back();
    missing.ReasonName = entry.GetReasonName();
    missing.DisplayColor = entry.GetReasonColor();
    return missing;
}

// None where the hours available cannot be computed; an expired accrual
// is told to the user once for the reason.
std::optional<TTakenBalance> TTakenRun::TakenBalance(TEmployeeRecClass& employee, int32_t reasonID) const {
    try {
        // Inside the try, so that an error raised while the policy is set up also ends in no
        // balance.
        TReasonPolicy policy(employee, reasonID);
        const std::string yearType = employee.GetBenefitYearType(policy);
        const TYearAnchor anchor = YearAnchorOfType(yearType, employee.StartDate);
        // Takes what is available on a date less what was taken from the start of the benefit year
        // holding that date. In a year starting January 1, a period of March 1 to 31 opens with
        // the hours available on March 1 less those taken from January 1 to the end of February,
        // and closes with those available on March 31 less those taken from January 1 to March 31.
        const auto balanceOn = [&](rtl::TDateTime date, rtl::TDateTime takenUntil) {
            const float available = employee.CalcAvailableHours(policy, true, date);
            return available -
                   employee.GetTotalHours(reasonID, BenefitYearHolding(anchor, date).First, takenUntil);
        };
        // Time off on the first day itself belongs to the period, so the opening balance counts
        // only up to the day before.
        const float opening = balanceOn(options_.StartDate, options_.StartDate - 1);
        return TTakenBalance{opening, balanceOn(options_.EndDate, options_.EndDate), yearType};
    } catch (const ENotEligibleError&) {
    } catch (const ENoReasonRecError&) {
    } catch (const ENoAccrualRecError&) {
    } catch (const EAccrualExpiredError& error) {
        ShowAccrualExpired(error.what());
    }
    return std::nullopt;
}

void TTakenRun::PrintTakenFooter() {
    // Moves the bottom below the 10.5 inches of the body to make room for the footer. This also
    // drops the stops and shifts the left edge, which the next page's header sets again, so
    // nothing more of the body may be printed on this page.
    report_.SetSectionBottom(10.65);
    report_.ClearTabs();
    report_.SetSectionLeft(0.75);
    report_.SetFont(kReportFace, 9);
    report_.SetBold(true);
    report_.PrintFooter(footerText_, TJustify::Left);
    report_.SetBold(false);
}

// The walk in TEmployeeRun breaks pages through this override too, so its pages also get their
// footer.
void TTakenRun::BreakPage() {
    PrintTakenFooter();
    report_.NewPage();
}

// For breaks within an employee's entries or totals, where the new page must say whose they are.
void TTakenRun::BreakPageInside(const TRunHeadings& headings) {
    BreakPage();
    headings.PrintContinued();
}

void TTakenRun::FillDepartment(TListItems& employees, int32_t deptID) {
    FillEmployeesInPeriod(employees, deptID, options_.StartDate, options_.EndDate);
}

void TTakenRun::EndDepartment(const std::string& deptText) {
    if (report_.LinesLeft() < 6) {
        BreakPage();
    } else {
        report_.NewLine();
        report_.NewLine();
    }
    PrintDepartmentTotalsTitle(deptText, newPage_);
    for (TTallyRecClass& tally : tallies_) {
        // Tests the count and not the hours, so a reason whose entries add up to 0 hours still
        // gets its row.
        if (tally.DeptCount > 0) {
            if (report_.LinesLeft() < 2) {
                BreakPage();
                if (!newPage_) PrintDepartmentTotalsTitle(deptText, false);
            }
            NextTabs(report_, 3);
            PrintTallyRow(tally, tally.DeptHours);
            report_.NewLine();
        }
        // Runs for printed and unprinted tallies alike, so nothing carries over into the next
        // department.
        tally.ClearDepartment();
    }
}

void TTakenRun::PrintEmployee(TEmployeeRecClass& employee, const TRunHeadings& headings) {
    THolvaneReportListClass entries;
    entries.EmpSelector = employee.EmpID;
    entries.FromDate = options_.StartDate;
    entries.ToDate = options_.EndDate;
    entries.Load();
    for (int32_t i = 0; i < entries.Count(); ++i) {
        THolvaneRecClass& entry = entries.GetItem(i);
        // Filtered before TallyOf, which would otherwise add a tally for an entry that isn't
        // wanted.
        if (options_.ReasonID != 0 && entry.ReasonID() != options_.ReasonID) continue;
        // Both layouts add up the hours; the summary just leaves out the entries.
        TallyOf(entry).AddHours(entry.Hours());
        if (options_.Detail) PrintEntry(entry, headings);
    }
    // Checked before the totals block switches the tab stops, so the new page starts with the
    // layout's own.
    if (report_.LinesLeft() < 2) {
        BreakPageInside(headings);
    }
    PrintEmployeeTotals(employee, headings);
}

void TTakenRun::PrintEntry(THolvaneRecClass& entry, const TRunHeadings& headings) {
    if (report_.LinesLeft() < 2) {
        BreakPageInside(headings);
    }
    NextTabs(report_, 2);
    report_.Print(ProgramDateText(entry.WeekDate()));
    report_.NextTab();
    PrintReasonName(report_, entry.GetReasonName(), entry.GetReasonColor(), options_.UseColors);
    report_.NextTab();
    report_.Print(HourText(entry.Hours()));
    // An entry without comments ends its line here; otherwise PrintComments starts on this line
    // and ends it.
    if (entry.Comments().empty()) {
        report_.NewLine();
        return;
    }
    PrintComments(entry.Comments(), headings);
}

void TTakenRun::PrintComments(const std::string& comments, const TRunHeadings& headings) {
    report_.SetSectionLeft(kCommentsLeft);
    report_.SetSectionRight(kCommentsRight);
    report_.SetColumns(1, 0);
    std::string remaining = ReportText(comments);
    while (!remaining.empty()) {
        // WrapLine takes the piece that fits off the front of the text, which is what brings the
        // loop to its end. The first piece lands on the entry's own line.
        report_.PrintAt(report_.WrapLine(remaining), report_.ColumnLeft(0), TJustify::Left);
        report_.NewLine();
        if (report_.LinesLeft() < 2) {
            BreakPageInside(headings);
            report_.SetSectionLeft(kCommentsLeft);
        }
    }
    report_.ClearColumns();
}

// The heading lines of the totals block; the first line starts with
// "Totals:" only where the block starts.
void TTakenRun::PrintTotalsHeadings(bool withTitle) {
    if (withTitle) {
        report_.NextTab();
        report_.Print("Totals:");
    }
    if (!options_.IncludeBalances) return;
    // Both counts reach the fourth stop, at 4.75: "Totals:" has already used one, so three more
    // are needed after it and four without it.
    NextTabs(report_, withTitle ? 3 : 4);
    report_.Print("Opening");
    report_.NextTab();
    report_.Print("Closing");
    report_.NewLine();
    report_.SetUnderline(true);
    // A new line counts from the first stop again, so three steps put "Taken" at 4.0, over the
    // hours. The line is left open for the caller to end.
    NextTabs(report_, 3);
    report_.Print("Taken");
    PrintBalanceHeadings(report_);
    report_.SetUnderline(false);
}

void TTakenRun::PrintEmployeeTotals(TEmployeeRecClass& employee, const TRunHeadings& headings) {
    if (options_.Detail) {
        // A 3 point line makes a narrow gap between the entries and their totals.
        report_.SetFont(kReportFace, 3);
        report_.NewLine();
        report_.SetFont(kReportFace, 11);
        report_.SetBold(true);
        report_.PushTabs();
        SetTakenTotalsTabs(report_);
        PrintTotalsHeadings(true);
        report_.NewLine();
        report_.SetBold(false);
    }
    // Must come before the first TakenBalance, which computes from the entries prepared here. Once
    // per employee is enough for all his reasons.
    if (options_.IncludeBalances) PrepareReportEntries(employee);
    // Created per employee, so his start date appears beside his first "Anniv" row only.
    TYearColumn yearColumn;
    for (TTallyRecClass& tally : tallies_) {
        std::optional<TTakenBalance> balance;
        if (options_.IncludeBalances && tally.ReasonID != 0) balance = TakenBalance(employee, tally.ReasonID);
        // A reason with a balance is listed even when nothing was taken, and one with entries even
        // when no balance could be computed.
        if (tally.EmpCount > 0 || balance) {
            if (report_.LinesLeft() < 2) {
                // The totals stops come off before the break, because the new page's header clears
                // and sets the current stops. They are pushed again afterwards, so the single
                // PopTabs at the end still matches.
                if (options_.Detail) report_.PopTabs();
                BreakPageInside(headings);
                if (options_.Detail) {
                    report_.PushTabs();
                    SetTakenTotalsTabs(report_);
                    if (options_.IncludeBalances) {
                        report_.SetBold(true);
                        PrintTotalsHeadings(false);
                        report_.NewLine();
                        report_.SetBold(false);
                    }
                }
            }
            // Either count leads to the reason column: the second of the totals stops at 2.0, or
            // the third of the summary stops at 1.1.
            NextTabs(report_, options_.Detail ? 2 : 3);
            PrintTallyRow(tally, tally.EmpHours);
            if (balance) {
                report_.NextTab();
                report_.Print(HourText(balance->Opening));
                report_.NextTab();
                report_.Print(HourText(balance->Closing));
                // Two steps pass over the narrow "*" column to the year.
                NextTabs(report_, 2);
                yearColumn.Print(report_, balance->YearType, employee);
            }
            report_.NewLine();
        }
        // Clears skipped reasons as well, after their hours have been used. The department and run
        // levels stay.
        tally.ClearEmployee();
    }
    if (options_.Detail) report_.PopTabs();
}

// Leaves the line open, since an employee's row may go on with balances while a department's row
// ends here.
void TTakenRun::PrintTallyRow(const TTallyRecClass& tally, float hours) {
    PrintReasonName(report_, tally.ReasonName, tally.DisplayColor, options_.UseColors);
    report_.NextTab();
    report_.Print(HourText(hours));
}

void TTakenRun::PrintDepartmentTotalsTitle(const std::string& deptText, bool underline) {
    report_.SetFont(kReportFace, 12);
    report_.SetBold(true);
    report_.NextTab();
    report_.SetUnderline(underline);
    report_.Print(ReportText(deptText) + " Totals");
    PrintSpacerLine(report_);
}

}  // namespace

void PrintTakenPageHeader(TPageWriter& report, const TTakenOptions& options, const std::string& heading) {
    TPageHeaderLines lines(report);
    report.SetFont(kReportFace, 14);
    report.SetBold(true);
    lines.Print("From " + ProgramDateText(options.StartDate) + " to " + ProgramDateText(options.EndDate) +
                    (options.Detail ? " - Detail Report" : " - Summary Report"),
                0.9);
    // With a page each, the name takes a second line at 1.2 and the body starts at 1.6 instead of
    // 1.4.
    if (options.NewPage) {
        lines.Print(ReportText(heading), 1.2);
        lines.StartBody(1.6);
    } else {
        lines.StartBody(1.4);
    }
    StartHeaderColumns(report);
    if (options.Detail)
        SetDetailTabs(report);
    else
        SetSummaryTabs(report, options.IncludeBalances);

    report.SetBold(true);
    const bool summaryBalances = !options.Detail && options.IncludeBalances;
    if (summaryBalances) {
        // The fifth stop, at 3.85, is the first balance column, so "Opening" and "Closing" stand
        // over the two "Balance" headings of the next line.
        NextTabs(report, 5);
        report.Print("Opening");
        report.NextTab();
        report.Print("Closing");
        report.NewLine();
    }
    report.SetUnderline(true);
    if (options.Detail) {
        NextTabs(report, 2);
        report.Print("Date");
        report.NextTab();
        report.Print("Reason");
        report.NextTab();
        report.Print(HoursHeading());
        report.NextTab();
        report.Print("Comments");
    } else {
        NextTabs(report, 3);
        report.Print("Reason");
        report.NextTab();
        report.Print(HoursHeading());
        if (summaryBalances) PrintBalanceHeadings(report);
    }
    report.SetUnderline(false);
    PrintSpacerLine(report);
}

void PrintTakenReport(TPageWriter& report, const TSelectedIDs& selection, const TTakenOptions& options,
                      const TPageHeadingSetter& setPageHeading) {
    TTakenRun run(report, options, setPageHeading);
    run.PrintSelection(selection, options.ByEmployee);
    // BreakPage closes a page only when another follows, so the last one gets its footer here.
    run.PrintTakenFooter();
}

TTakenOptions TakenOptions(const TReportFields& fields) {
    return {.StartDate = fields.StartDate,
            .EndDate = fields.EndDate,
            .NewPage = fields.NewPage,
            .ByEmployee = fields.ByEmployee,
            .Detail = fields.DetailReport,
            .IncludeBalances = fields.IncludeBalances,
            .UseColors = fields.UseReasonColors,
            .ReasonID = fields.ReasonID};
}

TReportBuilder TakenReportBuilder() {
    return OptionsReportBuilder(&TakenOptions, &PrintTakenPageHeader, &PrintTakenReport);
}

}  // namespace holvane
