/*
 * Brings a window back in front, clearing only its minimised flag so a maximised one stays
 * maximised.
 */
#include "platform/widgets/bring_to_front.h"

namespace widgets {

void BringToFront(QWidget& window) {
    window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    window.show();
    window.raise();
    window.activateWindow();
}

}  // namespace widgets
