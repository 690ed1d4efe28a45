#include "platform/widgets/folder_dialog.h"

#include <QFileDialog>

#include "platform/widgets/modal_dialogs.h"

namespace widgets {

std::optional<std::string> ExecuteFolderDialog(QWidget* owner, const std::string& initialFolder) {
    QFileDialog dialog(owner);
    // The program's own dialog behaves alike on every desktop and in tests;
    // a read-only model offers no new folder.
    dialog.setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::ShowDirsOnly | QFileDialog::ReadOnly);
    dialog.setFileMode(QFileDialog::Directory);
    if (!initialFolder.empty()) dialog.setDirectory(QString::fromStdString(initialFolder));
    if (ExecModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().first().toStdString();
}

}  // namespace widgets
