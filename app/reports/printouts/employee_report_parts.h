#pragma once
// What the Time Off Taken and the Balances reports share: an error that ends
// a run with its message, the headings of employee and department runs, the
// reason names in their colours, and the year column. Texts read from the
// records are engine text (Windows-1252); the writer prints UTF-8, so every
// record text passes through ReportText on its way to the page.
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>

#include "app/reports/host/report_host.h"
#include "app/reports/host/report_page_header.h"

#include "platform/report/page_writer.h"
#include "platform/rtl/exceptions.h"

namespace holvane {

class TEmployeeRecClass;

// Ends a report run; the host's caller shows the message.
class EReportException : public rtl::Exception {
public:
    using rtl::Exception::Exception;
};

// Engine text as the writer prints it.
std::string ReportText(const std::string& engineText);

// A tab stop with the margin and no lines or shade, as both reports set them.
struct TReportTab {
    double Position = 0;
    double Width = 0;
    report::TJustify Justify = report::TJustify::Left;
};
// Adds the stops in order after those already set.
void SetReportTabs(report::TPageWriter& report, std::initializer_list<TReportTab> tabs);

// The body of a page header below its lines: down to 10.5 inches, from the
// top, in 11 point with no stops yet.
void StartHeaderColumns(report::TPageWriter& report);
// A 14 point spacer line, then 11 point again.
void PrintSpacerLine(report::TPageWriter& report);

// The report's own lines of a page header, under the common header's
// title. The writer's positions are the tops of lines and the title fills
// the line from 0.9, so a line stands at its given top or, where the line
// above reaches lower, right below it; the section spans the page between
// its margins again, whatever the body left it at on the page before.
class TPageHeaderLines {
public:
    explicit TPageHeaderLines(report::TPageWriter& report);
    // Centred, in the current font.
    void Print(const std::string& text, double top);
    // The body's section starts at top, or below the last line.
    void StartBody(double top);

private:
    report::TPageWriter& report_;
};

// The headings of the employee being printed. DeptText is empty outside
// department runs; both names are engine text.
struct TRunHeadings {
    report::TPageWriter& Report;
    bool NewPage = false;
    std::string DeptText;
    std::string EmployeeName;

    // Bold "Last, First" at the first stop, then a new line.
    void PrintEmployeeName(const std::string& suffix = {}) const;
    // In 12 point bold and underlined, followed by a 14 point spacer line.
    void PrintDepartment(const std::string& suffix = {}) const;
    // After a page break inside an employee: the department heading (in a
    // department run without a page per department) and the name, each with
    // " - Continued".
    void PrintContinued() const;
};

// A report whose body starts a page for each employee or department moves
// the heading under the title on from the host's, which names the first.
using TPageHeadingSetter = std::function<void(const std::string&)>;
using THeadingHeader =
    std::function<void(report::TPageWriter&, const TReportHost&, const std::string& heading)>;
using THeadingBody = std::function<void(report::TPageWriter&, const TReportHost&, const TPageHeadingSetter&)>;
TReportBuilder HeadingReportBuilder(THeadingHeader header, THeadingBody body);

// Such a report whose page header and body both read options the host's
// fields give.
template <typename Options>
TReportBuilder OptionsReportBuilder(Options (*optionsOf)(const TReportFields&),
                                    void (*header)(report::TPageWriter&, const Options&,
                                                   const std::string& heading),
                                    void (*body)(report::TPageWriter&, const TSelectedIDs&, const Options&,
                                                 const TPageHeadingSetter&)) {
    return HeadingReportBuilder(
        [optionsOf, header](report::TPageWriter& report, const TReportHost& host,
                            const std::string& heading) { header(report, optionsOf(host.Fields), heading); },
        [optionsOf, body](report::TPageWriter& report, const TReportHost& host,
                          const TPageHeadingSetter& setPageHeading) {
            body(report, host.SelectedIDs(), optionsOf(host.Fields), setPageHeading);
        });
}

// The reason's name in its colour when colours are on; the colour in use
// before is put back.
void PrintReasonName(report::TPageWriter& report, const std::string& reasonName, int32_t displayColor,
                     bool useColors);

// The year column's text: "Cal", "Anniv" or "User". The first "Anniv" row of
// an employee also shows his start date, in 9 point, in parentheses.
class TYearColumn {
public:
    void Print(report::TPageWriter& report, const std::string& yearType, const TEmployeeRecClass& employee);

private:
    bool annivShown_ = false;
};

// Copies the employee's entries into the work table his balances are
// computed from; an engine error ends the run with a message naming him.
void PrepareReportEntries(TEmployeeRecClass& employee);

// Tells the user that an accrual could not be computed; the report goes on.
void ShowAccrualExpired(const std::string& message);

}  // namespace holvane
