#pragma once
// The "Month At A Glance" printout (key "Glance"): the month the glance
// window shows, printed from its grid as a landscape calendar laid out like
// the month calendar report, a block per week with a row of dates and below
// it a row per entry of the week's busiest day. It prints what the window
// holds, in black, without reading the data again: each day's lines as the
// window keeps them (so a "|" in a name stays inside its line), company-wide
// lines as "Company" and the reason in bold.
//
// Day columns: "Even" equal, "Weekend" narrow weekend days as in the month
// calendar, "Custom" the window's column proportions over 10 inches.
#include <string>

#include "app/reports/printouts/calendar_page_layout.h"
#include "app/reports/host/printed_grids.h"
#include "app/reports/host/report_host.h"

namespace holvane {

// The day columns for the width mode; "Custom" (any other mode) shares
// 10 inches in the proportions of the grid's columns.
TDayWidths GlanceDayWidths(const std::string& widthMode, const IGlanceGrid& grid, double usableWidth,
                           double weekendWidth);

// The builder's page header and body; one builder serves run after run.
TReportBuilder GlanceReportBuilder();

}  // namespace holvane
