/*
 * Drives the file dialog with scripted user actions and checks the result it returns. Run executes
 * the dialog while a scoped answerer passes each modal dialog that comes up to the next step of
 * the script. Choose and Look build steps for the file dialog itself, and Answer builds them for
 * the message boxes it raises. The steps run while ExecuteFileDialog is still waiting, so their
 * order must match the order in which the dialogs appear, and the last one has to let the file
 * dialog close.
 */
#include "platform/widgets/file_dialog.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QFileDialog>
#include <QMessageBox>
#include <QMetaObject>
#include <functional>
#include <vector>

#include "platform/widgets/modal_dialogs.h"
#include "support/temp_folder.h"

namespace {

// What the user does with each dialog in turn: the file dialog or the
// question whether to replace a file.
using Step = std::function<void(QDialog&)>;

class FileDialog : public ::testing::Test {
protected:
    widgets::TFileDialogResult Run(const widgets::TFileDialogOptions& options, std::vector<Step> steps) {
        std::size_t next = 0;
        widgets::TScopedModalAnswerer answerer([&](QDialog& dialog) {
            // A failed assertion returns from this lambda only, before steps is read past its end.
            ASSERT_LT(next, steps.size()) << "an unexpected dialog";
            steps[next++](dialog);
        });
        widgets::TFileDialogResult result = widgets::ExecuteFileDialog(nullptr, options);
        // The opposite check to the one in the answerer: a script with steps left over means an
        // expected dialog never came up.
        EXPECT_EQ(next, steps.size()) << "dialogs not shown";
        return result;
    }

    static Step Choose(const std::string& fileName, const QString& filter = {}) {
        // Captured by value, because the step runs after Choose has returned and its arguments are
        // gone.
        return [=](QDialog& dialog) {
            auto& files = dynamic_cast<QFileDialog&>(dialog);
            if (!filter.isEmpty()) files.selectNameFilter(filter);
            files.selectFile(QString::fromStdString(fileName));
            // QFileDialog declares accept as protected, so it is invoked by name through the
            // meta-object.
            QMetaObject::invokeMethod(&files, "accept");
        };
    }
    static Step Look(std::function<void(QFileDialog&)> look) {
        return [=](QDialog& dialog) { look(dynamic_cast<QFileDialog&>(dialog)); };
    }
    static Step Answer(QMessageBox::StandardButton button) {
        // The box must really offer this button, since button() returns null for one it does not
        // have.
        return [=](QDialog& dialog) { dynamic_cast<QMessageBox&>(dialog).button(button)->click(); };
    }

    static widgets::TFileDialogOptions ReportExport() {
        widgets::TFileDialogOptions options;
        options.OpenDialog = false;
        options.Title = "Save Report As";
        options.DefaultExt = "pdf";
        // Pairs of a caption and its patterns, separated by bars; a semicolon joins several
        // patterns of one type. FilterIndex counts the pairs from 1, so 3 is the HTML type.
        options.Filter =
            "Adobe Acrobat (*.pdf)|*.pdf|Rich Text Format (*.rtf)|*.rtf|HTML Files (One per "
            "page)|*.html;*.htm|"
            "Plain Text (*.txt)|*.txt";
        options.FilterIndex = 1;
        options.OverwritePrompt = true;
        return options;
    }

    ostest::TempFolder folder_;
};

TEST_F(FileDialog, OffersTheTitleFiltersAndFolderAsked) {
    widgets::TFileDialogOptions options = ReportExport();
    options.InitialDir = folder_.Path();
    options.FilterIndex = 3;
    Run(options, {Look([&](QFileDialog& dialog) {
            EXPECT_EQ(dialog.windowTitle(), "Save Report As");
            EXPECT_EQ(dialog.acceptMode(), QFileDialog::AcceptSave);
            EXPECT_EQ(
                dialog.nameFilters(),
                QStringList({"Adobe Acrobat (*.pdf) (*.pdf)", "Rich Text Format (*.rtf) (*.rtf)",
                             "HTML Files (One per page) (*.html *.htm)", "Plain Text (*.txt) (*.txt)"}));
            // The list of filters carries the patterns in parentheses, while the selected one
            // reads without them.
            EXPECT_EQ(dialog.selectedNameFilter(), "HTML Files (One per page)");
            EXPECT_EQ(dialog.directory().absolutePath().toStdString(), folder_.Path());
            // Nothing is chosen here; rejecting just lets the modal call return.
            dialog.reject();
        })});
}

// A name typed without an extension gets that of the type chosen, so a
// report saved as Rich Text is no "March.pdf"; the default extension serves
// a type that names none, and an extension typed stays.
TEST_F(FileDialog, ReturnsTheChosenFileWithTheExtensionOfItsTypeAndTheFilter) {
    widgets::TFileDialogOptions options = ReportExport();
    options.Filter += "|All Files|*.*";
    options.FilterIndex = 0;  // raised to the first
    struct Case {
        const char* Typed;
        QString Filter;
        const char* Chosen;
        int32_t Index;
    };
    // The HTML type has two patterns and the first gives the extension. "*.*" gives none, so
    // "March" falls back to DefaultExt and becomes "March.pdf" with index 5, the entry appended
    // above. "March.rtf" under Plain Text keeps its extension yet reports 4, because the index
    // follows the selected filter and not the file name.
    const Case cases[] = {
        {"March", "Plain Text (*.txt) (*.txt)", "March.txt", 4},
        {"March", "Rich Text Format (*.rtf) (*.rtf)", "March.rtf", 2},
        {"March", "HTML Files (One per page) (*.html *.htm)", "March.html", 3},
        {"March", "Adobe Acrobat (*.pdf) (*.pdf)", "March.pdf", 1},
        {"March", "All Files (*.*)", "March.pdf", 5},
        {"March.rtf", "Plain Text (*.txt) (*.txt)", "March.rtf", 4},
    };
    for (const Case& c : cases) {
        const widgets::TFileDialogResult result = Run(options, {Choose(folder_ / c.Typed, c.Filter)});
        EXPECT_TRUE(result.Chosen) << c.Chosen;
        EXPECT_EQ(result.FileName, folder_ / c.Chosen);
        EXPECT_EQ(result.FilterIndex, c.Index) << c.Chosen;
    }
}

TEST_F(FileDialog, CancelKeepsTheOfferedNameAndReportsTheFilter) {
    widgets::TFileDialogOptions options = ReportExport();
    options.FileName = folder_ / "Balances.pdf";
    const widgets::TFileDialogResult result =
        Run(options, {Look([](QFileDialog& dialog) {
                // The filter changes from the first to the second before the dialog is cancelled,
                // so the index of 2 shows that it is reported even when no file was chosen.
                dialog.selectNameFilter("Rich Text Format (*.rtf) (*.rtf)");
                dialog.reject();
            })});
    EXPECT_FALSE(result.Chosen);
    EXPECT_EQ(result.FileName, folder_ / "Balances.pdf");
    EXPECT_EQ(result.FilterIndex, 2);
}

TEST_F(FileDialog, ReplacingAFileIsConfirmedAndNoReturnsToTheDialog) {
    ostest::WriteText(folder_ / "old.pdf", "report");
    // No leaves the file dialog running and it reaches the answerer again, so the script needs a
    // second Choose before Yes can end it.
    const widgets::TFileDialogResult result =
        Run(ReportExport(), {Choose(folder_ / "old.pdf"), Answer(QMessageBox::No),
                             Choose(folder_ / "old.pdf"), Answer(QMessageBox::Yes)});
    EXPECT_TRUE(result.Chosen);
    EXPECT_EQ(result.FileName, folder_ / "old.pdf");
}

TEST_F(FileDialog, AnOpenDialogCanInsistOnAnExistingFile) {
    ostest::WriteText(folder_ / "present.txt", "");
    widgets::TFileDialogOptions options;
    options.FileMustExist = true;
    options.InitialDir = folder_.Path();
    // A missing file is reported, and the user is back in the dialog.
    EXPECT_FALSE(Run(options, {Choose(folder_ / "missing.txt"), Answer(QMessageBox::Ok),
                               Look([](QFileDialog& dialog) { dialog.reject(); })})
                     .Chosen);
    // An existing file raises no message box, so a single step completes the run.
    const widgets::TFileDialogResult result = Run(options, {Choose(folder_ / "present.txt")});
    EXPECT_TRUE(result.Chosen);
    EXPECT_EQ(result.FileName, folder_ / "present.txt");
}

}  // namespace
