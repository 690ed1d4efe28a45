#pragma once
// Whether the computer has a printer: without one every printing function is
// disabled (NoPrinter); with one, PrinterName is the printer in use (the
// system's default, else its first).
#include "platform/report/page_writer.h"
#include "platform/report/printer_service.h"

namespace holvane {

// The orientation reports print in; the "Printer" preference keeps it
// between runs.
inline report::TOrientation PrinterOrientation = report::TOrientation::Portrait;

void DetectPrinter(const report::TPrinterService& printers);

}  // namespace holvane
