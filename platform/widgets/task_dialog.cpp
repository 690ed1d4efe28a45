/*
 * Builds a message box from a request and translates the pressed button into a modal result. One
 * table ties the requested button, the button shown and the result together; it is read once to
 * choose what to show and again to recognise what was pressed.
 */
#include "platform/widgets/task_dialog.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QShortcut>
#include <QTextDocument>
#include <array>

#include "platform/widgets/modal_dialogs.h"

namespace widgets {

namespace {

struct CommonButton {
    TMsgDlgBtn Button;
    QMessageBox::StandardButton Shown;
    TModalResult Result;
};

constexpr std::array<CommonButton, 6> kCommonButtons = {{
    {mbOK, QMessageBox::Ok, mrOk},
    {mbYes, QMessageBox::Yes, mrYes},
    {mbNo, QMessageBox::No, mrNo},
    {mbCancel, QMessageBox::Cancel, mrCancel},
    {mbRetry, QMessageBox::Retry, mrRetry},
    {mbAbort, QMessageBox::Close, mrAbort},
}};

QMessageBox::Icon IconOf(TTaskDialogIcon icon) {
    switch (icon) {
        case TTaskDialogIcon::Warning:
            return QMessageBox::Warning;
        case TTaskDialogIcon::Error:
            return QMessageBox::Critical;
        case TTaskDialogIcon::Information:
            return QMessageBox::Information;
        case TTaskDialogIcon::Question:
            return QMessageBox::Question;
        case TTaskDialogIcon::None:
            break;
    }
    return QMessageBox::NoIcon;
}

}  // namespace

TModalResult ExecuteTaskDialog(const TTaskDialogRequest& request, QWidget* owner) {
    QMessageBox box(owner);
    box.setWindowTitle(request.Title);
    // Messages quote names users typed; none of it is markup. The content is
    // read as markup whenever it looks like markup, so such a text is escaped.
    box.setTextFormat(Qt::PlainText);
    box.setText(request.Instruction);
    box.setInformativeText(Qt::mightBeRichText(request.Content) ? Qt::convertFromPlainText(request.Content)
                                                                : request.Content);
    box.setIcon(IconOf(request.Icon));
    QMessageBox::StandardButtons shown;
    // Bits without a row are skipped: mbYes | mbHelp shows Yes alone.
    for (const CommonButton& common : kCommonButtons)
        if ((request.Buttons & common.Button) != 0) shown |= common.Shown;
    box.setStandardButtons(shown == QMessageBox::NoButton ? QMessageBox::Ok : shown);
    if (request.Help) {
        // A child of the box, so the shortcut ends with this call.
        auto* help = new QShortcut(QKeySequence::HelpContents, &box);
        QObject::connect(help, &QShortcut::activated, &box, request.Help);
    }
    ExecModal(box);
    // The clicked button decides, not the code ExecModal returns.
    const QAbstractButton* pressed = box.clickedButton();
    // The null check matters because button() returns null for a button not shown: with Yes and No
    // offered and nothing pressed, the OK row would otherwise match and return mrOk.
    for (const CommonButton& common : kCommonButtons)
        if (pressed != nullptr && pressed == box.button(common.Shown)) return common.Result;
    return mrCancel;
}

}  // namespace widgets
