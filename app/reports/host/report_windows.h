#pragma once
// The program's own setup and preview windows, as the report host shows
// them in place of the report pack's.
#include <memory>

#include "app/reports/host/report_host.h"
#include "platform/report/printer_service.h"

namespace holvane {

// The setup window before printing, and the preview window (maximised,
// printing through the same setup window on the preference's printer), over
// the printers given.
TReportWindows ReportWindows(std::shared_ptr<const report::TPrinterService> printers);

}  // namespace holvane
