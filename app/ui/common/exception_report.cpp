/*
 * Writes the crash report to standard error first, so it is out before the box waits for the user.
 */
#include "app/ui/common/exception_report.h"

#include <cstdio>

#include "app/ui/common/message_box.h"
#include "platform/desktop/crash_reporter.h"

namespace holvane {

void ReportException(const std::exception& error) {
    std::fputs(desktop::CrashReport(error.what()).c_str(), stderr);
    ShowMessageBox(error.what(), "", mkError, widgets::mbOK);
}

}  // namespace holvane
