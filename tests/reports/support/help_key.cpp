/*
 * Fires a window's help shortcuts and reads the page off the help window then visible, or asks a
 * temporary help window for a context's page, so that a test can compare the two.
 */
#include "reports/support/help_key.h"

#include <QApplication>
#include <QKeySequence>
#include <QShortcut>

#include "app/ui/help/help_viewer.h"

namespace holvane::reportstest {

QString PageShownByHelpKey(QWidget& window) {
    for (QShortcut* shortcut : window.findChildren<QShortcut*>())
        if (shortcut->key() == QKeySequence(QKeySequence::HelpContents)) emit shortcut->activated();
    QString page;
    // With several help windows visible, the last one in the list gives the page.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* help = dynamic_cast<THelpWindow*>(widget); help != nullptr && help->isVisible()) {
            page = help->Page();
            help->close();
        }
    return page;
}

QString HelpPageFor(int context) {
    THelpWindow probe;
    probe.ShowContext(context);
    return probe.Page();
}

}  // namespace holvane::reportstest
