/*
 * Gives the employee reports their shared pieces: text conversion, tab stops, headings, coloured
 * reason names and the wiring of a page header to its body. HeadingReportBuilder ties the two
 * callbacks together through one shared optional heading: the body sets it before it starts a
 * page, and the header reads it when that page begins. Until the body has set one, the host's
 * heading stands. The print helpers leave the writer in 11 point for whatever follows them.
 */
#include "app/reports/printouts/employee_report_parts.h"

#include <algorithm>
#include <memory>
#include <optional>

#include "app/records/base/display_text.h"
#include "app/records/people/employee_record.h"
#include "app/ui/common/message_box.h"
#include "engine/foundation/core/engine_error.h"
#include "platform/desktop/engine_text.h"

namespace holvane {

namespace {

constexpr const char* kContinued = " - Continued";

}  // namespace

// Convert a text just once. The engine's single byte E9 for "é" becomes the UTF-8 pair C3 A9, and
// a second pass would read that pair as two letters. The heading and reason helpers below convert
// for themselves, so hand them engine text.
std::string ReportText(const std::string& engineText) {
    return desktop::FromEngineText(engineText).toStdString();
}

void SetReportTabs(report::TPageWriter& report, std::initializer_list<TReportTab> tabs) {
    for (const TReportTab& tab : tabs)
        report.SetTab({.Position = tab.Position, .Width = tab.Width, .Justify = tab.Justify, .Margin = 2});
}

void StartHeaderColumns(report::TPageWriter& report) {
    report.SetSectionBottom(10.5);
    report.Home();
    report.SetFont(kReportFace, 11);
    report.ClearTabs();
}

void PrintSpacerLine(report::TPageWriter& report) {
    report.SetFont(kReportFace, 14);
    report.NewLine();
    report.SetFont(kReportFace, 11);
}

TPageHeaderLines::TPageHeaderLines(report::TPageWriter& report) : report_(report) {
    report_.SetSectionLeft(report_.LeftMargin());
    report_.SetSectionRight(report_.PageWidth() - report_.RightMargin());
}

void TPageHeaderLines::Print(const std::string& text, double top) {
    // A line moves down only when the one above needs the room: asked for 1.2, it stays at 1.2
    // after a line ending at 1.1 but starts at 1.25 after one ending there.
    report_.SetSectionTop(std::max(top, report_.YPos()));
    report_.PrintHeader(text, report::TJustify::Center);
    report_.SetYPos(report_.SectionTop() + report_.LineHeight());
}

void TPageHeaderLines::StartBody(double top) {
    report_.SetSectionTop(std::max(top, report_.YPos()));
    report_.SetTopOfPage();
}

void TRunHeadings::PrintEmployeeName(const std::string& suffix) const {
    Report.NextTab();
    Report.SetBold(true);
    Report.PrintLn(ReportText(EmployeeName) + suffix);
    Report.SetBold(false);
}

void TRunHeadings::PrintDepartment(const std::string& suffix) const {
    Report.SetFont(kReportFace, 12);
    Report.SetBold(true);
    Report.NextTab();
    Report.SetUnderline(true);
    Report.Print(ReportText(DeptText) + suffix);
    PrintSpacerLine(Report);
}

void TRunHeadings::PrintContinued() const {
    // With a page per department the page heading already names it, so only the employee's name is
    // repeated.
    if (!DeptText.empty() && !NewPage) PrintDepartment(kContinued);
    PrintEmployeeName(kContinued);
}

TReportBuilder HeadingReportBuilder(THeadingHeader header, THeadingBody body) {
    // Set by the body while it runs; the first page's header comes first.
    auto heading = std::make_shared<std::optional<std::string>>();
    TReportBuilder builder;
    builder.Header = [heading, header = std::move(header)](report::TPageWriter& report,
                                                           const TReportHost& host) {
        header(report, host, heading->value_or(host.PageHeading()));
    };
    builder.Body = [heading, body = std::move(body)](report::TPageWriter& report, const TReportHost& host) {
        // The destructor clears the heading even when the body throws, so the next run's first
        // page starts from the host's heading again.
        struct TReset {
            std::optional<std::string>& Heading;
            ~TReset() { Heading.reset(); }
        } reset{*heading};
        body(report, host, [&heading = *heading](const std::string& text) { heading = text; });
    };
    return builder;
}

void PrintReasonName(report::TPageWriter& report, const std::string& reasonName, int32_t displayColor,
                     bool useColors) {
    const report::TColor previous = report.FontColor();
    if (useColors) report.SetFontColor(static_cast<report::TColor>(displayColor));
    report.Print(ReportText(reasonName));
    report.SetFontColor(previous);
}

void TYearColumn::Print(report::TPageWriter& report, const std::string& yearType,
                        const TEmployeeRecClass& employee) {
    report.Print(yearType);
    if (yearType != "Anniv" || annivShown_) return;
    // Set for good, so a report needs a new TYearColumn for each employee.
    annivShown_ = true;
    report.SetFont(kReportFace, 9);
    report.Print(" (" + ProgramDateText(employee.StartDate) + ")");
    report.SetFont(kReportFace, 11);
}

void PrepareReportEntries(TEmployeeRecClass& employee) {
    try {
        employee.LoadMemHolvane();
    } catch (const zeltra::EZELTRAEngineError& error) {
        throw EReportException("The following error occurred obtaining the Time Off records for Employee " +
                               std::to_string(employee.EmpID) + ": " + error.Message());
    }
}

void ShowAccrualExpired(const std::string& message) {
    ShowMessageBox("Accrual calculation error", message, mkWarning, widgets::mbOK);
}

}  // namespace holvane
