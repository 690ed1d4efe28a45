/*
 * Turns the caller's texts, kind, buttons and help topic into one task dialog request, runs it and
 * hands back the dialog's result.
 */
#include "app/ui/common/message_box.h"

#include <QGuiApplication>

#include "app/ui/help/help_viewer.h"
#include "platform/desktop/engine_text.h"
#include "platform/widgets/task_dialog.h"

namespace holvane {

namespace {

widgets::TTaskDialogIcon IconOf(TMessageKind kind) {
    switch (kind) {
        case mkWarning:
            return widgets::TTaskDialogIcon::Warning;
        case mkError:
            return widgets::TTaskDialogIcon::Error;
        case mkInformation:
            return widgets::TTaskDialogIcon::Information;
        case mkConfirmation:
            return widgets::TTaskDialogIcon::Question;
        case mkPlain:
            break;
    }
    // Reached by mkPlain and by a value outside the enumeration, so the function returns an icon
    // kind on every path.
    return widgets::TTaskDialogIcon::None;
}

}  // namespace

widgets::TModalResult ShowMessageBox(std::string_view instruction, std::string_view text, TMessageKind kind,
                                     widgets::TMsgDlgButtons buttons, int helpContext) {
    widgets::TTaskDialogRequest request;
    request.Title = QGuiApplication::applicationDisplayName();
    request.Instruction = desktop::DisplayText(instruction);
    request.Content = desktop::DisplayText(text);
    request.Icon = IconOf(kind);
    request.Buttons = buttons;
    // Help stays unset for a context of 0 or below. The lambda holds its own copy of the number,
    // since it is called from the dialog.
    if (helpContext > 0) request.Help = [helpContext] { ShowHelpContext(helpContext); };
    return widgets::ExecuteTaskDialog(request);
}

}  // namespace holvane
