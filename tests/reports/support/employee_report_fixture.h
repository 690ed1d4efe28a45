#pragma once
// The employee reports over the main data module on the seeded data folder:
// rows a test adds before the module starts, a run of a report key through
// the host's three events into pages in memory, and the pages as text.
#include <memory>
#include <string>
#include <vector>

#include "app/records/data/sample_data.h"
#include "app/reports/host/report_host.h"
#include "platform/report/report_page.h"
#include "platform/report/snapshot_stream.h"
#include "platform/rtl/clock.h"
#include "platform/rtl/date_time.h"
#include "qt_support/message_answers.h"
#include "records/support/data_module_fixture.h"
#include "reports/support/report_runs.h"
#include "support/temp_folder.h"

namespace holvane::recordstest {

TSampleRow EntryRow(int32_t empID, rtl::TDateTime date, int32_t reasonID, double hours,
                    const std::string& comments = {});

class EmployeeReportTest : public DataModuleTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Rows for the shared tables; before StartModule only.
    void Append(std::string_view table, const std::vector<TSampleRow>& rows);
    void StartModule();

    // Runs the key's report as the host does and keeps its snapshot.
    std::vector<report::TReportPage> Run(const TReportFields& fields, const TSelectedIDs& selection);
    // Runs the report through the host to a file; false when it made none.
    bool RunToFile(const TReportFields& fields, const TSelectedIDs& selection, TReportFileKind kind,
                   const std::string& path);
    // The last run's pages as the text output prints them, one string each.
    std::vector<std::string> PageTexts() const;
    // The last run's lines: the texts of each line of each page from left to
    // right, joined by blanks, one line of text each.
    std::string RunLines() const;
    const report::TSnapshotStream& Snapshot() const { return *snapshot_; }
    // The text output of the last run against a golden file beside the tests;
    // HOLVANE_UPDATE_GOLDEN set renews it.
    void ExpectGoldenText(const std::string& fileName) const;

    ostest::TempFolder output_;
    // The page header's "Date: " line.
    rtl::TScopedFixedClock today_{rtl::EncodeDate(2026, 12, 13)};
    // The accrual messages the reports show, answered with OK.
    qttest::MessageAnswers messages_{QMessageBox::Ok};

private:
    std::unique_ptr<report::TMemorySnapshotStream> snapshot_;
};

using reportstest::ReadFile;
// The lines of a page's text that contain the text.
std::vector<std::string> LinesWith(const std::string& pageText, const std::string& text);
// All text runs of a page, in recording order.
std::vector<std::string> RunTexts(const report::TReportPage& page);

}  // namespace holvane::recordstest
