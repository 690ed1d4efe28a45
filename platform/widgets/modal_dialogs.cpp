/*
 * Runs a dialog's own event loop, or hands the dialog to the installed answerer and reads back its
 * result.
 */
#include "platform/widgets/modal_dialogs.h"

#include <utility>

namespace widgets {

namespace {

TModalAnswerer& InstalledAnswerer() {
    static TModalAnswerer answerer;
    return answerer;
}

}  // namespace

int ExecModal(QDialog& dialog) {
    const TModalAnswerer& answerer = InstalledAnswerer();
    if (!answerer) return dialog.exec();
    // An answerer that leaves the dialog untouched thus yields Rejected.
    dialog.setResult(QDialog::Rejected);
    answerer(dialog);
    return dialog.result();
}

TScopedModalAnswerer::TScopedModalAnswerer(TModalAnswerer answerer)
    : previous_(std::exchange(InstalledAnswerer(), std::move(answerer))) {}

// Nested scopes must end in reverse order.
TScopedModalAnswerer::~TScopedModalAnswerer() {
    InstalledAnswerer() = std::move(previous_);
}

}  // namespace widgets
