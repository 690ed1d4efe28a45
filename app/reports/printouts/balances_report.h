#pragma once
// The "Time Off Reason Balances" report (key "Balances"): for each chosen
// employee, or each employee of the chosen departments, the state of every
// time-off reason at an as-of date: the hours carried over into the benefit
// year, earned in it, used in it and the remaining balance, with the kind of
// benefit year. A department's employees are those the preference
// PrefEmpDisplay lists. The report has no footer and prints no totals.
#include <cstdint>
#include <string>

#include "app/reports/printouts/employee_report_parts.h"
#include "app/reports/host/report_host.h"

namespace holvane {

struct TBalancesOptions {
    rtl::TDateTime AsOfDate = 0;
    // A page for each employee or department, its name under the title.
    bool NewPage = false;
    bool ByEmployee = true;
    // Reasons without any value print too, with "---".
    bool IncludeAll = false;
    bool UseColors = false;
    // One reason only; 0 for all.
    int32_t ReasonID = 0;
};

// The report's own header under the common page header.
void PrintBalancesPageHeader(report::TPageWriter& report, const TBalancesOptions& options,
                             const std::string& heading);
void PrintBalancesReport(report::TPageWriter& report, const TSelectedIDs& selection,
                         const TBalancesOptions& options, const TPageHeadingSetter& setPageHeading);

TBalancesOptions BalancesOptions(const TReportFields& fields);
// The builder of key "Balances" for the report host.
TReportBuilder BalancesReportBuilder();

}  // namespace holvane
