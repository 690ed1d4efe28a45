#include "reports/support/printout_fixture.h"

#include <algorithm>
#include <cmath>
#include <fstream>

#include "app/ui/application_globals.h"
#include "platform/report/snapshot_format.h"
#include "platform/report/snapshot_stream.h"
#include "reports/support/employee_report_fixture.h"

namespace holvane::printouttest {

TFakeGlanceGrid::TFakeGlanceGrid(int year, int month) {
    const rtl::TDateTime first = rtl::EncodeDate(year, month, 1);
    int row = 1;
    for (int day = 1; day <= rtl::DaysInMonth(year, month); ++day) {
        const int col = rtl::DayOfWeek(first + day - 1) - 1;
        cells_[{col, row}] = {QString::number(day)};
        dayCells_[day] = {col, row};
        if (col == 6) ++row;
    }
}

void TFakeGlanceGrid::AddLine(int day, const QString& line) {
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
    report::TPageWriter writer(snapshot);
    host.ConnectWriter(writer);
    writer.Execute();
    return report::TSnapshotReader(snapshot).ReadAllPages();
}

void PrintoutTest::RunToFile(TReportFileKind kind, const std::string& path) {
    TReportHost host(nullptr, services);
    host.Options.ShowStatus = false;
    host.Fields = fields;
    host.SelectPrinter(printer);
    ASSERT_TRUE(host.RunToFile(kind, path));
}

std::vector<TPrintedLine> PrintoutTest::Lines(const report::TReportPage& page) {
    std::map<long, TPrintedLine> lines;
    for (const auto& item : page.Items)
        if (const auto* run = std::get_if<report::TTextRun>(&item))
            lines[std::lround(run->Y * 1000)].push_back(
                {run->Text, run->X, run->Y, run->FontSize, (run->Style & report::fsBold) != 0, run->Color});
    std::vector<TPrintedLine> ordered;
    for (auto& [y, line] : lines) {
        std::stable_sort(line.begin(), line.end(),
                         [](const TPrintedText& a, const TPrintedText& b) { return a.X < b.X; });
        ordered.push_back(line);
    }
    return ordered;
}

std::string PrintoutTest::Joined(const TPrintedLine& line) {
    std::string text;
    for (const TPrintedText& each : line) text += (text.empty() ? "" : " | ") + each.Text;
    return text;
}

void PrintoutTest::ExpectGoldenText(const std::string& path, const std::string& goldenName) {
    const std::string text = recordstest::ReadFile(path);
    const std::string golden = std::string(HOLVANE_REPORTS_TEST_DATA) + "/golden/" + goldenName;
    if (std::getenv("HOLVANE_UPDATE_GOLDEN")) std::ofstream(golden, std::ios::binary) << text;
    EXPECT_EQ(text, recordstest::ReadFile(golden)) << "against " << golden;
}

}  // namespace holvane::printouttest
