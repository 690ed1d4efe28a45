/*
 * Carries out the requests of the records and data modules with the program's own windows, so that
 * those modules need no window classes. Methods that wait for the user put the normal cursor back
 * first.
 */
#include "app/ui/startup/records_ui.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>

#include "app/ui/common/hourglass.h"
#include "app/ui/common/message_box.h"
#include "app/ui/dialogs/new_db_dlg.h"
#include "app/ui/startup/splash.h"
#include "platform/widgets/modal_dialogs.h"

namespace holvane {

bool TRecordsUi::Show(const TNotice& notice) {
    // A request can come in the middle of work under the hourglass, which would otherwise stay
    // over the message box.
    RestoreDefaultCursor();
    const bool question = notice.Buttons == TNoticeButtons::YesNo;
    // The kind is converted by its number, so the notice's kinds and TMessageKind must keep
    // matching values.
    const widgets::TModalResult result =
        ShowMessageBox(notice.Instruction, notice.Text, static_cast<TMessageKind>(notice.Kind),
                       question ? widgets::mbYes | widgets::mbNo : widgets::mbOK);
    // For a question only Yes gives true; No or any other result counts as a refusal.
    return result == (question ? widgets::mrYes : widgets::mrOk);
}

void TRecordsUi::SetBusyCursor(bool busy) {
    // Qt keeps override cursors on a stack, so each call with true needs its own call with false.
    if (busy)
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    else
        QGuiApplication::restoreOverrideCursor();
}

// Queued, so that a request made before the event loop runs ends it as soon
// as it starts.
void TRecordsUi::RequestTerminate() {
    QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
}

std::optional<std::string> TRecordsUi::AskDataFolder(const TDataFolderQuestion& question) {
    RestoreDefaultCursor();
    TfrmNewDBDlg dialog(question.MissingTables);
    dialog.SetPath(question.Folder);
    // Leaving the dialog in any way but accepting it gives no folder, which differs from an
    // accepted empty path.
    if (widgets::ExecModal(dialog) != QDialog::Accepted) return std::nullopt;
    return dialog.Path();
}

void TRecordsUi::RepaintSplash() {
    // The qualified name picks the free function; without it the method would call itself without
    // end.
    holvane::RepaintSplash();
}

void TRecordsUi::ReleaseSplash() {
    holvane::ReleaseSplash();
}

}  // namespace holvane
