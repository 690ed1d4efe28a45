#pragma once
// The "Time Off Taken" report (key "Holvane"): the time off the chosen
// employees, or the employees of the chosen departments, took in a period.
// The detail layout prints each entry with its comments and a block of
// totals per reason for each employee; the summary layout only the totals.
// With balances each total also shows the reason's balance at the start and
// at the end of the period, and every page ends with a footnote. Department
// runs end each department with its totals per reason.
//
// Pages break only where the body asks the writer how many lines are left;
// a break inside an employee repeats his headings with " - Continued".
#include <cstdint>
#include <string>

#include "app/reports/printouts/employee_report_parts.h"
#include "app/reports/host/report_host.h"
#include "platform/report/page_writer.h"
#include "platform/rtl/date_time.h"

namespace holvane {

inline constexpr const char* kTakenFootnote =
    "* Closing Balance may not reflect Opening Balance minus Time Taken.";

struct TTakenOptions {
    rtl::TDateTime StartDate = 0;
    rtl::TDateTime EndDate = 0;
    // A page for each employee or department, its name under the title.
    bool NewPage = false;
    bool ByEmployee = true;
    // One line per entry, else the totals only.
    bool Detail = true;
    bool IncludeBalances = false;
    bool UseColors = false;
    // One reason only; 0 for all.
    int32_t ReasonID = 0;
};

// The report's own header under the common page header.
void PrintTakenPageHeader(report::TPageWriter& report, const TTakenOptions& options,
                          const std::string& heading);

// The body. SetPageHeading moves the heading on as each employee or
// department starts its own page.
void PrintTakenReport(report::TPageWriter& report, const TSelectedIDs& selection,
                      const TTakenOptions& options, const TPageHeadingSetter& setPageHeading);

// The options of the host's fields.
TTakenOptions TakenOptions(const TReportFields& fields);
// The builder of key "Holvane" for the report host.
TReportBuilder TakenReportBuilder();

}  // namespace holvane
