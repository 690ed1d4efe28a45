// The data-folder dialog on its own and as the records reach it: its
// components, the checks of OK, the folder browser, and a start of the main
// data module that asks it for the folder.
#include "app/ui/dialogs/new_db_dlg.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <filesystem>

#include "app/records/data/data_folder.h"
#include "app/ui/application_globals.h"
#include "app/ui/startup/records_ui.h"
#include "engine/components/engine_component.h"
#include "platform/desktop/program_settings.h"
#include "platform/widgets/speed_button.h"
#include "qt_support/screenshots.h"
#include "records/support/data_module_fixture.h"
#include "records/support/shared_data.h"
#include "support/temp_folder.h"
#include "ui/support/dialog_answers.h"

namespace {

using holvane::TfrmNewDBDlg;
using uitest::DialogAnswers;

// The names carry no extension. The messages checked below list missing tables in this order, so
// reordering the vector changes the expected texts.
const std::vector<std::string> kTables = {"Dept", "Reason", "Users"};

// The dialog keeps the callable and asks it again at each press of OK, so the table names are
// captured by copy and do not depend on the argument's lifetime.
TfrmNewDBDlg::TMissingTables MissingOf(const std::vector<std::string>& tables) {
    return [tables](const std::string& folder) { return holvane::MissingDataFiles(folder, tables); };
}

template <typename T>
T& Child(QWidget& dialog, const char* name) {
    // The search goes through nested children too and matches class as well as name: a control
    // that keeps its name but changes its class is not found.
    T* child = dialog.findChild<T*>(name);
    EXPECT_NE(child, nullptr) << name;
    return *child;
}

// Types the folder and presses OK, as a user would.
void TypeAndPressOk(QDialog& dialog, const std::string& folder) {
    // setText replaces whatever SetPath or an earlier attempt left in the edit, so a test can call
    // this several times on one dialog.
    Child<QLineEdit>(dialog, "txtNewPath").setText(QString::fromStdString(folder));
    // click() runs the connected handler before it returns, so a message raised by the press is
    // already in the test's DialogAnswers on the next line.
    Child<QPushButton>(dialog, "cmdOK").click();
}

TEST(DataFolderDialog, ShowsWhereToLookAndHidesTheChoiceToMakeNewFiles) {
    ostest::TempFolder shots;
    TfrmNewDBDlg dialog(MissingOf(kTables));
    dialog.SetPath("/srv/holvane/Data");
    // A child widget of a window that is not shown reports isVisible() as false, so without this
    // the checks for visible controls would fail and those for hidden ones would prove nothing.
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), "Locate Holvane 2 Data Files");
    EXPECT_EQ(Child<QLabel>(dialog, "lblMessage").text(),
              "Holvane was unable to locate data files in the selected folder.");
    EXPECT_TRUE(Child<QLabel>(dialog, "lblLocation").isVisible());
    EXPECT_EQ(Child<QLabel>(dialog, "lblLocation").text(), "Where are the data files located?");
    EXPECT_EQ(Child<QLineEdit>(dialog, "txtNewPath").text(), "/srv/holvane/Data");
    EXPECT_TRUE(Child<widgets::TSpeedButton>(dialog, "spdBrowse").isVisible());
    EXPECT_FALSE(Child<QRadioButton>(dialog, "btnCreate").isVisible());
    EXPECT_FALSE(Child<QRadioButton>(dialog, "btnFind").isVisible());
    // The two radio buttons are hidden, but "find" is still the chosen one, so the dialog stands
    // on looking for existing files.
    EXPECT_TRUE(Child<QRadioButton>(dialog, "btnFind").isChecked());
    EXPECT_TRUE(Child<QPushButton>(dialog, "cmdOK").isDefault());
    EXPECT_FALSE(dialog.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(qttest::SaveScreenshot(dialog, shots.Path(), "new_db_dlg.png"));
}

TEST(DataFolderDialog, OkIsTakenOnlyForAFolderWithEveryDataFile) {
    ostest::TempFolder partial;
    ostest::TempFolder full;
    // The spellings differ in case from kTables on purpose: "Dept.DAT" and "REASON.dat" must count
    // as Dept and Reason. Empty files are enough, because the check is about presence and not
    // content.
    for (const char* file : {"Dept.DAT", "REASON.dat"}) {
        ostest::WriteText(partial / file, "");
        ostest::WriteText(full / file, "");
    }
    ostest::WriteText(full / "users.Dat", "");

    DialogAnswers answers;
    TfrmNewDBDlg dialog(MissingOf(kTables));
    // The dialog is never run modally here, so its result is the sign of whether OK was taken.
    // Starting from Rejected makes the later change to Accepted meaningful.
    dialog.setResult(QDialog::Rejected);
    TypeAndPressOk(dialog, "");
    TypeAndPressOk(dialog, partial.Path());
    // With no file at all, the message has to name all three tables, where the partial folder
    // leaves just Users.
    ostest::TempFolder empty;
    TypeAndPressOk(dialog, empty.Path());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    // Each entry reads "title / text". Three refused presses give exactly three messages in the
    // order of the presses, and an empty path gets its own message instead of a list of files.
    EXPECT_EQ(answers.Messages,
              (std::vector<std::string>{
                  "Selection required / Please select a folder for the Holvane data files.",
                  "Data files not found / The following data files were not located in the selected folder: "
                  "\n\nUsers\n\nPlease try another folder.",
                  "Data files not found / The following data files were not located in the selected folder: "
                  "\n\nDept, Reason, Users\n\nPlease try another folder.",
              }));

    // The same dialog is used again, which shows that refusals leave it open to a further try.
    TypeAndPressOk(dialog, full.Path());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.Path(), full.Path());
}

TEST(DataFolderDialog, TheBrowserStartsAtTheTypedFolderAndPutsTheChosenOneInTheEdit) {
    ostest::TempFolder start;
    ostest::TempFolder chosen;
    QString startedAt;
    // Starts as true so that the test fails if the browser never opens and the callback never sets
    // it.
    bool newFolderOffered = true;
    // The callback runs while the file dialog is open, inside the click on spdBrowse further down,
    // so the captured variables are filled by the time that click returns.
    DialogAnswers answers([&](QDialog& dialog) {
        // The cast is unchecked; the comparison of answers.Dialogs after the click confirms that a
        // QFileDialog was what opened.
        auto& browser = static_cast<QFileDialog&>(dialog);
        startedAt = browser.directory().absolutePath();
        // A read-only file dialog does not let the user create folders, so the absence of that
        // option would mean a new folder is offered.
        newFolderOffered = !browser.testOption(QFileDialog::ReadOnly);
        browser.selectFile(QString::fromStdString(chosen.Path()));
        // QFileDialog makes accept() protected, while QDialog has it public. The call through the
        // base is virtual and still runs the file dialog's own version.
        static_cast<QDialog&>(browser).accept();
    });
    TfrmNewDBDlg dialog(MissingOf(kTables));
    dialog.SetPath(start.Path());
    Child<widgets::TSpeedButton>(dialog, "spdBrowse").click();
    EXPECT_EQ(answers.Dialogs, std::vector<std::string>{"QFileDialog"});
    EXPECT_EQ(startedAt.toStdString(), start.Path());
    EXPECT_FALSE(newFolderOffered);
    EXPECT_EQ(dialog.Path(), chosen.Path());
    EXPECT_EQ(Child<QLineEdit>(dialog, "txtNewPath").text().toStdString(), chosen.Path());
}

// The main data module on a folder whose users' file is gone, with the
// program's own windows answering it.
class DataFolderStart : public holvane::recordstest::DataModuleTest {
protected:
    // The base fixture has to prepare data_ first. Then users.dat is taken away, compared without
    // regard to case, and the real windows are installed before a test calls Start().
    void SetUp() override {
        DataModuleTest::SetUp();
        for (const auto& entry : std::filesystem::directory_iterator(data_.Path()))
            if (QString::fromStdString(entry.path().filename().string())
                    .compare("users.dat", Qt::CaseInsensitive) == 0)
                std::filesystem::remove(entry.path());
        holvane::SetRecordsUi(&ui_);
    }
    void TearDown() override {
        DataModuleTest::TearDown();
        // ui_ is destroyed with this fixture, so the records must be pointed back at the base
        // fixture's notices before that happens.
        holvane::SetRecordsUi(&notices_);
        // A stopped start asked the application to end; no later test's
        // event loop may take that request for its own.
        QCoreApplication::removePostedEvents(QCoreApplication::instance(), QEvent::MetaCall);
    }

    holvane::TRecordsUi ui_;
};

TEST_F(DataFolderStart, TheDialogListsTheMissingFileAndTheFolderTypedIsUsedAndStored) {
    ostest::TempFolder other;
    // A complete folder for the second attempt; data_ stays without its users' file for the whole
    // test.
    holvane::recordstest::MakeSeededFolder(other.Path());
    zeltra::GlobalEngine->SetActive(false);  // the module makes its engine settings
    std::vector<std::string> shownWith;
    DialogAnswers answers([&](QDialog& dialog) {
        // One value is added per opening of the dialog. The single entry expected below shows that
        // the refused folder did not close and reopen it.
        shownWith.push_back(Child<QLineEdit>(dialog, "txtNewPath").text().toStdString());
        // The first press names the folder that lacks Users and is refused with a message; the
        // second, in the same window, is accepted.
        TypeAndPressOk(dialog, data_.Path());
        // The trailing slash is typed to show the two forms: the module's Folder() ends in a
        // slash, while the stored setting does not.
        TypeAndPressOk(dialog, other.Path() + "/");
    });
    Start();
    EXPECT_FALSE(holvane::StartupFailed);
    EXPECT_EQ(shownWith, std::vector<std::string>{data_.Path()});
    // An assertion that ends the test, since the next check reads the first message.
    ASSERT_EQ(answers.Messages.size(), 1u);
    EXPECT_EQ(answers.Messages[0],
              "Data files not found / The following data files were not located in the selected folder: "
              "\n\nUsers\n\nPlease try another folder.");
    EXPECT_EQ(module_->Folder(), other.Path() + "/");
    EXPECT_EQ(Setting("HolvaneDataDir"), other.Path());
    EXPECT_TRUE(module_->Table("tblUsers")->Active());
}

TEST_F(DataFolderStart, CancelStopsTheStart) {
    DialogAnswers answers([](QDialog& dialog) { Child<QPushButton>(dialog, "cmdCancel").click(); });
    Start();
    EXPECT_TRUE(holvane::StartupFailed);
    EXPECT_EQ(answers.Dialogs, std::vector<std::string>{"holvane::TfrmNewDBDlg"});
    EXPECT_TRUE(answers.Messages.empty());
    // Cancel leaves the setting on the folder the start began with, in its form with the slash; an
    // accepted folder would have replaced it without one, as in the test above.
    EXPECT_EQ(Setting("HolvaneDataDir"), data_.Path() + "/");
}

}  // namespace
