// The Preferences dialog: the categories each access type sees, the rights
// boxes shown from a mask and read back, the default time switched between
// hours and days, the user-defined benefit year, and the choices the main
// window's Preferences command hands back.
#include "app/ui/preferences/preferences.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTabBar>

#include "app/ui/application_globals.h"
#include "app/ui/controls/flat_image.h"
#include "app/ui/main_window/main_window.h"
#include "app/ui/controls/num_edit.h"
#include "app/ui/main_window/preferences_opener.h"
#include "app/ui/user_rights.h"
#include "platform/widgets/up_down.h"
#include "desktop/support/settings_folders.h"
#include "qt_support/screenshots.h"
#include "report/support/fake_printers.h"
#include "support/temp_folder.h"
#include "ui/support/children.h"
#include "ui/support/dialog_answers.h"
#include "ui/support/fixture_records.h"
#include "ui/support/ui_settings.h"

namespace {

using holvane::TfrmPreferences;
using uitest::Child;

// The dialog takes the user from process-wide globals. The constructor keeps the old access type
// and rights before making the user an administrator, and the destructor puts them back, so a test
// may call BeAn freely.
class Preferences : public testing::Test {
protected:
    Preferences() : accessType_(holvane::UserAccessType), rights_(holvane::UserRights) {
        BeAn("A", 2047);
        holvane::PrefAdminSecLevel = 2047;
        holvane::PrefManagerSecLevel = 23;
        holvane::PrefEmpSecLevel = 3;
    }
    ~Preferences() override {
        holvane::UserAccessType = accessType_;
        holvane::UserRights = rights_;
    }
    static void BeAn(const char* accessType, int32_t rights) {
        holvane::UserAccessType = accessType;
        holvane::UserRights = rights;
    }
    // Shown as the opener shows it, with the usual levels.
    static void Open(TfrmPreferences& dialog) {
        dialog.AdminRights = 2047;
        dialog.ManagerRights = 23;
        dialog.EmpRights = 3;
        // Nothing here shows the dialog as the opener does, so its activation is called by hand,
        // after the masks are set.
        dialog.FormActivate();
    }
    // Category 6 holds the rights; tab 0 is the administrator's, 1 the manager's and 2 the
    // employee's. Moving to another tab also stores the mask of the tab being left.
    static void ShowTab(TfrmPreferences& dialog, int tab) {
        dialog.CategoryClick(6);
        Child<QTabBar>(dialog, "TabEmpType").setCurrentIndex(tab);
    }
    // setChecked sends toggled but not clicked, and works on a disabled button too. Tests that
    // need the clicked signal call click() instead.
    static void Tick(const TfrmPreferences& dialog, const char* name, bool checked = true) {
        Child<QAbstractButton>(dialog, name).setChecked(checked);
    }
    static bool Ticked(const TfrmPreferences& dialog, const char* name) {
        return Child<QAbstractButton>(dialog, name).isChecked();
    }

    uitest::ScopedUiSettings settings_;
    ostest::TempFolder shots_;

private:
    std::string accessType_;
    int32_t rights_;
};

// The access type sets the upper limit: a mask of 2047 gives "A" six categories but "E" three.
// Within an employee's view the mask still counts, as 3 gives three categories and 1 gives two.
TEST_F(Preferences, CategoriesFollowTheAccessTypeNotTheMask) {
    struct Case {
        const char* AccessType;
        int32_t Rights;
        int Categories;
        bool SwitchesHoursAndDays;
    };
    const Case cases[] = {
        {"A", 2047, 6, true},
        {"M", 23, 4, false},
        {"E", 3, 3, false},
        {"E", 1, 2, false},
        // An employee level equal to the administrator's is still an employee's.
        {"E", 2047, 3, false},
        // RightViewAll lies above every administrator bit.
        {"E", holvane::RightViewAll | 3, 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.AccessType) + " " + std::to_string(c.Rights));
        // The user is set before the dialog is built, so the constructor and the activation both
        // see the case's globals.
        BeAn(c.AccessType, c.Rights);
        TfrmPreferences dialog;
        Open(dialog);
        EXPECT_EQ(dialog.CategoryCount(), c.Categories);
        // Each category has one image, so a leftover or missing image shows up here even when the
        // count is right.
        EXPECT_EQ(dialog.findChildren<holvane::TFlatImage*>().size(), static_cast<qsizetype>(c.Categories));
        EXPECT_EQ(Child<QGroupBox>(dialog, "RecordTimeGroup").isEnabled(), c.SwitchesHoursAndDays);
    }
}

TEST_F(Preferences, ACategoryShowsItsPanelAndHelp) {
    TfrmPreferences dialog;
    Open(dialog);
    EXPECT_EQ(dialog.ShownPanel(), 1);
    EXPECT_EQ(dialog.HelpContext(), 1220);
    dialog.SetToolBarStyle(3);
    EXPECT_TRUE(qttest::SaveScreenshot(dialog, shots_.Path(), "preferences-panel-1.png"));
    dialog.CategoryClick(3);
    EXPECT_EQ(dialog.ShownPanel(), 3);
    EXPECT_EQ(Child<QLabel>(dialog, "lblPreference").text().toStdString(), " Default Time");
    // Choosing a category disables the panel it replaces as well as enabling its own.
    EXPECT_FALSE(Child<QWidget>(dialog, "Panel1").isEnabled());
    EXPECT_TRUE(Child<QWidget>(dialog, "Panel3").isEnabled());
    EXPECT_TRUE(qttest::SaveScreenshot(dialog, shots_.Path(), "preferences-panel-3.png"));
    dialog.CategoryClick(5);
    EXPECT_TRUE(qttest::SaveScreenshot(dialog, shots_.Path(), "preferences-panel-5.png"));
    for (const auto& [tab, help] : {std::pair{0, 1240}, std::pair{1, 1242}, std::pair{2, 1244}}) {
        ShowTab(dialog, tab);
        EXPECT_EQ(dialog.HelpContext(), help);
        EXPECT_EQ(dialog.ShownPanel(), 6);
        EXPECT_TRUE(qttest::SaveScreenshot(dialog, shots_.Path(),
                                           "preferences-panel-6-" + std::to_string(tab) + ".png"));
    }
    // Category 2 returns to the general help number although the tab bar still stands on the
    // employee's tab.
    dialog.CategoryClick(2);
    EXPECT_EQ(dialog.HelpContext(), 1220);
}

// Goes through the three tabs in one dialog, checking that each mask is stored on leaving its tab,
// then gives the results to a second dialog and expects the same boxes.
TEST_F(Preferences, RightsRoundTripThroughTheBoxes) {
    TfrmPreferences dialog;
    Open(dialog);

    ShowTab(dialog, 1);
    Tick(dialog, "btnMViewOnly");
    Tick(dialog, "chkMLevel4");
    Tick(dialog, "chkMLevel9");
    // The 3 stays from the opening mask 23 (16 + 4 + 2 + 1). The view-only button gives the two
    // view-only rights, and chkMLevel4 and chkMLevel9 add RightEmployeeInfo and RightPolicies.
    const int32_t manager = holvane::RightAllViewOnly + holvane::RightDeptViewOnly + 3 +
                            holvane::RightEmployeeInfo + holvane::RightPolicies;
    EXPECT_EQ(dialog.ReadRights('M'), manager);

    ShowTab(dialog, 2);
    // Changing the tab was enough to store the mask; the dialog has not been accepted yet.
    EXPECT_EQ(dialog.ManagerRights, manager);
    // Ticking this box also selects btnEViewAll, so the mask gains RightViewAll without a click on
    // that button.
    Tick(dialog, "chkELevel3");
    EXPECT_TRUE(Ticked(dialog, "btnEViewAll"));
    EXPECT_EQ(dialog.ReadRights('E'), holvane::RightViewAll + 3);
    // The two view buttons exclude each other: RightViewDept replaces RightViewAll, and the 3
    // stays.
    Tick(dialog, "btnEViewDept");
    EXPECT_EQ(dialog.ReadRights('E'), holvane::RightViewDept + 3);

    ShowTab(dialog, 0);
    EXPECT_EQ(dialog.EmpRights, holvane::RightViewDept + 3);
    Tick(dialog, "chkALevel9", false);
    // No tab change follows the unticking, so accept itself has to store the open tab's mask.
    dialog.accept();
    EXPECT_EQ(dialog.AdminRights, 2047 - holvane::RightPolicies);

    // Shown again, the masks tick the same boxes.
    TfrmPreferences again;
    Open(again);
    // Set after Open, which fills in the usual levels, and before ShowTab, which ticks the boxes
    // from the masks.
    again.ManagerRights = manager;
    again.EmpRights = holvane::RightViewDept + 3;
    ShowTab(again, 1);
    for (const char* box :
         {"btnMViewOnly", "chkMLevel2", "chkMLevel3", "chkMLevel4", "chkMLevel5", "chkMLevel9"})
        EXPECT_TRUE(Ticked(again, box)) << box;
    for (const char* box : {"btnMAddEdit", "chkMLevel6", "chkMLevel10"})
        EXPECT_FALSE(Ticked(again, box)) << box;
    EXPECT_EQ(again.ReadRights('M'), manager);
    ShowTab(again, 2);
    EXPECT_TRUE(Ticked(again, "chkELevel3"));
    EXPECT_TRUE(Ticked(again, "btnEViewDept"));
    EXPECT_EQ(again.ReadRights('E'), holvane::RightViewDept + 3);
    ShowTab(again, 0);
    // ReadRights leaves RightUsers out of the administrator's mask, so it is added to reach 2047.
    // The mask stored by accept above already includes it.
    EXPECT_EQ(again.ReadRights('A') + holvane::RightUsers, 2047);
}

TEST_F(Preferences, UntickingOwnEditsTakesTheDaysBackToNothing) {
    TfrmPreferences dialog;
    dialog.SetDaysPast(5);
    Open(dialog);
    ShowTab(dialog, 2);
    EXPECT_TRUE(Child<QWidget>(dialog, "txtPastDays").isEnabled());
    EXPECT_EQ(dialog.GetDaysPast(), 5);
    // Without the right to edit their own entries, employees have no past days to edit: the 5
    // becomes 0, both controls are disabled, and RightViewOwn alone is left of the mask 3.
    Tick(dialog, "chkELevel2", false);
    EXPECT_EQ(dialog.GetDaysPast(), 0);
    EXPECT_FALSE(Child<QWidget>(dialog, "txtPastDays").isEnabled());
    EXPECT_FALSE(Child<QWidget>(dialog, "spnDaysPast").isEnabled());
    EXPECT_EQ(dialog.ReadRights('E'), holvane::RightViewOwn);
}

// Hours and days each remember their own value. Switching units swaps the values and never
// converts one into the other.
TEST_F(Preferences, EachUnitKeepsItsOwnDefaultTime) {
    TfrmPreferences dialog;
    dialog.SetRecordInDays(false);
    dialog.SetDefaultHours(7.5F);
    Open(dialog);
    auto& time = Child<holvane::TNumEdit>(dialog, "txtDefaultHours");
    auto& spin = Child<widgets::TUpDown>(dialog, "spnHours");
    EXPECT_EQ(time.text().toStdString(), "7.50");
    // The spinner counts in hundredths: 7.50 is 750, and the limits 100 and 2400 stand for one day
    // and 24 hours.
    EXPECT_EQ(spin.Position(), 750);

    Child<QRadioButton>(dialog, "RecordTimeDays").click();
    // No value was given for days, so they start at 1.00. One step down takes off 5 hundredths,
    // giving 0.95.
    EXPECT_EQ(time.text().toStdString(), "1.00");
    EXPECT_EQ(spin.Max(), 100);
    EXPECT_EQ(Child<QLabel>(dialog, "lblDefault").text().toStdString(), "Default Days per time off entry:");
    spin.DownButton().click();
    EXPECT_EQ(time.text().toStdString(), "0.95");

    Child<QRadioButton>(dialog, "RecordTimeHours").click();
    EXPECT_EQ(time.text().toStdString(), "7.50");
    EXPECT_EQ(spin.Max(), 2400);
    Child<QRadioButton>(dialog, "RecordTimeDays").click();
    EXPECT_EQ(time.text().toStdString(), "0.95");
    EXPECT_TRUE(dialog.GetRecordInDays());
    EXPECT_FLOAT_EQ(dialog.GetDefaultHours(), 0.95F);

    // The other way round: opened in days with 0.5, the hours start at 8.00 rather than at a
    // converted value.
    TfrmPreferences days;
    days.SetRecordInDays(true);
    days.SetDefaultHours(0.5F);
    Open(days);
    Child<QRadioButton>(days, "RecordTimeHours").click();
    EXPECT_EQ(Child<holvane::TNumEdit>(days, "txtDefaultHours").text().toStdString(), "8.00");
}

TEST_F(Preferences, TheBenefitYearRunsToTheDayBeforeItsStart) {
    struct Case {
        int Month;
        int Day;
        int ShownDay;
        const char* From;
        const char* To;
    };
    // Day 31 comes down to 28 in February, and the year then ends on the 27th. A start on March 1
    // ends on February 28, so the year is never taken as a leap year.
    const Case cases[] = {
        {2, 31, 28, "February 28", "February 27"},
        {3, 1, 1, "March 1", "February 28"},
        {3, 15, 15, "March 15", "March 14"},
        {1, 1, 1, "January 1", "December 31"},
    };
    for (const Case& c : cases) {
        TfrmPreferences dialog;
        // January has room for day 31, so the cut to 28 can come only from the change of month
        // below.
        dialog.SetUserMonth(1);
        dialog.SetUserDay(c.Day);
        Open(dialog);
        auto& month = Child<QComboBox>(dialog, "cboMonth");
        month.setCurrentIndex(c.Month - 1);
        // setCurrentIndex does not send the signal of a user's own choice, so the handler is
        // called by hand.
        dialog.cboMonthClick();
        EXPECT_EQ(dialog.GetUserDay(), c.ShownDay);
        EXPECT_EQ(Child<QLineEdit>(dialog, "txtStartYear").text().toStdString(), c.From);
        EXPECT_EQ(Child<QLineEdit>(dialog, "txtEndYear").text().toStdString(), c.To);
    }
}

TEST_F(Preferences, TheToolBarAndHourSettingsReadBackAsSet) {
    TfrmPreferences dialog;
    for (int style = 0; style <= 3; ++style) {
        dialog.SetToolBarStyle(style);
        EXPECT_EQ(dialog.GetToolBarStyle(), style);
    }
    dialog.SetToolBarStyle(1);
    EXPECT_EQ(Child<QWidget>(dialog, "spdTest").width(), 44);
    EXPECT_EQ(Child<QWidget>(dialog, "spdTest").height(), 40);
    dialog.SetToolBarStyle(2);
    EXPECT_EQ(Child<QWidget>(dialog, "spdTest").width(), 32);
    for (const char* format : {"#,##0", "#,##0.0", "#,##0.00"}) {
        dialog.SetHourFormat(format);
        EXPECT_EQ(dialog.GetHourFormat(), format);
    }
    // A format that is not one of the three choices falls back to two decimals.
    dialog.SetHourFormat("0.000");
    EXPECT_EQ(dialog.GetHourFormat(), "#,##0.00");
    dialog.SetHourFormat("#,##0");
    EXPECT_EQ(Child<holvane::TNumEdit>(dialog, "txtDisplay").text().toStdString(), "9");
}

TEST_F(Preferences, SaveHandsTheChoicesBackAndCancelNothing) {
    holvane::PrefHourFormat = "#,##0.0";
    holvane::PrefToolBar = 3;
    holvane::PrefUserMonth = 4;
    holvane::PrefUserDay = 30;
    holvane::PrefEmpDaysPast = 2;
    holvane::PrefDefaultHours = 8;
    holvane::PrefRecordInDays = false;
    QWidget owner;
    {
        // Answers only the first dialog. The block ends its scope before the accepting answer
        // below is installed.
        uitest::DialogAnswers answers([](QDialog& dialog) { dialog.reject(); });
        EXPECT_FALSE(holvane::AskPreferences(owner).has_value());
    }
    uitest::DialogAnswers answers([](QDialog& shown) {
        // The cast to a reference throws if another kind of dialog appears, so the test cannot go
        // on with the wrong one.
        auto& dialog = dynamic_cast<TfrmPreferences&>(shown);
        dialog.FormActivate();
        Child<QRadioButton>(dialog, "btnWhole").setChecked(true);
        ShowTab(dialog, 2);
        Child<QAbstractButton>(dialog, "chkELevel3").setChecked(true);
        dialog.accept();
    });
    const std::optional<holvane::TPreferenceChoices> choices = holvane::AskPreferences(owner);
    ASSERT_TRUE(choices.has_value());
    EXPECT_EQ(choices->HourFormat, "#,##0");
    EXPECT_EQ(choices->ToolBar, 3);
    EXPECT_EQ(choices->UserMonth, 4);
    EXPECT_EQ(choices->UserDay, 30);
    EXPECT_EQ(choices->EmpDaysPast, 2);
    EXPECT_FLOAT_EQ(choices->DefaultHours, 8);
    // The administrator's and manager's masks come back as they were, since only the employee's
    // boxes were changed.
    EXPECT_EQ(choices->AdminSecLevel, 2047);
    EXPECT_EQ(choices->ManagerSecLevel, 23);
    EXPECT_EQ(choices->EmpSecLevel, holvane::RightViewAll + 3);
}

TEST_F(Preferences, TheMainWindowsCommandHandsWhatWasSavedToTheWindow) {
    const desktoptest::SettingsFolders folders;
    const reporttest::TFakePrinterService printers({});
    uitest::FixtureRecords records;
    holvane::TMainWindowOpeners openers;
    openers.Preferences = holvane::OpenPreferences;
    holvane::PrefHourFormat = "#,##0.00";
    holvane::TfrmMain window(records, openers, &printers);
    uitest::DialogAnswers answers([](QDialog& shown) {
        auto& dialog = dynamic_cast<TfrmPreferences&>(shown);
        dialog.FormActivate();
        Child<QRadioButton>(dialog, "btnTenths").setChecked(true);
        dialog.accept();
    });
    // The dialog runs inside trigger, which returns once the answer above has accepted it, so the
    // results can be checked straight away.
    window.MenuItem("mnuEditPreferences").trigger();
    EXPECT_EQ(answers.Dialogs, std::vector<std::string>{"holvane::TfrmPreferences"});
    EXPECT_EQ(holvane::PrefHourFormat, "#,##0.0");
    // One accepted dialog leads to exactly one save and one rebuild of the day list.
    EXPECT_EQ(records.SavedStates.size(), 1U);
    EXPECT_EQ(records.DayListRebuilds, 1);
}

}  // namespace
