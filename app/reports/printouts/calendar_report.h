#pragma once
// The "Time Off Calendar" report (key "Calendar"): the period as a landscape
// calendar of seven day columns from Sunday to Saturday, a block per week
// with a row of dates and below it a row per entry of the week's busiest day.
// Each day lists the time off of the chosen employees, or of the employees of
// the chosen departments, and the company-wide entries ("Company" and the
// reason); department names may separate the departments inside a day.
// Optionally each month starts on a new page under its own heading, in which
// case no month is shaded; otherwise the columns of consecutive months
// alternate between plain and shaded.
//
// Texts are cut to their column, never wrapped, so a week's block is exactly
// its date row and its busiest day's lines high.
#include <memory>
#include <string>

#include "app/reports/printouts/calendar_page_layout.h"
#include "app/reports/host/report_host.h"
#include "platform/report/page_writer.h"
#include "platform/rtl/date_time.h"

namespace holvane {

// The date of a date row's cell: " d", and on a month's first day, when no
// month has its own page, the short month name before the day when the date
// format puts the month first (" Feb 1"), else after it (" 1 Feb").
std::string CalendarDayText(rtl::TDateTime date, bool monthLabel, const std::string& dateFormat);

// The builder's page header and body; one builder serves run after run.
TReportBuilder CalendarReportBuilder();

}  // namespace holvane
