/*
 * Writes lines straight to standard output and turns a modal dialog into one such line before
 * accepting it.
 */
#include "ui/support/person_output.h"

#include <unistd.h>

#include <QMessageBox>
#include <cstdlib>

namespace uitest {

void Say(const std::string& line) {
    const std::string text = line + "\n";
    // A short write counts as a failure too, and _Exit leaves without running exit handlers.
    if (write(STDOUT_FILENO, text.data(), text.size()) != static_cast<ssize_t>(text.size())) std::_Exit(4);
}

void ReportAndAccept(QDialog& dialog) {
    if (auto* box = qobject_cast<QMessageBox*>(&dialog))
        Say("message " + box->text().toStdString());
    else
        Say(std::string("dialog ") + dialog.metaObject()->className());
    dialog.accept();
}

}  // namespace uitest
