/*
 * Shows the what() text of an exception in an error box with an OK button.
 */
#include "app/ui/exception_report.h"

#include "app/ui/message_box.h"

namespace holvane {

void ReportException(const std::exception& error) {
    ShowMessageBox(error.what(), "", mkError, widgets::mbOK);
}

}  // namespace holvane
