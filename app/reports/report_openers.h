#pragma once
// The windows of the reports that the main window opens -- month at a
// glance, the time-off lists and the report choice dialogs -- with the
// builders of their reports, over the printers given. The program adds them
// to the main window's openers with its run's preferences.
#include <memory>

#include "app/ui/main_window/main_window.h"
#include "platform/report/printer_service.h"

namespace holvane {

class IUserPreferences;

void AddReportOpeners(TMainWindowOpeners& openers, IUserPreferences& preferences,
                      std::shared_ptr<const report::TPrinterService> printers);

}  // namespace holvane
