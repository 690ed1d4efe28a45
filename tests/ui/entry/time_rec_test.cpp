// The time-off entry dialog over the running program's seeded data, today
// fixed at 10 July 2026: who may change which entry, the captions, the date
// and hours checks before saving, and a day's entries stepped through and
// saved together -- where every entry is checked before anything is saved.
#include "app/ui/entry/time_rec.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <algorithm>
#include <memory>
#include <utility>

#include "app/records/time_off/holvane_lists.h"
#include "app/records/time_off/holvane_record.h"
#include "app/ui/application_globals.h"
#include "app/ui/controls/bt_combo.h"
#include "app/ui/controls/date_edit.h"
#include "app/ui/controls/num_edit.h"
#include "app/ui/user_rights.h"
#include "qt_support/screenshots.h"
#include "records/support/running_program.h"
#include "support/temp_folder.h"
#include "ui/support/children.h"
#include "ui/support/dialog_answers.h"
#include "ui/support/shown_message_boxes.h"
#include "ui/support/ui_settings.h"

namespace holvane::recordstest {
namespace {

using uitest::Child;

// Zero days back has a wording of its own; other limits name the number of days.
constexpr const char* kDaysPastZero =
    "Invalid edit / Employees may not add or edit Time Off entries before the current date.";
constexpr const char* kInvalidHours =
    "Invalid Hours entry / Holvane is unable to store the number of hours you have entered.  Please make an "
    "adjustment and try again.";

// Prepares the preferences and rights the dialog reads from global variables, and gives the tests
// short ways to load an entry, type into a field and take a snapshot of the saved rows.
class EntryDialogTest : public RunningProgramTest {
protected:
    void SetUp() override {
        RunningProgramTest::SetUp();
        // Set after the base has started the program, so these values are the ones in force when a
        // dialog opens. Seven days back from 10 July reaches 3 July.
        PrefEmpDaysPast = 7;
        PrefDefaultHours = 8;
        PrefHourFormat = "#,##0.00";
        PrefRecordInDays = false;
    }
    void TearDown() override {
        // These variables are global and would carry over into later tests, so the ones that grant
        // something go back to zero.
        PrefEmpDaysPast = 0;
        PrefDefaultHours = 0;
        UserRights = 0;
        RunningProgramTest::TearDown();
    }

    // Employee, reason and date together pick out the entry, so all three are set before Load()
    // reads the rest.
    static THolvaneRecClass Loaded(int32_t empID, int day, int32_t reasonID) {
        THolvaneRecClass entry;
        entry.EmpID = empID;
        entry.SetReasonID(reasonID);
        entry.SetWeekDate(July(day));
        entry.Load();
        return entry;
    }
    // Gives one text per row with the fields joined by "|", such as "1|7/10/2026|3|8". Tests
    // compare it before and after to show that nothing was written.
    std::vector<std::string> Entries() const {
        return Rows("tblHolvane", {"EmpID", "WeekDate", "ReasonID", "Hours"});
    }
    static void Type(TfrmHolvaneRec& dialog, const char* name, const std::string& text) {
        // Sets the text without focus or key events, so checks made on leaving a field do not run
        // here. ShownEntryDialogTest covers those.
        Child<QLineEdit>(dialog, name).setText(QString::fromStdString(text));
    }
    // The dialogs are not run modally, so the result stays at its starting value until OK accepts.
    static bool Saved(const TfrmHolvaneRec& dialog) { return dialog.result() == QDialog::Accepted; }

    // As a member it is built before SetUp runs, so the program already starts with this date and
    // format.
    uitest::ScopedUiSettings settings_{"mm/dd/yyyy", rtl::TFormatSettings{}, rtl::EncodeDate(2026, 7, 10)};
    ostest::TempFolder shots_;
};

// DialogEmpID is the employee whose calendar the dialog is opened for, EntryEmpID the one the
// entry belongs to; 0 stands for everybody. The third case needs the two to differ.
struct ReadOnlyCase {
    const char* Situation;
    int32_t DialogEmpID;
    int32_t EntryEmpID;
    int Day;
    int32_t ReasonID;
    int32_t Rights;
    int32_t DaysPast;
    bool ReadOnly;
    const char* Caption;
};

TEST_F(EntryDialogTest, DecidesWhoMayChangeAnEntryAndCaptionsIt) {
    // The entry of 6 July lies four days before today, so a limit of 7 allows it and a limit of 3
    // does not. Rights of 3 and 1 differ in one bit, and without it the own entry is locked. Even
    // 2047, with its eleven low bits all set, does not open a global entry from an employee's
    // calendar.
    const ReadOnlyCase cases[] = {
        {"global list without the global right", 0, 0, 6, 3, 3, 7, true, "Global Time Off Entry"},
        {"global list with the global right", 0, 0, 6, 3, RightGlobal | 3, 7, false,
         "Edit Global Time Off Entry"},
        {"a global entry on an employee's calendar", 1, 0, 6, 3, 2047, 7, true, "Global Time Off Entry"},
        {"own entry within the days back", 1, 1, 6, 1, 3, 7, false, "Edit Time Off Entry"},
        {"own entry past the days back", 1, 1, 6, 1, 3, 3, true, "Employee Time Off Entry"},
        {"another employee's entry", 3, 3, 6, 2, 3, 7, true, "Employee Time Off Entry"},
        {"own entry without the right to edit", 1, 1, 6, 1, 1, 7, true, "Employee Time Off Entry"},
    };
    const std::vector<std::string> before = Entries();
    for (const ReadOnlyCase& c : cases) {
        SCOPED_TRACE(c.Situation);
        UserRights = c.Rights;
        PrefEmpDaysPast = c.DaysPast;
        // The dialog is given a pointer to this entry, so the entry is declared first and outlives
        // it.
        THolvaneRecClass entry = Loaded(c.EntryEmpID, c.Day, c.ReasonID);
        TfrmHolvaneRec dialog;
        dialog.EmpID = c.DialogEmpID;
        dialog.Entry = &entry;
        // Called directly because the dialog is not shown; it fills the fields and settles the
        // read-only state from the values set above.
        dialog.FormActivate();
        EXPECT_EQ(dialog.ReadOnlyMode(), c.ReadOnly);
        EXPECT_EQ(dialog.windowTitle().toStdString(), c.Caption);
        EXPECT_EQ(Child<QPushButton>(dialog, "cmdOK").isEnabled(), !c.ReadOnly);
        EXPECT_EQ(Child<QComboBox>(dialog, "cboReasons").isEnabled(), !c.ReadOnly);
        EXPECT_EQ(Child<QLineEdit>(dialog, "txtDate").isReadOnly(), c.ReadOnly);
        EXPECT_EQ(Child<QPlainTextEdit>(dialog, "txtComments").isReadOnly(), c.ReadOnly);
        // isHidden() tells whether the button itself was hidden, which works in a window never
        // shown. isVisible() would be false in either case.
        EXPECT_EQ(Child<QWidget>(dialog, "spdDate").isHidden(), c.ReadOnly);
        EXPECT_EQ(Child<QLineEdit>(dialog, "txtDate").text().toStdString(), "07/06/2026");
        EXPECT_TRUE(
            qttest::SaveScreenshot(dialog, shots_.Path(), std::string("entry-") + c.Situation + ".png"));
    }
    // Opening an entry, whether locked or not, must not write anything.
    EXPECT_EQ(Entries(), before);
}

TEST_F(EntryDialogTest, ANewEntryStartsTodayWithTheDefaultHoursAndIsSaved) {
    // The same steps for an employee's own entry and for a global one, which has employee 0 and
    // needs RightGlobal on top.
    for (const auto& [empID, rights, caption] :
         {std::tuple{1, 3, "New Time Off Entry"},
          std::tuple{0, RightGlobal | 3, "New Global Time Off Entry"}}) {
        UserRights = rights;
        THolvaneRecClass entry;
        entry.EmpID = empID;
        TfrmHolvaneRec dialog;
        dialog.EmpID = empID;
        dialog.Entry = &entry;
        dialog.FormActivate();
        EXPECT_EQ(dialog.windowTitle().toStdString(), caption);
        EXPECT_EQ(Child<QLineEdit>(dialog, "txtDate").text().toStdString(), "07/10/2026");
        EXPECT_EQ(Child<QLineEdit>(dialog, "txtHours").text().toStdString(), "8.00");
        // The reason the list starts on. In the saved rows below it appears as reason 3.
        EXPECT_EQ(Child<TBTComboBox>(dialog, "cboReasons").currentText().toStdString(), "Holiday");
        Child<QPlainTextEdit>(dialog, "txtComments").setPlainText("dentist");
        dialog.cmdOKClick();
        EXPECT_TRUE(Saved(dialog)) << empID;
        EXPECT_TRUE(
            qttest::SaveScreenshot(dialog, shots_.Path(), "entry-new-" + std::to_string(empID) + ".png"));
    }
    const std::vector<std::string> rows = Entries();
    // The row joins the untouched defaults: today, the first reason and eight hours. The search
    // ignores where the new row stands in the table.
    EXPECT_NE(std::find(rows.begin(), rows.end(), "1|7/10/2026|3|8"), rows.end());
    EXPECT_NE(std::find(rows.begin(), rows.end(), "0|7/10/2026|3|8"), rows.end());
    const std::vector<std::string> comments = Rows("tblHolvane", {"EmpID", "Comments"});
    EXPECT_NE(std::find(comments.begin(), comments.end(), "1|dentist"), comments.end());
}

struct DateCase {
    int32_t DaysPast;
    int Day;
    const char* Message;  // nullptr: saved
};

TEST_F(EntryDialogTest, DatesFurtherBackThanEmployeesMayGoAreRefused) {
    // Each limit is tried on both sides. With 0, today passes and the 9th does not; with 7, the
    // 3rd is the last day allowed and the 2nd is one too far.
    const DateCase cases[] = {
        {0, 10, nullptr},
        {0, 9, kDaysPastZero},
        {7, 3, nullptr},
        {7, 2,
         "Invalid edit / Employees may not add or edit Time Off entries more than 7 days before the current "
         "date."},
    };
    for (const DateCase& c : cases) {
        SCOPED_TRACE(c.Day);
        PrefEmpDaysPast = c.DaysPast;
        // Made anew for each case, so the messages compared below belong to this case alone.
        uitest::DialogAnswers answers;
        THolvaneRecClass entry;
        entry.EmpID = 1;
        TfrmHolvaneRec dialog;
        dialog.EmpID = 1;
        dialog.Entry = &entry;
        dialog.FormActivate();
        // Days below 10 get a leading zero to fit the mm/dd/yyyy format: 3 becomes "07/03/2026".
        Type(dialog, "txtDate", "07/" + std::string(c.Day < 10 ? "0" : "") + std::to_string(c.Day) + "/2026");
        dialog.cmdOKClick();
        EXPECT_EQ(Saved(dialog), c.Message == nullptr);
        EXPECT_EQ(answers.Messages,
                  c.Message == nullptr ? std::vector<std::string>{} : std::vector<std::string>{c.Message});
    }
    // Two of the four cases save, so two of these six rows come from this test and the refused
    // ones added none.
    EXPECT_EQ(Entries().size(), 6U);
}

TEST_F(EntryDialogTest, EmploymentLimitsTheDate) {
    uitest::DialogAnswers answers;
    THolvaneRecClass entry;
    entry.EmpID = 1;
    TfrmHolvaneRec dialog;
    dialog.EmpID = 1;
    // Both dates are still allowed themselves; the loop tries the day before the first and the day
    // after the last.
    dialog.EmpStartDate = July(8);
    dialog.EmpEndDate = July(20);
    dialog.Entry = &entry;
    dialog.FormActivate();
    for (const char* date : {"07/07/2026", "07/21/2026"}) {
        Type(dialog, "txtDate", date);
        dialog.cmdOKClick();
    }
    EXPECT_FALSE(Saved(dialog));
    EXPECT_EQ(
        answers.Messages,
        (std::vector<std::string>{
            "Invalid Time Off date / The Date may not be before the employee's start date (07/08/2026).",
            "Invalid Time Off date / The Date may not be after the employee's termination date "
            "(07/20/2026)."}));
    // An empty date and an impossible one get different messages. The same dialog goes on being
    // used, since a refusal leaves it open.
    Type(dialog, "txtDate", "");
    dialog.cmdOKClick();
    Type(dialog, "txtDate", "13/45/2026");
    dialog.cmdOKClick();
    ASSERT_EQ(answers.Messages.size(), 4U);
    EXPECT_EQ(answers.Messages[2], "Time Off date required / Please enter a date for the Time Off entry.");
    // The first 22 characters are the title and its separator; the rest of the wording is left
    // open.
    EXPECT_EQ(answers.Messages[3].substr(0, 22), "Invalid date format / ");
    EXPECT_FALSE(Saved(dialog));
}

TEST_F(EntryDialogTest, HoursMustBeANumberTheTableCanHold) {
    // 20000 is the largest amount accepted, with or without the thousands separator, and half an
    // hour more is refused. The third value is a row in the reasons list: the accepted cases save
    // to the same employee and day, so they need different reasons to avoid the check for
    // duplicates.
    for (const auto& [typed, accepted, reason] :
         {std::tuple{"20000", true, 0}, std::tuple{"20,000.00", true, 1}, std::tuple{"20000.5", false, 2},
          std::tuple{"eight", false, 2}}) {
        SCOPED_TRACE(typed);
        uitest::DialogAnswers answers;
        THolvaneRecClass entry;
        entry.EmpID = 1;
        TfrmHolvaneRec dialog;
        dialog.EmpID = 1;
        dialog.Entry = &entry;
        dialog.FormActivate();
        Child<TBTComboBox>(dialog, "cboReasons").setCurrentIndex(reason);
        Type(dialog, "txtHours", typed);
        dialog.cmdOKClick();
        EXPECT_EQ(Saved(dialog), accepted);
        EXPECT_EQ(answers.Messages,
                  accepted ? std::vector<std::string>{} : std::vector<std::string>{kInvalidHours});
        // The separator must not change the number: "20,000.00" is stored as 20000.
        if (accepted) {
            EXPECT_EQ(entry.Hours(), 20000);
        }
    }
}

// The dialog shown and active, worked in as the user does: the focus moves
// between its fields, and every message box is a window of its own that
// takes the activation away while it is open.
class ShownEntryDialogTest : public EntryDialogTest {
protected:
    // The base prepares the running program first, because the dialog lists its reasons when it is
    // made. For that reason it is held by pointer and built here.
    void SetUp() override {
        EntryDialogTest::SetUp();
        UserRights = 3;
        entry_.EmpID = 1;
        dialog_ = std::make_unique<TfrmHolvaneRec>();
        dialog_->EmpID = 1;
        dialog_->Entry = &entry_;
        Activate();
    }
    void Activate() {
        dialog_->show();
        dialog_->activateWindow();
        // Focus events reach the fields only in an active window, so the tests wait for it. Tests
        // call Activate() again after a message box, which has taken the activation away.
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog_.get()));
    }
    // Puts the text in the field as the user types it, and leaves it with Tab.
    void TypeAndTab(const char* name, const QString& text) {
        auto& field = Child<QLineEdit>(*dialog_, name);
        // The field must have the focus before Tab is pressed; losing it is what starts the
        // field's check on leaving.
        field.setFocus(Qt::TabFocusReason);
        field.setText(text);
        QTest::keyClick(&field, Qt::Key_Tab);
    }
    // Goes through the button and not cmdOKClick(), so its connection to the handler is tested as
    // well.
    void PressOK() { Child<QPushButton>(*dialog_, "cmdOK").click(); }

    // Declared before dialog_, which points to it, so the dialog is destroyed first.
    THolvaneRecClass entry_;
    std::unique_ptr<TfrmHolvaneRec> dialog_;
    uitest::ShownMessageBoxes boxes_;
};

// Approval is not part of this edition: its controls are there, hidden, and
// whatever they hold never reaches the entry.
TEST_F(ShownEntryDialogTest, TheApprovalControlsAreHiddenAndChangeNothingSaved) {
    const std::vector<std::string> before = Entries();
    // The window is shown in SetUp, so a false isVisible() below means that the control itself is
    // hidden.
    auto& approved = Child<QCheckBox>(*dialog_, "chkApproved");
    EXPECT_EQ(approved.text().toStdString(), "Approved");
    EXPECT_FALSE(approved.isVisible());
    for (const auto& [name, label] :
         {std::pair{"txtApprovedBy", "Approved By"}, std::pair{"txtApprovedWhen", "Approved On"}}) {
        auto& edit = Child<QLineEdit>(*dialog_, name);
        EXPECT_TRUE(edit.isReadOnly()) << name;
        EXPECT_FALSE(edit.isVisible()) << name;
        const QList<QLabel*> labels = dialog_->findChildren<QLabel*>();
        // The caption is found through its buddy, the field it belongs to, which also checks that
        // each label is tied to the right edit.
        const auto buddy = std::find_if(labels.begin(), labels.end(),
                                        [&](const QLabel* shown) { return shown->buddy() == &edit; });
        // Ends the test before the end iterator would be read.
        ASSERT_NE(buddy, labels.end()) << name;
        EXPECT_EQ((*buddy)->text().toStdString(), label);
        EXPECT_FALSE((*buddy)->isVisible()) << name;
    }
    // click() works on a hidden button as long as it is enabled, so the tick changes although no
    // user could reach it.
    approved.click();
    PressOK();
    EXPECT_TRUE(Saved(*dialog_));
    // Exactly one row with the default values is expected on top of the old ones. Both lists are
    // sorted because the row order is not part of the check.
    std::vector<std::string> expected = before;
    expected.push_back("1|7/10/2026|3|8");
    std::vector<std::string> rows = Entries();
    std::sort(expected.begin(), expected.end());
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ(rows, expected);
}

TEST_F(ShownEntryDialogTest, HoursLeftEmptyAreRefusedAtOKAndNothingIsWritten) {
    const std::vector<std::string> before = Entries();
    // Leaving the field empty must neither bring up a message nor put a 0 in; the one message
    // expected below comes from OK.
    TypeAndTab("txtHours", "");
    PressOK();
    EXPECT_EQ(boxes_.Messages, std::vector<std::string>{kInvalidHours});
    EXPECT_FALSE(Saved(*dialog_));
    EXPECT_EQ(Child<QLineEdit>(*dialog_, "txtHours").text(), "") << "shown as it was left";
    // The second press shows that the first refusal did not quietly turn the empty field into a
    // valid 0.
    Activate();
    PressOK();
    EXPECT_EQ(boxes_.Messages.size(), 2U) << "OK once more takes no 0 either";
    EXPECT_FALSE(Saved(*dialog_));
    EXPECT_EQ(Entries(), before);
    Activate();
    // The same dialog then takes a proper number, so earlier refusals do not block it.
    TypeAndTab("txtHours", "4");
    PressOK();
    EXPECT_TRUE(Saved(*dialog_));
    EXPECT_EQ(entry_.Hours(), 4);
}

TEST_F(ShownEntryDialogTest, AMistypedDateIsToldOnceAndKeepsTheFocus) {
    // The check on leaving the date field brings up the message without OK being pressed.
    TypeAndTab("txtDate", "13/45/2026");
    ASSERT_EQ(boxes_.Messages.size(), 1U);
    EXPECT_EQ(boxes_.Messages[0].substr(0, 22), "Invalid date format / ");
    // The focus is back on the date even though Tab was pressed, so the user can correct it at
    // once.
    EXPECT_EQ(dialog_->focusWidget(), &Child<QLineEdit>(*dialog_, "txtDate"));
    EXPECT_TRUE(qttest::SaveScreenshot(*dialog_, shots_.Path(), "entry-mistyped-date.png"));
    Activate();
    PressOK();
    // The count goes from one to two: leaving the field and pressing OK must not each report the
    // same mistake.
    EXPECT_EQ(boxes_.Messages.size(), 2U) << "one message for OK";
    EXPECT_FALSE(Saved(*dialog_));
    EXPECT_EQ(dialog_->focusWidget(), &Child<QLineEdit>(*dialog_, "txtDate"));
}

// Ann's day of 6 July with her sick day added: her vacation, her sick day
// and the holiday everybody has, locked as the calendar locks them.
class EntryListTest : public EntryDialogTest {
protected:
    // The steps depend on each other: the sick day is added before the list loads, the lock is
    // taken on the loaded list, and the snapshot comes after the added row, so that comparing with
    // before_ shows changes made by the dialog alone.
    void SetUp() override {
        EntryDialogTest::SetUp();
        AppendRow("tblHolvane", {{"EmpID", 1},
                                 {"WeekDate", dataset::Variant::FromDate(July(6))},
                                 {"ReasonID", 2},
                                 {"Hours", 4.0},
                                 {"RecType", "E"}});
        list_.EmpID = 1;
        list_.FromDate = July(6);
        list_.ToDate = July(6);
        ASSERT_TRUE(list_.Load());
        // Two entries of employee 1 and the global one. The later tests rely on all three being
        // there.
        ASSERT_EQ(list_.Count(), 3);
        ASSERT_TRUE(list_.LockAll(kAnn));
        before_ = Entries();
        PrefEmpDaysPast = 7;
        window_ = std::make_unique<TfrmHolvaneRec>();
        window_->EmpID = 1;
        // The dialog works on the entries in list_ itself and not on copies, so the tests can look
        // at typed values in the list before anything is saved.
        window_->SetEntries(list_);
        window_->FormActivate();
    }
    // Finds an entry by its reason, which is different for each of the three, so the tests do not
    // depend on the order of the list. Gives -1 when no entry has the reason.
    int32_t IndexOf(int32_t reasonID) const {
        for (int32_t index = 0; index < list_.Count(); ++index)
            if (list_.GetItem(index).ReasonID() == reasonID) return index;
        return -1;
    }
    void ChooseReason(int32_t reasonID) {
        auto& reasons = Child<TBTComboBox>(*window_, "cboReasons");
        // The rows of the list are not the reason numbers, so findData turns the number into a
        // row. A choice made from code does not count as the user's, hence the direct call of the
        // handler next.
        reasons.setCurrentIndex(reasons.findData(reasonID));
        window_->cboReasonsClick();
    }
    // Shows the entry at `from`, types its date and steps to the one at `to`.
    void TypeDateAndStep(int32_t from, const std::string& date, int32_t to) {
        // Stepping is done by calling the scroll handler with the new index. The second step first
        // checks and takes over what was typed, and may be refused.
        window_->barScrollScroll(from);
        Type(*window_, "txtDate", date);
        window_->barScrollScroll(to);
    }
    // The dialog shows the entry at the index, its scroll bar standing on it.
    void ExpectShown(int32_t index) const {
        // Both are compared because a refused step has to put the scroll bar back as well as keep
        // the entry.
        EXPECT_EQ(window_->EntryIndex(), index);
        EXPECT_EQ(Child<QScrollBar>(*window_, "barScroll").value(), index);
    }

    THolvaneListClass list_;
    std::vector<std::string> before_;
    // Made once the program runs: it lists the reasons.
    std::unique_ptr<TfrmHolvaneRec> window_;
};

TEST_F(EntryListTest, StepsThroughTheDayAndSavesTogether) {
    TfrmHolvaneRec& dialog = *window_;
    auto& bar = Child<QScrollBar>(dialog, "barScroll");
    EXPECT_FALSE(bar.isHidden());
    // Positions count from 0, so three entries end at 2.
    EXPECT_EQ(bar.maximum(), 2);
    EXPECT_EQ(dialog.EntryIndex(), 0);
    EXPECT_TRUE(qttest::SaveScreenshot(dialog, shots_.Path(), "entry-list.png"));

    // Reason 3 is the holiday everybody has: among the employee's entries it can be looked at but
    // not changed.
    dialog.barScrollScroll(IndexOf(3));
    EXPECT_EQ(dialog.windowTitle().toStdString(), "Global Time Off Entry");
    EXPECT_TRUE(dialog.ReadOnlyMode());
    EXPECT_TRUE(qttest::SaveScreenshot(dialog, shots_.Path(), "entry-list-global.png"));

    dialog.barScrollScroll(IndexOf(2));
    EXPECT_EQ(dialog.windowTitle().toStdString(), "Edit Time Off Entry");
    Type(dialog, "txtHours", "6");
    // Stepping away moves the typed 6 hours into the list; the table is not touched until OK.
    dialog.barScrollScroll(IndexOf(1));
    EXPECT_EQ(list_.GetItem(IndexOf(2)).Hours(), 6);
    Type(dialog, "txtHours", "2");
    // Pressed while the vacation is shown, yet it must save the sick day changed earlier too, as
    // the two rows below show.
    dialog.cmdOKClick();
    EXPECT_TRUE(Saved(dialog));
    EXPECT_NE(Entries(), before_);
    const std::vector<std::string> rows = Entries();
    EXPECT_NE(std::find(rows.begin(), rows.end(), "1|7/6/2026|1|2"), rows.end());
    EXPECT_NE(std::find(rows.begin(), rows.end(), "1|7/6/2026|2|6"), rows.end());
}

TEST_F(EntryListTest, ADuplicateReasonIsToldOnTheEntryThatHasIt) {
    TfrmHolvaneRec& dialog = *window_;
    uitest::DialogAnswers answers;
    const int32_t sick = IndexOf(2);
    dialog.barScrollScroll(sick);
    // Turns the sick day into a second vacation on the same day, which makes the two entries
    // duplicates.
    ChooseReason(1);
    dialog.cmdOKClick();
    EXPECT_FALSE(Saved(dialog));
    ASSERT_EQ(answers.Messages.size(), 1U);
    EXPECT_EQ(answers.Messages[0].substr(0, 26), "Duplicate Holvane entry / ");
    EXPECT_EQ(dialog.EntryIndex(), sick);
    // The dialog must still point into the list at the entry that was changed, so the user
    // corrects the right one.
    EXPECT_EQ(dialog.Entry, &list_.GetItem(sick));
    EXPECT_EQ(Entries(), before_);
}

TEST_F(EntryListTest, EveryEntryIsCheckedBeforeAnythingIsSaved) {
    TfrmHolvaneRec& dialog = *window_;
    uitest::DialogAnswers answers;
    dialog.EmpStartDate = July(1);
    const int32_t vacation = IndexOf(1);
    const int32_t sick = IndexOf(2);
    // Moved past the days back, then left: stepping checks only the start date.
    TypeDateAndStep(sick, "07/02/2026", vacation);
    EXPECT_EQ(dialog.EntryIndex(), vacation);
    // A valid change to the entry being shown. It must not be saved as long as the other entry
    // fails.
    Type(dialog, "txtHours", "5");
    dialog.cmdOKClick();
    EXPECT_FALSE(Saved(dialog));
    // OK was pressed on the vacation, but the dialog goes to the sick day, whose date is at fault.
    ExpectShown(sick);
    EXPECT_EQ(Child<QLineEdit>(dialog, "txtDate").text().toStdString(), "07/02/2026");

    // An entry before the employee's start date, wherever it stands.
    Type(dialog, "txtDate", "07/06/2026");
    // Stepping away takes the corrected date into the list, which clears the first fault.
    dialog.barScrollScroll(vacation);
    // Set directly in the list, because stepping would refuse this date. 30 June is also more than
    // seven days back, yet the message expected is about the start date, so that check comes
    // first.
    list_.GetItem(sick).SetWeekDate(rtl::EncodeDate(2026, 6, 30));
    dialog.cmdOKClick();
    EXPECT_FALSE(Saved(dialog));
    EXPECT_EQ(dialog.EntryIndex(), sick);
    EXPECT_EQ(
        answers.Messages,
        (std::vector<std::string>{
            "Invalid edit / Employees may not add or edit Time Off entries more than 7 days before the "
            "current date.",
            "Invalid Time Off date / The Date may not be before the employee's start date (07/01/2026)."}));
    // After two refusals the table is as it was, without the valid 5 hours of the vacation either.
    EXPECT_EQ(Entries(), before_);
}

TEST_F(EntryListTest, SteppingAwayFromAnEntryBeforeTheStartOrWithBadHoursIsRefused) {
    TfrmHolvaneRec& dialog = *window_;
    uitest::DialogAnswers answers;
    dialog.EmpStartDate = July(5);
    const int32_t shown = IndexOf(1);
    const int32_t other = IndexOf(2);
    // 4 July is one day before the start date, so this step is refused and the entry stays on
    // show.
    TypeDateAndStep(shown, "07/04/2026", other);
    // The date is put right first, so that the next refusal comes from the hours alone.
    Type(dialog, "txtDate", "07/06/2026");
    Type(dialog, "txtHours", "x");
    dialog.barScrollScroll(other);
    ExpectShown(shown);
    // The message on stepping has its whole text in the title and nothing after the separator,
    // unlike the one OK gives for the same fault. Bad hours get the same message in both places.
    EXPECT_EQ(answers.Messages,
              (std::vector<std::string>{
                  "The time off date may not be before the employee's start date (07/05/2026). / ",
                  kInvalidHours}));
}

}  // namespace
}  // namespace holvane::recordstest
