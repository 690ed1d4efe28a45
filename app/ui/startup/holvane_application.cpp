#include "app/ui/startup/holvane_application.h"

#include <exception>
#include <stdexcept>

#include "app/ui/common/exception_report.h"

namespace holvane {

THolvaneApplication::THolvaneApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool THolvaneApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        ReportException(error);
    } catch (...) {
        ReportException(std::runtime_error("An unknown error occurred."));
    }
    return false;
}

}  // namespace holvane
