/*
 * Gives the printout tests their month grid and runs a report with the fixture's fields, services
 * and printer. SetUp must come first, because it puts the printers into the services that both
 * kinds of run pass to a new host. A run then goes either into memory, where Lines and Joined turn
 * its pages into text to compare, or into a file, which ExpectGoldenText holds against a stored
 * one.
 */
#include "reports/support/printout_fixture.h"

#include "app/ui/application_globals.h"
#include "platform/report/snapshot_stream.h"
#include "reports/support/report_runs.h"

namespace holvane::printouttest {

TFakeGlanceGrid::TFakeGlanceGrid(int year, int month) {
    const rtl::TDateTime first = rtl::EncodeDate(year, month, 1);
    int row = 1;
    for (int day = 1; day <= rtl::DaysInMonth(year, month); ++day) {
        // December 2026 starts on a Tuesday, so DayOfWeek gives 3 and day 1 lands in column 2 of
        // row 1.
        const int col = rtl::DayOfWeek(first + day - 1) - 1;
        cells_[{col, row}] = {QString::number(day)};
        dayCells_[day] = {col, row};
        if (col == 6) ++row;
    }
}

void TFakeGlanceGrid::AddLine(int day, const QString& line) {
    // A day outside the month throws from at().
    cells_[dayCells_.at(day)].push_back(line);
}

std::vector<QString> TFakeGlanceGrid::DayLines(int col, int row) const {
    const auto found = cells_.find({col, row});
    return found == cells_.end() ? std::vector<QString>{} : found->second;
}

void PrintoutTest::SetUp() {
    ProgramDateFormat = "mm/dd/yyyy";
    OrganizationName = "Brantel <Test> & Works";
    services.Printers = &printers;
    services.EmployeeName = [](int32_t empID) { return empID == 1 ? "Ann Adams" : "Someone"; };
}

std::vector<report::TReportPage> PrintoutTest::Run() {
    TReportHost host(nullptr, services);
    host.Fields = fields;
    host.SelectPrinter(printer);
    report::TMemorySnapshotStream snapshot;
    return reportstest::RunIntoMemory(host, snapshot);
}

void PrintoutTest::RunToFile(TReportFileKind kind, const std::string& path) {
    TReportHost host(nullptr, services);
    host.Options.ShowStatus = false;
    host.Fields = fields;
    host.SelectPrinter(printer);
    // A failed assertion leaves this method but not the test that called it.
    ASSERT_TRUE(host.RunToFile(kind, path));
}

std::vector<TPrintedLine> PrintoutTest::Lines(const report::TReportPage& page) {
    std::vector<TPrintedLine> lines;
    for (const auto& runs : reportstest::TextLines(page)) {
        TPrintedLine& line = lines.emplace_back();
        for (const report::TTextRun& run : runs)
            line.push_back(
                {run.Text, run.X, run.Y, run.FontSize, (run.Style & report::fsBold) != 0, run.Color});
    }
    return lines;
}

std::string PrintoutTest::Joined(const TPrintedLine& line) {
    std::string text;
    // The separator waits for the first text that is not empty.
    for (const TPrintedText& each : line) text += (text.empty() ? "" : " | ") + each.Text;
    return text;
}

void PrintoutTest::ExpectGoldenText(const std::string& path, const std::string& goldenName) {
    reportstest::ExpectGoldenText(reportstest::ReadFile(path), goldenName);
}

}  // namespace holvane::printouttest
