/*
 * Asks the printer service anew on each call and overwrites the program's printer globals with the
 * answer.
 */
#include "app/ui/preferences/printer_state.h"

#include "app/ui/application_globals.h"

namespace holvane {

void DetectPrinter(const report::TPrinterService& printers) {
    const std::vector<std::string> names = printers.PrinterNames();
    NoPrinter = names.empty();
    const std::string preferred = printers.DefaultPrinterName();
    // The default name is taken even if the list lacks it; only an empty one falls back to the
    // first listed.
    PrinterName = NoPrinter ? std::string() : (preferred.empty() ? names.front() : preferred);
}

}  // namespace holvane
