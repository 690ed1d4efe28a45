#pragma once
// The time-off list printout (key "HolvaneList"): the rows of the time-off
// list window, in the window's order, as date, reason and hours under the
// common page header, whose title is the host's heading (the employee's
// name or "Global Time Off", and the year). A global entry's reason ends in
// " - Global". Reasons print in their colours only on a printer that prints
// in colour; everything else, and every reason on other printers, in black.
#include "app/reports/host/report_host.h"

namespace holvane {

TReportBuilder HolvaneListReportBuilder();

}  // namespace holvane
