#pragma once
// Whether the computer has a printer: without one every printing function is
// disabled (NoPrinter); with one, PrinterName is the printer in use (the
// system's default, else its first).
#include "platform/report/printer_service.h"

namespace holvane {

void DetectPrinter(const report::TPrinterService& printers);

}  // namespace holvane
