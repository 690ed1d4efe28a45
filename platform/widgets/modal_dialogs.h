#pragma once
// Every modal dialog of the program runs through ExecModal. Tests install an
// answerer, which looks at the dialog as it was built and closes it the way a
// user would (pressing a button, choosing a file), so no test ever waits in a
// dialog's event loop.
#include <QDialog>
#include <functional>

namespace widgets {

// Receives the dialog in place of the user; leaving it open counts as closing
// it without a choice.
using TModalAnswerer = std::function<void(QDialog&)>;

// The dialog's result code: QDialog::exec, or the answerer's doing while one is installed.
int ExecModal(QDialog& dialog);

// Installs an answerer for its lifetime and restores the previous one.
class TScopedModalAnswerer {
public:
    explicit TScopedModalAnswerer(TModalAnswerer answerer);
    ~TScopedModalAnswerer();
    TScopedModalAnswerer(const TScopedModalAnswerer&) = delete;
    TScopedModalAnswerer& operator=(const TScopedModalAnswerer&) = delete;

private:
    TModalAnswerer previous_;
};

}  // namespace widgets
