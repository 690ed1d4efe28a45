#pragma once
// Shows an exception that ended a user's action, the way the program reports
// every exception nobody else handled: its message in an error box with OK,
// and the crash report (platform/desktop/crash_reporter.h) with the custom
// data of the program's parts on standard error.
#include <exception>

namespace holvane {

void ReportException(const std::exception& error);

}  // namespace holvane
