// The main window's frame over fixture records: the user check at the first
// activation, the first tick, the menu by rights, the toolbar styles, the
// placement kept between runs, the dialogs it opens, and the rights after
// new preferences.
#include "app/ui/main_window/main_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QScreen>
#include <QShortcut>
#include <QTest>
#include <QTextBrowser>
#include <memory>

#include "app/ui/common/screen_scaling.h"
#include "app/ui/dialogs/about_box.h"
#include "app/ui/help/help_viewer.h"
#include "desktop/support/settings_folders.h"
#include "platform/desktop/crash_reporter.h"
#include "platform/desktop/program_settings.h"
#include "platform/widgets/bring_to_front.h"
#include "platform/widgets/modal_dialogs.h"
#include "qt_support/screenshots.h"
#include "qt_support/virtual_display.h"
#include "report/support/fake_printers.h"
#include "support/temp_folder.h"
#include "ui/support/dialog_answers.h"
#include "ui/support/fixture_records.h"
#include "ui/support/ui_settings.h"

namespace {

using holvane::TfrmMain;
using uitest::DialogAnswers;
using uitest::FixtureRecords;

// The window runs on FixtureRecords instead of a database. Tests set its public fields to stage a
// situation, and read its lists of slots and saved states to see what the window asked for.
class MainWindow : public testing::Test {
protected:
    // The old globals are copied into previous_ in the initialiser list, before the body
    // overwrites them. At 96 dots per inch nothing is scaled, so the sizes in the tests are the
    // designed ones unless a test sets another value.
    MainWindow()
        : previous_{holvane::CurrentUser, holvane::UserRights,      holvane::PrefToolBar,
                    holvane::ScreenDpi,   holvane::PrefEmpSecLevel, holvane::PrefAdminSecLevel} {
        holvane::CurrentUser = "jdoe";
        holvane::ScreenDpi = 96;
        holvane::PrefToolBar = 3;
        holvane::PrefEmpSecLevel = 3;
        holvane::PrefAdminSecLevel = 2047;
        holvane::ReasonsExist = true;
        // The opener notes the path of the tip file it is given, so a test can check both that
        // tips were asked for and from where.
        openers_.Tips = [this](QWidget&, const std::string& file) { tipsShown_.push_back(file); };
    }
    // The window goes first, while the records, the openers and the test's globals are still there
    // for its destructor to use.
    ~MainWindow() override {
        window_.reset();
        holvane::CurrentUser = previous_.User;
        holvane::UserRights = previous_.Rights;
        holvane::PrefToolBar = previous_.ToolBar;
        holvane::ScreenDpi = previous_.Dpi;
        holvane::PrefEmpSecLevel = previous_.EmpLevel;
        holvane::PrefAdminSecLevel = previous_.AdminLevel;
    }

    // Each call replaces the window of the call before, so a reference returned earlier must not
    // be used after the next Open. The window is built but not shown, and the user check has not
    // run yet.
    TfrmMain& Open(const report::TPrinterService& printers = NoPrinters()) {
        window_ = std::make_unique<TfrmMain>(records_, openers_, &printers);
        return *window_;
    }
    // A function-local static lives until the program ends, so the pointer handed to a window by
    // the default argument stays valid for as long as the window does.
    static const report::TPrinterService& NoPrinters() {
        static const reporttest::TFakePrinterService none({});
        return none;
    }
    // Shown and activated as start-up leaves it.
    static TfrmMain& Activate(TfrmMain& window) {
        window.show();
        window.activateWindow();
        // Waiting zero milliseconds still handles the pending events, and among them is the
        // activation that starts the user check.
        QTest::qWait(0);
        return window;
    }
    // Activated, then the first tick.
    void Start(TfrmMain& window) {
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        ASSERT_TRUE(window.Started());
        window.Timer1Timer();
    }

    // The visible items of a top-level menu, separators as "-".
    std::vector<std::string> Visible(TfrmMain& window, const char* menu) {
        std::vector<std::string> items;
        for (QAction* item : window.MenuItem(menu).menu()->actions())
            if (item->isVisible()) items.push_back(item->isSeparator() ? "-" : item->text().toStdString());
        return items;
    }

    // The constructor fills this by position, so the order of the fields must match the list
    // there: user, rights, toolbar, dots per inch, employee level, administrator level.
    struct TPrevious {
        std::string User;
        int32_t Rights;
        uint8_t ToolBar;
        int32_t Dpi, EmpLevel, AdminLevel;
    } previous_;
    desktoptest::SettingsFolders folders_;
    uitest::ScopedUiSettings settings_;
    FixtureRecords records_;
    holvane::TMainWindowOpeners openers_;
    std::vector<std::string> tipsShown_;
    // Declared last and so destroyed first: the members above, which the window uses, outlive it
    // even without the explicit reset.
    std::unique_ptr<TfrmMain> window_;
};

TEST_F(MainWindow, AnUnknownUserIsToldAndTheWindowClosesWithoutASlotOrASave) {
    holvane::CurrentUser = "mallory";
    // The answers must be in place before the activation, because the message comes up inside it
    // and has to be closed for the test to go on.
    DialogAnswers answers;
    TfrmMain& window = Activate(Open());
    ASSERT_EQ(answers.Messages.size(), 1u);
    EXPECT_EQ(
        answers.Messages[0],
        "Invalid Holvane user / Your Network UserID - mallory - has not been added to Holvane.\n\nPlease "
        "check with a Holvane Administrator and have your Network UserID added to the list of Holvane "
        "Employee users.");
    EXPECT_FALSE(window.isVisible());
    EXPECT_FALSE(window.Started());
    EXPECT_FALSE(window.Timer1().isActive());
    // Destroying the window before looking at the lists also catches a slot released or a state
    // saved by the destructor.
    window_.reset();
    EXPECT_TRUE(records_.AcquiredSlots.empty());
    EXPECT_TRUE(records_.ReleasedSlots.empty());
    EXPECT_TRUE(records_.SavedStates.empty());
}

TEST_F(MainWindow, AManagerUserIsToldHisKindAndTheWindowCloses) {
    // The user is known this time but has the kind 'M', so he gets another message than an unknown
    // one, and the window closes all the same.
    records_.Users["mgr"] = 'M';
    holvane::CurrentUser = "mgr";
    DialogAnswers answers;
    TfrmMain& window = Activate(Open());
    ASSERT_EQ(answers.Messages.size(), 1u);
    EXPECT_EQ(answers.Messages[0],
              "Invalid Holvane user / Your Network UserID - mgr - has been added to Holvane "
              "as an Administrator or Manager User, not as an Employee User.");
    EXPECT_FALSE(window.isVisible());
    EXPECT_FALSE(window.Started());
}

// F1 in the message opens the topic on the kinds of user; while the window
// lives every crash report names the data folder.
TEST_F(MainWindow, TheKindOfUserMessageHasItsHelpTopicAndCrashReportsNameTheDataFolder) {
    records_.Users["mgr"] = 'M';
    holvane::CurrentUser = "mgr";
    // Opens the help window on a different topic beforehand, so the page found at the end must
    // come from the shortcut in the message.
    holvane::ShowHelpContext(10);
    // No key is pressed: the handler finds the dialog's shortcut for the platform's help key and
    // emits its signal. It then accepts the dialog, since the activation waits for the message to
    // end.
    const widgets::TScopedModalAnswerer answerer([](QDialog& dialog) {
        for (QShortcut* help : dialog.findChildren<QShortcut*>())
            if (help->key() == QKeySequence(QKeySequence::HelpContents)) emit help->activated();
        dialog.accept();
    });
    // The report is checked before the window is shown, which proves that building it is enough to
    // register the data folder.
    TfrmMain& window = Open();
    EXPECT_EQ(desktop::CrashReport("Access violation"),
              "Access violation\n[Custom Data]\nHolvane Data Folder=/srv/holvane/Data\n");
    Activate(window);
    const holvane::THelpWindow* help = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* found = dynamic_cast<holvane::THelpWindow*>(widget)) help = found;
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->Page(), "qrc:/help/7400.html");
    window_.reset();
    // Once the window is gone its line disappears from the report, while the heading above it
    // stays.
    EXPECT_EQ(desktop::CrashReport("Access violation"), "Access violation\n[Custom Data]\n");
}

TEST_F(MainWindow, AMaintenanceRunningElsewhereEndsTheRunAtTheFirstTickWithoutASlot) {
    // The user check still passes, as Start asserts, so the single message comes from the first
    // tick. The lock is tested before a slot is taken, which is why the list of acquired slots
    // stays empty.
    records_.MaintenanceHeld = true;
    DialogAnswers answers;
    TfrmMain& window = Open();
    Start(window);
    ASSERT_EQ(answers.Messages.size(), 1u);
    EXPECT_EQ(
        answers.Messages[0],
        "Holvane access error / A Backup or Restore of the Holvane database or a Data import process is in "
        "progress.  Please try again later.");
    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(records_.AcquiredSlots.empty());
    EXPECT_TRUE(tipsShown_.empty());
}

TEST_F(MainWindow, ANormalStartTakesASlotShowsTipsAndTellsOfTheMissingPrinter) {
    // Slots 1 and 2 belong to others, so the window must get 3. The same number has to come back
    // in ReleasedSlots at the end.
    records_.OtherSlots = {1, 2};
    // The folder ends with a slash and the tip file's name is joined directly to it, giving
    // "/opt/holvane/HOLVANE.TIP".
    holvane::ProgramFolder = "/opt/holvane/";
    DialogAnswers answers;
    TfrmMain& window = Open();
    Start(window);
    EXPECT_EQ(records_.UserChecks, 1);
    EXPECT_EQ(records_.AcquiredSlots, std::vector<int32_t>{3});
    EXPECT_EQ(window.UserSlot(), 3);
    EXPECT_EQ(tipsShown_, std::vector<std::string>{"/opt/holvane/HOLVANE.TIP"}) << "no \"ShowTips\" stored";
    ASSERT_EQ(answers.Messages.size(), 1u);
    // The 23 characters are the title "Printer not detected" with the separator " / " after it;
    // the wording of the message itself is left open.
    EXPECT_EQ(answers.Messages[0].substr(0, 23), "Printer not detected / ");
    EXPECT_FALSE(window.MenuItem("mnuFileSetup").isEnabled());
    EXPECT_TRUE(window.isEnabled());
    EXPECT_FALSE(window.FirstActivation());
    EXPECT_FALSE(window.Timer1().isActive());
    EXPECT_TRUE(window.findChild<QWidget*>("spdGlobal")->isEnabled()) << "reasons exist";

    // A second activation must not check the user again, or each return from another program would
    // repeat the start-up.
    window.activateWindow();
    QTest::qWait(0);
    EXPECT_EQ(records_.UserChecks, 1) << "the first activation runs once";

    // Closing saves the state, and the slot is checked after the window object has been destroyed.
    window.close();
    ASSERT_EQ(records_.SavedStates.size(), 1u) << "state saved once started";
    window_.reset();
    EXPECT_EQ(records_.ReleasedSlots, std::vector<int32_t>{3});
}

TEST_F(MainWindow, WithAPrinterAndTipsTurnedOffTheStartSaysNothing) {
    // The stored value reads the opposite way to its name: "1" turns the tips off, while a missing
    // value, as in the test before, shows them.
    ASSERT_TRUE(desktop::WriteProgramSetting("Initialization", "ShowTips", "1"));
    const reporttest::TFakePrinterService printers({{"Laser"}}, "Laser");
    DialogAnswers answers;
    TfrmMain& window = Open(printers);
    Start(window);
    EXPECT_TRUE(answers.Messages.empty());
    EXPECT_TRUE(tipsShown_.empty());
    EXPECT_EQ(holvane::PrinterName, "Laser");
    EXPECT_TRUE(window.MenuItem("mnuFileSetup").isEnabled());
}

// An entry shows when its tag shares a bit with the rights or is zero. With rights 3, "&Time Off
// Entries..." passes, since 6159 & 3 is 3, while "&Employees..." with tag 16 gives 0 and is
// hidden.
TEST_F(MainWindow, TheMenuFollowsTheUsersRights) {
    TfrmMain& window = Open();
    holvane::UserRights = 3;
    window.ApplyMenuRights();
    EXPECT_EQ(Visible(window, "mnuFile"), (std::vector<std::string>{"&Printer Setup...", "-", "E&xit"}));
    EXPECT_EQ(Visible(window, "mnuEdit"),
              (std::vector<std::string>{"&Time Off Entries...", "-", "&Preferences..."}));
    EXPECT_EQ(Visible(window, "mnuReport"),
              (std::vector<std::string>{"&Time Off Taken...", "&Month Calendar...", "Month At A &Glance...",
                                        "Time Off &Balances..."}));
    EXPECT_EQ(Visible(window, "mnuHelp"),
              (std::vector<std::string>{"Holvane &Help", "-", "Tip of the &Day...", "-", "&Technical Support",
                                        "&Reporting Problems...", "-", "&About Holvane..."}));
    EXPECT_TRUE(window.MenuItem("mnuReport").isVisible());

    // 2047 has the lowest eleven bits set, which reaches each tagged entry of these menus.
    // Applying it to the same window also shows that entries hidden by the smaller rights come
    // back.
    holvane::UserRights = 2047;
    window.ApplyMenuRights();
    EXPECT_EQ(Visible(window, "mnuFile").size(), 9u);
    EXPECT_EQ(Visible(window, "mnuEdit").size(), 12u);
    EXPECT_EQ(Visible(window, "mnuReport").size(), 8u) << "all but the two hidden at design";
    EXPECT_EQ(Visible(window, "mnuHelp").size(), 9u) << "all but the search";
}

// Styles 1 and 3 have captions under the pictures and so need taller buttons; styles 2 and 3 use
// the 24 pixel pictures. The calendar area starts just below the toolbar, 8 pixels more than the
// button height in style 0 and 9 in the others.
TEST_F(MainWindow, EachToolbarStyleSizesTheButtonsAndPlacesTheCalendarArea) {
    struct TCase {
        uint8_t Style;
        QSize Button;
        int MainTop;
        bool Captions;
        int Glyph;
    };
    const std::vector<TCase> cases = {
        {0, {27, 27}, 35, false, 16},
        {1, {44, 40}, 49, true, 16},
        {2, {32, 32}, 41, false, 24},
        {3, {44, 48}, 57, true, 24},
    };
    for (const TCase& c : cases) {
        // The style is set before the window is opened, so each round builds a new window with it.
        holvane::PrefToolBar = c.Style;
        TfrmMain& window = Open();
        // The start reports the missing printer, and without something to answer that message the
        // loop would stop at it.
        DialogAnswers answers;
        Start(window);
        const std::string style = "style " + std::to_string(c.Style);
        for (const char* name : {"spdHolvaneView", "spdGlance", "spdDate", "spdHelp"}) {
            auto* button = window.findChild<widgets::TSpeedButton*>(name);
            EXPECT_EQ(button->size(), c.Button) << style << " " << name;
            EXPECT_EQ(!button->Caption().isEmpty(), c.Captions) << style << " " << name;
            EXPECT_EQ(button->Glyph().width(), c.Glyph) << style << " " << name;
        }
        EXPECT_EQ(window.findChild<QWidget*>("pnlMain")->y(), c.MainTop) << style;
        auto* glance = window.findChild<QWidget*>("spdGlance");
        auto* date = window.findChild<QWidget*>("spdDate");
        // QRect::right() is the last column inside the rectangle, so the next free column is
        // right() + 1. The two view buttons touch, while the date button stands a further 8 pixels
        // away.
        EXPECT_EQ(glance->x(), window.findChild<QWidget*>("spdHolvaneView")->geometry().right() + 1) << style;
        EXPECT_EQ(date->x(), glance->geometry().right() + 1 + 8) << style;
        if (c.Style == 0 || c.Style == 3) {
            EXPECT_TRUE(qttest::SaveScreenshot(window, folders_.Folder().Path(),
                                               "main-window-style-" + std::to_string(c.Style) + ".png"));
        }
    }
}

TEST_F(MainWindow, OnALargeFontsScreenTheSizesAreScaled) {
    // 120 / 96 is a factor of 1.25. A 44 by 48 button becomes 55 by 60, and the calendar area's
    // top goes from 57 to 71.25 and is cut to 71.
    holvane::ScreenDpi = 120;
    TfrmMain& window = Open();
    EXPECT_EQ(window.findChild<QWidget*>("spdHelp")->size(), QSize(55, 60));
    EXPECT_EQ(window.findChild<QWidget*>("pnlMain")->y(), 71);
    EXPECT_EQ(window.findChild<QWidget*>("pnlToolback")->height(), 70);
    const QWidget* lastSlot = window.findChild<QWidget*>("spdEmp");
    // The minimum width follows the last toolbar button with 17 pixels to spare, so the window
    // cannot be made narrower than its toolbar.
    EXPECT_EQ(window.minimumWidth(), lastSlot->geometry().right() + 1 + 17);
    // The designed minimum of 430 becomes 537.5, and the fraction is dropped rather than rounded
    // up.
    EXPECT_EQ(window.minimumHeight(), 537);
}

TEST_F(MainWindow, StartupStateMaximisesOrPlacesTheWindow) {
    // The text "0" stands for a maximised window, and the window gives the same text back when
    // asked for its state.
    records_.Preferences["StartupState"] = "0";
    EXPECT_TRUE(Open().isMaximized());
    EXPECT_EQ(window_->StartupStateText(), "0");

    // The four numbers are top, left, width and height. QRect takes x first, so "10,20,800,600"
    // turns into QRect(20, 10, 800, 600).
    records_.Preferences["StartupState"] = "10,20,800,600";
    TfrmMain& placed = Open();
    EXPECT_FALSE(placed.isMaximized());
    EXPECT_EQ(placed.geometry(), QRect(20, 10, 800, 600));
    EXPECT_EQ(placed.StartupStateText(), "10,20,800,600");

    // The stored position is used as it is, but 600 by 400 lies below the minimum and is raised to
    // 634 by 430.
    records_.Preferences["StartupState"] = "10,20,600,400";
    TfrmMain& small = Open();
    EXPECT_EQ(small.geometry().topLeft(), QPoint(20, 10));
    EXPECT_EQ(small.size(), QSize(634, 430)) << "held at the minimum size";

    // A text that cannot be read as numbers must neither maximise the window nor leave it without
    // a size.
    records_.Preferences["StartupState"] = "10,20,abc";
    TfrmMain& damaged = Open();
    EXPECT_FALSE(damaged.isMaximized());
    EXPECT_EQ(damaged.size(), QSize(634, 430)) << "the designed size, at least the minimum";
}

// Maximised: on the screen's available area, also where no window manager
// maximises it (the test below runs this one on such a display).
TEST_F(MainWindow, AMaximisedStartOpensOnTheScreensAvailableArea) {
    records_.Preferences["StartupState"] = "0";
    TfrmMain& window = Activate(Open());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_TRUE(window.isMaximized());
    // The frame is compared, not the inner geometry, so a title bar pushed off the screen would
    // make this fail.
    EXPECT_EQ(window.frameGeometry(), window.screen()->availableGeometry());
    const ostest::TempFolder shots;
    EXPECT_TRUE(qttest::SaveScreenshot(window, shots.Path(), "main-window-maximised.png"));
}

TEST(MainWindowPlacement, OnAVirtualDisplayWithoutAWindowManagerAMaximisedStartFillsTheScreen) {
    // The test above is found by its name in this text, so renaming it there means changing it
    // here too. A result of 0 is the run's success.
    EXPECT_EQ(qttest::RunTestOnVirtualDisplay("MainWindow.AMaximisedStartOpensOnTheScreensAvailableArea"), 0);
}

// While both masks are 2047, a rule that found the user's kind by comparing his rights with the
// levels would take him for an administrator and leave him at 2047. The expected 3 can come only
// from his being an employee.
TEST_F(MainWindow, NewLevelsGiveTheUserHisKindsLevelWhateverTheMasksEqual) {
    holvane::PrefEmpSecLevel = 2047;  // an employee level equal to the administrator's
    TfrmMain& window = Open(NoPrinters());
    DialogAnswers answers;
    Start(window);
    ASSERT_EQ(holvane::UserRights, 2047);
    holvane::TPreferenceChoices choices;
    choices.AdminSecLevel = 2047;
    choices.ManagerSecLevel = 23;
    choices.EmpSecLevel = 3;
    choices.ToolBar = 0;
    // One call has to do all of this: give the new rights, rebuild the day list, save the state
    // and apply the toolbar. Style 0 puts the calendar area at 35, where the fixture's style 3 had
    // it at 57.
    window.PreferencesAccepted(choices);
    EXPECT_EQ(holvane::UserRights, 3) << "an employee stays an employee";
    EXPECT_EQ(records_.DayListRebuilds, 1);
    EXPECT_EQ(records_.SavedStates.size(), 1u);
    EXPECT_EQ(window.findChild<QWidget*>("pnlMain")->y(), 35) << "the new toolbar style applies";
}

TEST_F(MainWindow, PrinterSetupChoosesThePrinterThroughThePrintDialog) {
    TfrmMain& window = Open();
    // The cast proves that the dialog is the print dialog before its printer is touched. The
    // assertion can stand in the lambda because the lambda returns nothing.
    DialogAnswers answers([](QDialog& dialog) {
        auto* print = qobject_cast<QPrintDialog*>(&dialog);
        ASSERT_NE(print, nullptr);
        print->printer()->setPrinterName("");
        dialog.accept();
    });
    // A name left from before, which the choice in the dialog must replace.
    holvane::PrinterName = "Gone";
    window.mnuFileSetupClick();
    EXPECT_EQ(answers.Dialogs, std::vector<std::string>{"QPrintDialog"});
    EXPECT_EQ(holvane::PrinterName, "") << "the printer chosen in the dialog";
}

TEST_F(MainWindow, HelpAboutAndASecondStart) {
    TfrmMain& window = Open();
    window.findChild<widgets::TSpeedButton*>("spdHelp")->click();
    EXPECT_EQ(holvane::ShowHelpContents().Page(), "qrc:/help/contents.html");
    window.MenuItem("mnuHelpQuickStart").trigger();
    EXPECT_EQ(holvane::ShowHelpContext(10).Browser().documentTitle(), "Quick Start");
    holvane::ShowHelpContents().close();

    std::string version;
    // Runs while the box is open, so its fields are read as the window filled them in. The folder
    // is the same one that the crash report names.
    DialogAnswers answers([&](QDialog& dialog) {
        auto* about = qobject_cast<holvane::TAboutBox*>(&dialog);
        ASSERT_NE(about, nullptr);
        EXPECT_TRUE(about->ShowBuild);
        EXPECT_EQ(about->DataFolder, "/srv/holvane/Data");
    });
    window.MenuItem("mnuHelpAbout").trigger();
    EXPECT_EQ(answers.Dialogs, std::vector<std::string>{"holvane::TAboutBox"});

    // Minimising first gives the restore something to undo; the assertion makes sure that the
    // window really was minimised.
    window.showMinimized();
    ASSERT_TRUE(window.isMinimized());
    widgets::BringToFront(window);
    EXPECT_FALSE(window.isMinimized()) << "a second start restores the window";
}

}  // namespace
