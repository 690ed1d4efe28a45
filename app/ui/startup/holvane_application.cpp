/*
 * Delivers every event inside RunGuarded, because Qt does not support exceptions that leave an
 * event handler and pass through its event loop.
 */
#include "app/ui/startup/holvane_application.h"

#include "app/ui/guarded_handlers.h"

namespace holvane {

THolvaneApplication::THolvaneApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool THolvaneApplication::notify(QObject* receiver, QEvent* event) {
    return RunGuarded(false, [&] { return QApplication::notify(receiver, event); });
}

}  // namespace holvane
