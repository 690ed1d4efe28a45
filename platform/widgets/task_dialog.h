#pragma once
// A message in the form of the task dialog: a title, a main instruction in
// large type, the content below it, an icon and a row of common buttons.
#include <QString>
#include <QWidget>
#include <functional>

#include "platform/widgets/message_buttons.h"

namespace widgets {

enum class TTaskDialogIcon { None, Warning, Error, Information, Question };

struct TTaskDialogRequest {
    QString Title;
    QString Instruction;
    QString Content;
    TTaskDialogIcon Icon = TTaskDialogIcon::None;
    // Offered: OK, Yes, No, Cancel, Retry, and Abort as a button named
    // "Close"; the others have no common button. With none of these, OK.
    TMsgDlgButtons Buttons = mbOK;
    // Run by F1 while the dialog is open (its help topic); none: F1 does nothing.
    std::function<void()> Help;
};

// The result of the button pressed; mrCancel when the dialog was closed
// without one.
TModalResult ExecuteTaskDialog(const TTaskDialogRequest& request, QWidget* owner = nullptr);

}  // namespace widgets
