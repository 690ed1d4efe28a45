/*
 * Pushes and pops cursors on Qt's stack of override cursors, so nested hourglasses unwind one at a
 * time.
 */
#include "app/ui/common/hourglass.h"

#include <QCursor>
#include <QGuiApplication>

namespace holvane {

TScopedHourglass::TScopedHourglass() {
    QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

TScopedHourglass::~TScopedHourglass() {
    QGuiApplication::restoreOverrideCursor();
}

// One restore removes only the top cursor, hence the loop.
void RestoreDefaultCursor() {
    while (QGuiApplication::overrideCursor() != nullptr) QGuiApplication::restoreOverrideCursor();
}

}  // namespace holvane
