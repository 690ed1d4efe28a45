/*
 * Gives the window the screen's geometry first, then adds the maximised flag to its other states.
 */
#include "app/ui/common/maximised_window.h"

#include <QScreen>

namespace holvane {

void SetMaximised(QWidget& window) {
    if (const QScreen* screen = window.screen()) window.setGeometry(screen->availableGeometry());
    window.setWindowState(window.windowState() | Qt::WindowMaximized);
}

}  // namespace holvane
