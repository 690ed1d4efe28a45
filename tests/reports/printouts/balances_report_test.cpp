// The Balances report as of 15 March 2007 over the employees of 2005 to
// 2007: the worked example, a table of the kinds of row, the department
// line, and the engine error that ends a run.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <filesystem>

#include "app/records/data/main_data_module.h"
#include "app/reports/printouts/employee_report_parts.h"
#include "app/ui/application_globals.h"
#include "engine/components/engine_component.h"
#include "report/support/external_tool.h"
#include "reports/support/balance_employees.h"

namespace holvane::recordstest {
namespace {

// The program's windows still up: status, wait or preview.
std::vector<QWidget*> TopLevelWindows() {
    std::vector<QWidget*> windows;
    // Qt also lists top-level widgets that are hidden, so only the visible ones count as windows
    // left open.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->isVisible()) windows.push_back(widget);
    return windows;
}

// Adds the fields of the Balances report to the shared employees. Report does a whole run and
// hands back its text, in which the tests look for single lines and rows.
class BalancesReport : public BalanceEmployeesTest {
protected:
    // The report's pages as the text output prints them, joined.
    std::string Report(const TSelectedIDs& selection, bool includeAll = false, bool byEmployee = true) {
        Run(Fields(includeAll, byEmployee), selection);
        return RunLines();
    }

    static TReportFields Fields(bool includeAll, bool byEmployee) {
        TReportFields fields;
        fields.ReportKey = "Balances";
        // The date is fixed because the balances are counted up to it; another day would change
        // the hours the tests expect.
        fields.AsOfDate = rtl::EncodeDate(2007, 3, 15);
        fields.ByEmployee = byEmployee;
        fields.IncludeAllReasons = includeAll;
        return fields;
    }
};

TEST_F(BalancesReport, TheWorkedExampleCarriesOverFortyAndKeepsFortyFour) {
    const std::string text = Report({{"Example, Eve", kExample}});
    // The columns are carried over, earned, used and balance: 40 + 20 - 16 = 44.
    EXPECT_EQ(RowsWith(text, "Vacation"), std::vector<std::string>{"Vacation 40.0 20.0 16.0 44.0 Cal"})
        << text;
    EXPECT_EQ(LinesWith(text, "As of 03/15/2007").size(), 1u);
    EXPECT_TRUE(LinesWith(text, "Employees Only").empty()) << "employee runs have no status line";
    EXPECT_TRUE(LinesWith(text, "Sick").empty()) << "no accrual and nothing used";
    ExpectGoldenText("balances_worked_example.txt");
}

// One employee and the rows expected for him. Reason is the text that picks the rows out of the
// report, and an empty Rows means that no row may contain it.
struct TBalanceCase {
    const char* Name;
    int32_t EmpID;
    bool IncludeAll;
    const char* Reason;
    std::vector<std::string> Rows;
};

TEST_F(BalancesReport, RowsOfEachKindOfEmployee) {
    // Dashes stand where an employee has no figure, and a balance needs an accrual: the leaver has
    // 8 hours used but no balance. For the anniversary employee 40 + 90 - 0 = 130. The last case
    // searches for "Anniv", which stands in the year column, and so gets both of his rows; the
    // date is on the first of them, whichever reason that is.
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
    // The name in the selection is left empty, as the ID alone picks the employee.
    for (const TBalanceCase& each : cases) {
        const std::string text = Report({{"", each.EmpID}}, each.IncludeAll);
        EXPECT_EQ(RowsWith(text, each.Reason), each.Rows) << each.Name << "\n" << text;
    }
}

TEST_F(BalancesReport, TheDepartmentLineAndItsEmployeesFollowThePreferenceNotTheDialog) {
    // With byEmployee false the selected ID is a department, and this global decides which of its
    // employees are printed. It is set before each run, while the fields passed to the run stay
    // the same.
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

TEST_F(BalancesReport, AnEngineErrorWhileCopyingTheEntriesEndsTheRunNamingTheEmployee) {
    // The engine refuses to fill the work table the entries are copied into.
    zeltra::GlobalEngine->BeforeInsertTrigger = [](zeltra::TZELTRAEngine&, zeltra::TZELTRASession*,
                                                   zeltra::TZELTRADatabase*, const std::string& table,
                                                   zeltra::TZELTRARecord&) {
        // Only this table is refused, so the run gets as far as copying the entries before it
        // fails.
        if (table == "MemHolvane") throw std::runtime_error("no room in memory");
    };
    // The trigger belongs to the global engine and would reach into later tests. The destructor
    // takes it away however the test is left, also by an exception or a failed assertion.
    struct TTriggerReset {
        ~TTriggerReset() { zeltra::GlobalEngine->BeforeInsertTrigger = nullptr; }
    } reset;
    TReportFields taken;
    taken.ReportKey = "Holvane";
    taken.StartDate = rtl::EncodeDate(2007, 1, 1);
    taken.EndDate = rtl::EncodeDate(2007, 3, 15);
    taken.ByEmployee = true;
    taken.IncludeBalances = true;
    // Both reports are expected to fail with the same message, the second one because it includes
    // balances.
    for (const TReportFields& fields : {Fields(false, true), taken}) {
        const std::string path = output_ / (fields.ReportKey + ".pdf");
        try {
            RunToFile(fields, {{"Example, Eve", kExample}}, TReportFileKind::PDF, path);
            ADD_FAILURE() << fields.ReportKey << " ran to its end";
        } catch (const EReportException& error) {
            // Only the beginning is compared; the text after the colon is left open.
            EXPECT_EQ(
                std::string(error.what())
                    .rfind("The following error occurred obtaining the Time Off records for Employee 10: ",
                           0),
                0u)
                << error.what();
        }
        EXPECT_FALSE(std::filesystem::exists(path)) << "no output";
        EXPECT_TRUE(TopLevelWindows().empty()) << "the host left nothing behind";
    }
    // The trigger is still set here. That this run succeeds shows that it never fills the refused
    // table.
    TReportFields plain = taken;
    plain.IncludeBalances = false;
    EXPECT_TRUE(RunToFile(plain, {{"Example, Eve", kExample}}, TReportFileKind::TXT, output_ / "plain.txt"))
        << "without balances no copy is made";
}

TEST_F(BalancesReport, OutputsReadBackWithTheirTextsAndMarkupEscaped) {
    const TReportFields fields = Fields(false, true);
    // The second name holds characters that are markup in HTML, so each output shows whether it
    // escapes them in its own way.
    const TSelectedIDs selection{{"Example, Eve", kExample}, {"Ng <b>&, Al", kMarkup}};
    ASSERT_TRUE(RunToFile(fields, selection, TReportFileKind::PDF, output_ / "balances.pdf"));
    // The last argument sends the text to standard output, where the check reads it, and -layout
    // keeps the columns of a row on one line.
    ASSERT_TOOL_RUNS(text, "pdftotext", "-layout", QString::fromStdString(output_ / "balances.pdf"), "-");
    for (const char* expected :
         {"Date: 12/13/2026", "Brantel Test Works", "Page: 1", "Time Off Reason Balances", "As of 03/15/2007",
          "Carry", "Remaining", "Time Off Reason", "Over", "Earned", "Used", "Balance", "Year",
          "Example, Eve", "Ng <b>&, Al", "44.0"})
        EXPECT_NE(text.Output.find(expected), std::string::npos) << expected << "\n" << text.Output;
    // With -singlefile the tool adds no page number to the name, so the picture is page1.png.
    ASSERT_TOOL_RUNS(picture, "pdftoppm", "-png", "-r", "60", "-singlefile",
                     QString::fromStdString(output_ / "balances.pdf"),
                     QString::fromStdString(output_ / "page1"));
    const QImage page(QString::fromStdString(output_ / "page1.png"));
    ASSERT_FALSE(page.isNull());
    // A folder named in this variable receives a copy of the picture; without it nothing is kept.
    if (const char* keep = std::getenv("HOLVANE_KEEP_PICTURES"))
        page.save(QString(keep) + "/balances_page1.png");

    ASSERT_TRUE(RunToFile(fields, selection, TReportFileKind::HTML, output_ / "balances.html"));
    const std::string html = ReadFile(output_ / "balances.html");
    // The name must be there in its escaped form and, by the next check, must not be there as raw
    // markup.
    EXPECT_NE(html.find("Ng &lt;b&gt;&amp;, Al"), std::string::npos) << html;
    EXPECT_EQ(html.find("<b>&"), std::string::npos);

    ASSERT_TRUE(RunToFile(fields, selection, TReportFileKind::RTF, output_ / "balances.rtf"));
    ASSERT_RTF_READS_BACK(rtf, output_ / "balances.rtf", output_ / "rtf");
    // The reader gives back plain text, so the name is expected just as it was entered.
    for (const char* expected : {"Time Off Reason Balances", "Example, Eve", "Ng <b>&, Al", "44.0"})
        EXPECT_NE(rtf.Output.find(expected), std::string::npos) << expected << "\n" << rtf.Output;
}

}  // namespace
}  // namespace holvane::recordstest
