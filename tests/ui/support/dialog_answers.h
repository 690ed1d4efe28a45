#pragma once
// Answers every dialog a window shows: message boxes with OK, any other
// dialog as the test says; keeps what was shown.
#include <QDialog>
#include <QMessageBox>
#include <functional>
#include <string>
#include <vector>

#include "platform/widgets/modal_dialogs.h"

namespace uitest {

class DialogAnswers {
public:
    explicit DialogAnswers(std::function<void(QDialog&)> other = [](QDialog& dialog) { dialog.accept(); })
        : answerer_([this, other](QDialog& dialog) {
              if (auto* box = qobject_cast<QMessageBox*>(&dialog)) {
                  Messages.push_back(box->text().toStdString() + " / " +
                                     box->informativeText().toStdString());
                  box->accept();
                  return;
              }
              Dialogs.push_back(dialog.metaObject()->className());
              other(dialog);
          }) {}

    // "instruction / text" of each message box.
    std::vector<std::string> Messages;
    // The class names of the other dialogs.
    std::vector<std::string> Dialogs;

private:
    widgets::TScopedModalAnswerer answerer_;
};

}  // namespace uitest
