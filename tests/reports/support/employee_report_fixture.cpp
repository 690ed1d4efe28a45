/*
 * Runs employee reports over a seeded data folder and turns the result into text that tests can
 * compare. SetUp fixes the preferences, Append adds rows, and StartModule then publishes the data
 * module through a global. Run keeps its pages in snapshot_, which PageTexts, RunLines and
 * ExpectGoldenText read, so a Run has to come before them.
 */
#include "reports/support/employee_report_fixture.h"

#include <sstream>

#include "app/reports/printouts/balances_report.h"
#include "app/reports/printouts/time_off_taken.h"
#include "app/ui/application_globals.h"
#include "engine/components/engine_component.h"
#include "platform/report/snapshot_format.h"
#include "platform/report/text_renderer.h"
#include "records/support/shared_data.h"
#include "reports/support/report_runs.h"

namespace holvane::recordstest {

// The sign of the employee number picks the record type: 10 gives "E", 0 gives "G" and -1 gives
// "D". Empty comments add no field.
TSampleRow EntryRow(int32_t empID, rtl::TDateTime date, int32_t reasonID, double hours,
                    const std::string& comments) {
    const char* type = empID > 0 ? "E" : empID == 0 ? "G" : "D";
    TSampleRow row{
        {"EmpID", empID}, {"WeekDate", date}, {"ReasonID", reasonID}, {"Hours", hours}, {"RecType", type}};
    if (!comments.empty()) row.push_back({"Comments", comments});
    return row;
}

void EmployeeReportTest::SetUp() {
    DataModuleTest::SetUp();
    ProgramDateFormat = "mm/dd/yyyy";
    PrefHourFormat = "#,##0.0";
    PrefRecordInDays = false;
    PrefEmpDisplay = edAllEmployees;
    PrefUserMonth = 7;
    PrefUserDay = 1;
    OrganizationName = "Brantel Test Works";
}

// The global is a bare pointer to the object module_ holds, so it is cleared before the base class
// tears down.
void EmployeeReportTest::TearDown() {
    HolvaneDataMod = nullptr;
    DataModuleTest::TearDown();
}

// AppendRows receives the session and database but not the connection, which therefore stays in
// scope until the rows are written.
void EmployeeReportTest::Append(std::string_view table, const std::vector<TSampleRow>& rows) {
    FixtureConnection connection(data_.Path());
    AppendRows(kFixtureSession, kFixtureDatabase, table, rows);
}

void EmployeeReportTest::StartModule() {
    zeltra::GlobalEngine->SetActive(false);
    Start();
    // A failure here returns from this method only, leaving HolvaneDataMod unset while the caller
    // carries on.
    ASSERT_FALSE(StartupFailed);
    HolvaneDataMod = module_.get();
}

namespace {

TReportHostServices ReportServices() {
    return {.Builders = {{"Holvane", TakenReportBuilder()}, {"Balances", BalancesReportBuilder()}}};
}

}  // namespace

// Leaves snapshot_ alone, so the text methods still describe the last Run.
bool EmployeeReportTest::RunToFile(const TReportFields& fields, const TSelectedIDs& selection,
                                   TReportFileKind kind, const std::string& path) {
    TReportHost host(nullptr, ReportServices());
    host.Options.ShowStatus = false;
    host.Fields = fields;
    host.SetSelectedIDs(selection);
    return host.RunToFile(kind, path);
}

std::vector<report::TReportPage> EmployeeReportTest::Run(const TReportFields& fields,
                                                         const TSelectedIDs& selection) {
    TReportHost host(nullptr, ReportServices());
    host.Fields = fields;
    host.SetSelectedIDs(selection);
    // A new stream for each run keeps pages of an earlier one out; a reference taken from
    // Snapshot() before this no longer holds.
    snapshot_ = std::make_unique<report::TMemorySnapshotStream>();
    return reportstest::RunIntoMemory(host, *snapshot_);
}

// Form feeds separate the pages, so "A\fB" gives "A" and "B". The rest after the last feed is
// always added, even when empty.
std::vector<std::string> EmployeeReportTest::PageTexts() const {
    std::vector<std::string> pages;
    std::string text = report::PagesAsText(report::TSnapshotReader(*snapshot_));
    size_t start = 0;
    for (size_t feed = text.find('\f'); feed != std::string::npos; feed = text.find('\f', start)) {
        pages.push_back(text.substr(start, feed - start));
        start = feed + 1;
    }
    pages.push_back(text.substr(start));
    return pages;
}

// Each run is followed by a blank, the last one too, so a line ends in a blank before its line
// break.
std::string EmployeeReportTest::RunLines() const {
    std::string text;
    for (const report::TReportPage& page : report::TSnapshotReader(*snapshot_).ReadAllPages()) {
        for (const auto& line : reportstest::TextLines(page)) {
            for (const report::TTextRun& run : line) text += run.Text + " ";
            text += "\n";
        }
    }
    return text;
}

void EmployeeReportTest::ExpectGoldenText(const std::string& fileName) const {
    // The namespace is needed: unqualified, the name would find this member instead.
    reportstest::ExpectGoldenText(report::PagesAsText(report::TSnapshotReader(*snapshot_)), fileName);
}

std::vector<std::string> LinesWith(const std::string& pageText, const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(pageText);
    for (std::string line; std::getline(stream, line);)
        if (line.find(text) != std::string::npos) lines.push_back(line);
    return lines;
}

std::vector<std::string> RunTexts(const report::TReportPage& page) {
    std::vector<std::string> texts;
    for (const auto& item : page.Items)
        if (const auto* run = std::get_if<report::TTextRun>(&item)) texts.push_back(run->Text);
    return texts;
}

}  // namespace holvane::recordstest
