#include "platform/widgets/file_dialog.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QStringList>
#include <algorithm>
#include <utility>

#include "platform/desktop/engine_text.h"
#include "platform/widgets/modal_dialogs.h"
#include "platform/widgets/task_dialog.h"

namespace widgets {

namespace {

// Qt reads a filter's patterns from the parentheses at its end and, with
// HideNameFilterDetails, shows and reports only the description before them.
struct NameFilters {
    QStringList Filters;
    QStringList Descriptions;
    // The extension of each filter's first pattern ("*.html;*.htm" gives
    // "html"); empty where that pattern names none ("*.*").
    QStringList Extensions;

    explicit NameFilters(const std::string& filter) {
        const QStringList parts = desktop::FromEngineText(filter).split('|');
        for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
            QString patterns = parts[i + 1];
            patterns.replace(';', ' ');
            Filters << parts[i] + " (" + patterns.simplified() + ")";
            Descriptions << parts[i].trimmed();
            Extensions << ExtensionOf(patterns.simplified().section(' ', 0, 0));
        }
    }

    // From 1; 0 for none of them.
    int32_t IndexOf(const QString& selected) const {
        const qsizetype index = std::max(Filters.indexOf(selected), Descriptions.indexOf(selected.trimmed()));
        return static_cast<int32_t>(index) + 1;
    }

private:
    static QString ExtensionOf(const QString& pattern) {
        if (!pattern.startsWith(QStringLiteral("*."))) return {};
        const QString extension = pattern.mid(2);
        const bool plain = !extension.isEmpty() && !extension.contains('*') && !extension.contains('?') &&
                           !extension.contains('[');
        return plain ? extension : QString();
    }
};

// A name typed without an extension gets that of the file type chosen when
// the dialog is accepted, so the name says what the file holds whichever
// type the user picked; the default extension only where the type names
// none. The dialog asks for the names it returns only on accepting.
class TypedFileDialog : public QFileDialog {
public:
    TypedFileDialog(QWidget* owner, const NameFilters& filters, QString defaultExtension)
        : QFileDialog(owner), filters_(filters), defaultExtension_(std::move(defaultExtension)) {}

    void accept() override {
        if (!defaultExtension_.isEmpty()) {
            const int32_t index = filters_.IndexOf(selectedNameFilter());
            const QString typed = index > 0 ? filters_.Extensions[index - 1] : QString();
            setDefaultSuffix(typed.isEmpty() ? defaultExtension_ : typed);
        }
        QFileDialog::accept();
    }

private:
    const NameFilters& filters_;
    const QString defaultExtension_;
};

// The dialog's own messages would wait in an event loop of their own, so the
// program asks its questions itself.
void ReportMissingFile(const QString& fileName, QWidget* owner) {
    TTaskDialogRequest request;
    request.Title = owner->windowTitle();
    request.Instruction = QFileInfo(fileName).fileName();
    request.Content = QStringLiteral("File not found.\nCheck the file name and try again.");
    request.Icon = TTaskDialogIcon::Warning;
    ExecuteTaskDialog(request, owner);
}

bool ConfirmReplace(const QString& fileName, QWidget* owner) {
    TTaskDialogRequest request;
    request.Title = QStringLiteral("Confirm Save As");
    request.Instruction = QFileInfo(fileName).fileName() + QStringLiteral(" already exists.");
    request.Content = QStringLiteral("Do you want to replace it?");
    request.Icon = TTaskDialogIcon::Warning;
    request.Buttons = mbYes | mbNo;
    return ExecuteTaskDialog(request, owner) == mrYes;
}

}  // namespace

TFileDialogResult ExecuteFileDialog(QWidget* owner, const TFileDialogOptions& options) {
    const NameFilters filters(options.Filter);
    TypedFileDialog dialog(owner, filters, desktop::FromEngineText(options.DefaultExt));
    // The program's own dialog behaves alike on every desktop and in tests.
    dialog.setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::HideNameFilterDetails |
                      QFileDialog::DontConfirmOverwrite);
    dialog.setAcceptMode(options.OpenDialog ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    if (!options.Title.empty()) dialog.setWindowTitle(desktop::FromEngineText(options.Title));
    if (!options.DefaultExt.empty()) dialog.setDefaultSuffix(desktop::FromEngineText(options.DefaultExt));
    const int32_t firstIndex = std::max<int32_t>(options.FilterIndex, 1);
    if (!filters.Filters.isEmpty()) {
        dialog.setNameFilters(filters.Filters);
        if (firstIndex <= filters.Filters.size()) dialog.selectNameFilter(filters.Filters[firstIndex - 1]);
    }
    if (!options.InitialDir.empty()) dialog.setDirectory(QString::fromStdString(options.InitialDir));
    if (!options.FileName.empty()) dialog.selectFile(QString::fromStdString(options.FileName));

    TFileDialogResult result{false, options.FileName, firstIndex};
    for (;;) {
        const bool accepted = ExecModal(dialog) == QDialog::Accepted && !dialog.selectedFiles().isEmpty();
        if (!filters.Filters.isEmpty()) result.FilterIndex = filters.IndexOf(dialog.selectedNameFilter());
        if (!accepted) return result;
        const QString chosen = dialog.selectedFiles().first();
        const bool exists = QFileInfo::exists(chosen);
        if (options.FileMustExist && !exists) {
            ReportMissingFile(chosen, &dialog);
            continue;
        }
        if (!options.OpenDialog && options.OverwritePrompt && exists && !ConfirmReplace(chosen, &dialog))
            continue;
        result.Chosen = true;
        result.FileName = chosen.toStdString();
        return result;
    }
}

}  // namespace widgets
