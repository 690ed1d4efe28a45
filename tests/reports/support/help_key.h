#pragma once
// The help key of a window, pressed as its shortcut fires, and the page the
// program's help window then shows.
#include <QString>
#include <QWidget>

namespace holvane::reportstest {

// The page shown after the window's help key; empty when no help window
// opened. The help window is closed again.
QString PageShownByHelpKey(QWidget& window);

// The page the help window shows for the context.
QString HelpPageFor(int context);

}  // namespace holvane::reportstest
