#pragma once
// A window the user asked for again: shown, restored from its minimised
// state, and raised above the other windows with the focus.
#include <QWidget>

namespace widgets {

void BringToFront(QWidget& window);

}  // namespace widgets
