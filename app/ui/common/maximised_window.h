#pragma once
// Windows that open maximised. Maximising is the window manager's work, and
// where none runs (a virtual display, a bare X server) the window would keep
// its designed size, often the least it allows. So the window also gets the
// screen's available area as its own size and place: a window manager that
// maximises it covers that area anyway, and without one the window fills it.
#include <QWidget>

namespace holvane {

// Before the window is shown.
void SetMaximised(QWidget& window);

}  // namespace holvane
