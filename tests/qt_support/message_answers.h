#pragma once
// Answers the message boxes a test makes the program show, in place of the
// user, and keeps what each box showed.
#include <QMessageBox>
#include <QString>
#include <vector>

#include "platform/widgets/modal_dialogs.h"

namespace qttest {

struct ShownMessage {
    QString Title;
    QString Text;
    QString InformativeText;  // as the reader sees it, markup removed
    QMessageBox::Icon Icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons Buttons;
};

class MessageAnswers {
public:
    // Presses the button on every box; NoButton closes the box without one.
    explicit MessageAnswers(QMessageBox::StandardButton press);

    std::vector<ShownMessage> shown;

private:
    QMessageBox::StandardButton press_;
    widgets::TScopedModalAnswerer answerer_;
};

}  // namespace qttest
