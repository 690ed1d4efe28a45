// The main window's calendar, balances and day list over the main data
// module on the seeded data folder, today fixed at Wednesday 8 July 2026:
// the drops of reasons and entries with what they write, the trash, the
// day list by rights, and the balances grid's cells.
#include <gtest/gtest.h>

#include <QTest>
#include <algorithm>
#include <memory>

#include "app/records/balances/accrual_errors.h"
#include "app/records/data/deleted_data_module.h"
#include "app/records/data/sample_data.h"
#include "app/records/time_off/holvane_fills.h"
#include "app/records/time_off/holvane_lists.h"
#include "app/ui/application_globals.h"
#include "app/ui/dialogs/pick_date.h"
#include "app/ui/entry/time_rec.h"
#include "app/ui/lists/alt_registry.h"
#include "app/ui/lists/undelete.h"
#include "app/ui/main_window/balances_grid.h"
#include "app/ui/main_window/day_list.h"
#include "app/ui/main_window/main_window.h"
#include "app/ui/main_window/main_window_calendar.h"
#include "app/ui/main_window/main_window_data.h"
#include "app/ui/user_rights.h"
#include "engine/components/engine_component.h"
#include "platform/desktop/program_settings.h"
#include "platform/rtl/clock.h"
#include "platform/widgets/scroll_width.h"
#include "qt_support/screenshots.h"
#include "records/support/data_module_fixture.h"
#include "records/support/shared_data.h"
#include "report/support/fake_printers.h"
#include "support/helper_process.h"
#include "ui/support/dialog_answers.h"

namespace holvane::recordstest {
namespace {

rtl::TDateTime July(int day) {
    return rtl::EncodeDate(2026, 7, day);
}

// Entries are 8 hours unless a test builds its own row. Type "E" goes with an employee's ID; the
// company's entries use type "G" with EmpID 0.
TSampleRow Entry(int32_t empID, int day, int32_t reasonID, const char* type, const char* comments = "") {
    return {{"EmpID", empID}, {"WeekDate", July(day)}, {"ReasonID", reasonID},
            {"Hours", 8.0},   {"RecType", type},       {"Comments", comments}};
}

// The globals the window reads, put back after each test.
struct TSavedGlobals {
    // The default initialisers take the copies at the moment the object is built, so it has to
    // exist before anything assigns these globals.
    std::string User = CurrentUser;
    int32_t Rights = UserRights;
    int32_t EmpID = UserEmpID;
    int32_t DeptID = UserDeptID;
    int32_t DaysPast = PrefEmpDaysPast;
    float DefaultHours = PrefDefaultHours;
    std::string DateFormat = ProgramDateFormat;
    std::string HourFormat = PrefHourFormat;
    uint16_t UserMonth = PrefUserMonth;
    uint16_t UserDay = PrefUserDay;
    ~TSavedGlobals() {
        CurrentUser = User;
        UserRights = Rights;
        UserEmpID = EmpID;
        UserDeptID = DeptID;
        PrefEmpDaysPast = DaysPast;
        PrefDefaultHours = DefaultHours;
        ProgramDateFormat = DateFormat;
        PrefHourFormat = HourFormat;
        PrefUserMonth = UserMonth;
        PrefUserDay = UserDay;
    }
};

// The seed with Dunn (dept 1) starting on the 8th and a company holiday on
// Thursday the 9th; the calendar shows 5 July to 1 August. Brown (EmpID 2,
// the "employee" user) may go back three days.
class MainCalendar : public DataModuleTest {
protected:
    // The extra rows go in through a connection that is closed again before Start, so the module
    // opens on data that already holds Dunn and the holiday. The globals are set before the
    // calendar is built.
    void SetUp() override {
        DataModuleTest::SetUp();
        {
            FixtureConnection connection(data_.Path());
            AppendRows(kFixtureSession, kFixtureDatabase, "Employee",
                       {{{"EmpID", 4},
                         {"LastName", "Dunn"},
                         {"FirstName", "Dee"},
                         {"DeptID", 1},
                         {"ActiveFlag", true},
                         {"EligibleFlag", true},
                         {"StartDate", July(8)}}});
            AppendRows(kFixtureSession, kFixtureDatabase, "Holvane", {Entry(0, 9, 3, "G")});
        }
        zeltra::GlobalEngine->SetActive(false);
        Start();
        // A fatal failure here ends SetUp. googletest then skips the test body but still runs
        // TearDown, where resetting the pointers not yet filled does nothing.
        ASSERT_FALSE(StartupFailed);
        // The global borrows the module that module_ owns, which is why TearDown clears it before
        // the base class takes the module down.
        HolvaneDataMod = module_.get();
        deleted_ = std::make_unique<TDeletedDataMod>(private_.Path());
        CurrentUser = "employee";
        UserRights = RightViewOwn | RightEditOwn;
        UserEmpID = 2;
        UserDeptID = 1;
        PrefEmpDaysPast = 3;
        PrefDefaultHours = 8;
        ProgramDateFormat = "mm/dd/yyyy";
        PrefHourFormat = "#0.00";
        PrefUserMonth = 1;
        PrefUserDay = 1;
        calendar_ = std::make_unique<TMainCalendar>(panel_, employee_, timer_, TCalendarHost{});
    }
    // What uses the data module goes first: the window, the calendar and the deleted-data module,
    // then the global pointer, and the module itself last.
    void TearDown() override {
        window_.reset();
        calendar_.reset();
        deleted_.reset();
        HolvaneDataMod = nullptr;
        DataModuleTest::TearDown();
    }

    // The calendar works on the same employee_ object, so changing it here switches the calendar
    // to another employee. The record is loaded before the entries that depend on it, and 5 July
    // 2026 is a Sunday, so the weeks start exactly there.
    void Show(int32_t empID) {
        employee_.EmpID = empID;
        employee_.Load();
        calendar_->ShowWeeksFrom(July(5));
        calendar_->LoadCalendarEntries();
    }
    TCalendarCells& Cells() { return calendar_->Cells(); }
    // Turns a day of July into {column, row} with the 5th at {0, 0}: the 13th gives 8 % 7 = 1 and
    // 8 / 7 = 1, so {1, 1}. Days before the 5th are outside the weeks shown and give no usable
    // cell.
    static TCellPos CellOf(int day) { return {(day - 5) % 7, (day - 5) / 7}; }

    // "day reason" of the employee's rows (EmpID as stored) in July.
    static std::vector<std::string> Rows(int32_t empID) {
        // Reads the table afresh instead of asking the calendar, so a test can compare what was
        // written with what is shown. The filter is on the stored EmpID: 0 finds the company's
        // entries, and a negative ID finds an employee's withdrawals.
        THolvaneReportListClass list;
        list.EmpSelector = hsEveryRow;
        list.FromDate = July(1);
        list.ToDate = July(31);
        list.Load();
        std::vector<std::string> rows;
        for (int i = 0; i < list.Count(); ++i)
            if (list.GetItem(i).EmpID == empID)
                rows.push_back(std::to_string(static_cast<int>(list.GetItem(i).WeekDate() - July(1)) + 1) +
                               " " + list.GetItem(i).GetReasonName());
        // The sort is by text, not by day, so "10 Vacation" would come before "9 Sick". Expected
        // lists have to be written in that order.
        std::sort(rows.begin(), rows.end());
        return rows;
    }
    // Loads the entry by employee, day and reason into a new record, so the answer comes from the
    // stored row and not from a copy the calendar holds. An empty string means nobody has it
    // locked.
    static std::string LockHolder(int32_t empID, int day, int32_t reasonID) {
        THolvaneRecClass entry;
        entry.EmpID = empID;
        entry.SetWeekDate(July(day));
        entry.SetReasonID(reasonID);
        entry.Load();
        return entry.LockedBy();
    }
    // Writes through the running module's session, unlike SetUp, which used the fixture's own. The
    // tests call it before Show or StartWindow, so that the rows are there when the cells are
    // loaded.
    static void Add(const std::vector<TSampleRow>& rows) {
        AppendRows(kHolvaneSession, kHolvaneDatabase, "Holvane", rows);
    }

    // Declared first among these members, so it copies the globals before SetUp changes them and
    // restores them after the members below are destroyed.
    TSavedGlobals saved_;
    rtl::TScopedFixedClock today_{July(8)};
    // The panel, the timer and the employee are handed to the calendar, so they are declared
    // before it and outlive it.
    QWidget panel_;
    QTimer timer_;
    TEmployeeRecClass employee_;
    std::unique_ptr<TDeletedDataMod> deleted_;
    std::unique_ptr<TMainCalendar> calendar_;
    std::unique_ptr<TfrmMain> window_;
    static constexpr const char* kHolvaneSession = "HVSession";
    static constexpr const char* kHolvaneDatabase = "HolvaneDatabase";
};

TEST_F(MainCalendar, AReasonOnThreeSelectedDaysOneADuplicateIsToldAndTheOthersAreWritten) {
    // The 8th already has reason 2, so of the three days dropped on, two can be written and one is
    // a duplicate. The failure in the middle must not stop the 9th.
    Add({Entry(2, 8, 2, "E")});
    Show(2);
    for (int day : {7, 8, 9}) Cells().ToggleCell(CellOf(day));
    // While this object lives it answers the dialogs and records messages as "title / text".
    // Without it a message box would wait for a user.
    uitest::DialogAnswers answers;
    EXPECT_TRUE(calendar_->grdCalendarDragOver(TDragSource::ReasonList, CellOf(8)));
    EXPECT_EQ(DropReason(Cells(), CellOf(8), 2, employee_), 2);
    ASSERT_EQ(answers.Messages.size(), 1u);
    // The 24 characters are the title and the separator; the rest of the message is left
    // unchecked.
    EXPECT_EQ(answers.Messages[0].substr(0, 24), "Duplicate entry error / ");
    EXPECT_EQ(Rows(2), (std::vector<std::string>{"7 Sick", "8 Sick", "9 Sick"}));
    // The drop also clears the selection and refreshes the cells: the 9th shows the new entry
    // last, after the company holiday, and the 7th has just the one.
    EXPECT_TRUE(Cells().SelectedCells().empty());
    EXPECT_EQ(Cells().Entries(CellOf(9)).back().ReasonName, "Sick");
    EXPECT_EQ(Cells().Entries(CellOf(7)).size(), 1u);
}

TEST_F(MainCalendar, ASelectionHoldingADayThatIsNotOpenTakesNoReason) {
    struct TCase {
        int32_t EmpID;
        int32_t DaysPast;
        std::vector<int> Selected;
        int DropDay;
    };
    // In both cases the day dropped on is open itself, and another selected day bars the whole
    // drop. With today the 8th and two days back, the limit is the 6th, so the 5th is closed.
    const std::vector<TCase> cases = {
        {2, 2, {5, 7}, 7},     // the 5th lies before the days-back limit
        {4, 3, {7, 8, 9}, 8},  // Dunn starts on the 8th
    };
    for (const TCase& test : cases) {
        PrefEmpDaysPast = test.DaysPast;
        Show(test.EmpID);
        for (int day : test.Selected) Cells().ToggleCell(CellOf(day));
        const std::vector<std::string> before = Rows(test.EmpID);
        EXPECT_FALSE(calendar_->grdCalendarDragOver(TDragSource::ReasonList, CellOf(test.DropDay)));
        // The drop is tried although the drag was refused, which shows that DropReason checks the
        // days itself: it returns 0 and leaves the rows as they were.
        EXPECT_EQ(DropReason(Cells(), CellOf(test.DropDay), 1, employee_), 0);
        EXPECT_EQ(Rows(test.EmpID), before);
    }
    // Showing the employee again has to drop the old selection. Were the 7th to the 9th still
    // selected, the closed 7th would bar the drop on the 9th as well.
    Show(4);
    EXPECT_FALSE(calendar_->grdCalendarDragOver(TDragSource::ReasonList, CellOf(7)));
    EXPECT_TRUE(calendar_->grdCalendarDragOver(TDragSource::ReasonList, CellOf(9))) << "a day alone";
    EXPECT_FALSE(calendar_->grdCalendarDragOver(TDragSource::Other, CellOf(9)));
}

TEST_F(MainCalendar, AMovedEntryLeavesNoLockAndOntoItsOwnDayNothingHappens) {
    Add({Entry(2, 10, 1, "E")});
    Show(2);
    calendar_->grdCalendarMouseDown(CellOf(10), Qt::LeftButton, Qt::NoModifier);
    // Index is the position of the grabbed entry within its cell, and -1 when nothing was grabbed.
    ASSERT_EQ(calendar_->DragRecord().Index, 0);
    EXPECT_EQ(LockHolder(2, 10, 1), "") << "a drag holds no lock";
    // Dropping on the entry's own day writes nothing and does not end the drag either: the next
    // check accepts the 13th without a new mouse press. The real move after it does end the drag,
    // so the 14th is refused.
    calendar_->grdCalendarDragDrop(TDragSource::Calendar, CellOf(10));
    EXPECT_EQ(Rows(2), std::vector<std::string>{"10 Vacation"});
    EXPECT_TRUE(calendar_->grdCalendarDragOver(TDragSource::Calendar, CellOf(13)));
    calendar_->grdCalendarDragDrop(TDragSource::Calendar, CellOf(13));
    EXPECT_EQ(Rows(2), std::vector<std::string>{"13 Vacation"});
    EXPECT_EQ(LockHolder(2, 13, 1), "");
    EXPECT_EQ(Cells().Entries(CellOf(13)).back().ReasonName, "Vacation");
    EXPECT_TRUE(Cells().Entries(CellOf(10)).empty());
    EXPECT_FALSE(calendar_->grdCalendarDragOver(TDragSource::Calendar, CellOf(14))) << "the drag ended";
}

TEST_F(MainCalendar, AMoveKeepsWhatAnotherCopySavedWhileTheEntryWasDragged) {
    Add({Entry(2, 10, 1, "E", "a long weekend")});
    Show(2);
    calendar_->grdCalendarMouseDown(CellOf(10), Qt::LeftButton, Qt::NoModifier);
    ASSERT_EQ(calendar_->DragRecord().Index, 0);
    {
        // A second process changes the stored entry to 4 hours with a new comment after the mouse
        // press. It can do so because a drag holds no lock. The braces end the helper before the
        // drop.
        ostest::HelperProcess other(std::string(HOLVANE_TEST_HELPER_DIR) + "/entries_user");
        ASSERT_EQ(other.Ask("open " + data_.Path()), "ok");
        ASSERT_EQ(other.Ask("change bob 2 10 1 4 only the morning"), "ok 1 ");
    }
    // The drop has to read the row again. Writing back the copy taken at the mouse press would
    // restore 8 hours and "a long weekend" and lose the other user's change.
    calendar_->grdCalendarDragDrop(TDragSource::Calendar, CellOf(13));
    EXPECT_EQ(Rows(2), std::vector<std::string>{"13 Vacation"});
    THolvaneRecClass moved;
    moved.EmpID = 2;
    moved.SetWeekDate(July(13));
    moved.SetReasonID(1);
    moved.Load();
    EXPECT_EQ(moved.Hours(), 4.0f);
    EXPECT_EQ(moved.Comments(), "only the morning");
    EXPECT_EQ(moved.LockedBy(), "");
    EXPECT_EQ(Cells().Entries(CellOf(13)).back().Comments, "only the morning");
}

TEST_F(MainCalendar, TheTrashDeletesAnOwnEntryAndWithdrawsAGlobalOneForThisEmployeeOnly) {
    // Two kinds of drop follow. Brown's own entry is deleted and kept for undeleting. The
    // company's entry cannot be deleted for him alone, so a row under the negated EmpID, -2, hides
    // it from his calendar.
    Add({Entry(2, 10, 1, "E")});
    Show(2);
    EXPECT_FALSE(calendar_->TrashFull());
    calendar_->grdCalendarMouseDown(CellOf(10), Qt::LeftButton, Qt::NoModifier);
    EXPECT_TRUE(calendar_->imgTrashDragOver(TDragSource::Calendar));
    calendar_->imgTrashDragDrop();
    EXPECT_TRUE(Rows(2).empty());
    EXPECT_TRUE(HasDeletedHolvane(2));
    EXPECT_TRUE(calendar_->TrashFull());
    EXPECT_TRUE(Cells().Entries(CellOf(10)).empty());

    calendar_->grdCalendarMouseDown(CellOf(9), Qt::LeftButton, Qt::NoModifier);
    ASSERT_EQ(calendar_->DragRecord().Record.EmpID, 0) << "the company holiday";
    // A company entry can be grabbed, but just the trash takes it; no other day does.
    EXPECT_FALSE(calendar_->grdCalendarDragOver(TDragSource::Calendar, CellOf(10))) << "a global entry stays";
    calendar_->imgTrashDragDrop();
    EXPECT_EQ(Rows(-2), (std::vector<std::string>{"6 Holiday", "9 Holiday"}));
    EXPECT_EQ(Rows(0).size(), 2u) << "the company's entries stay";
    // Showing Brown again proves that the withdrawal is honoured on loading, not merely removed
    // from the cell. Adams has no such row and keeps the holiday.
    Show(2);
    EXPECT_TRUE(Cells().Entries(CellOf(9)).empty());
    Show(1);
    ASSERT_EQ(Cells().Entries(CellOf(9)).size(), 1u) << "Adams keeps it";
    EXPECT_EQ(Cells().Entries(CellOf(9))[0].RecType, "G");
    // The trash belongs to the employee shown, so it is empty for Adams although Brown has a
    // deleted entry.
    EXPECT_FALSE(calendar_->TrashFull());
}

TEST_F(MainCalendar, ADoubleClickEditsTheDaysLockedEntriesWithTheEmployeesDates) {
    Add({Entry(2, 10, 1, "E"), Entry(2, 10, 2, "E")});
    Show(2);
    // Set in memory after the record was loaded and not saved, so the dialog can have this date
    // from employee_ alone.
    employee_.EndDate = July(31);
    std::vector<std::string> seen;
    // The callback runs while the dialog is open, the one moment when the lock can be seen. It
    // notes the EmpID, whether the start and end dates match (1 for yes), the number of entries
    // and the lock holder, then cancels.
    uitest::DialogAnswers answers([&seen](QDialog& dialog) {
        auto& entries = dynamic_cast<TfrmHolvaneRec&>(dialog);
        seen.push_back(std::to_string(entries.EmpID) + " " +
                       std::to_string(entries.EmpStartDate == rtl::EncodeDate(2021, 5, 10)) + " " +
                       std::to_string(entries.EmpEndDate == July(31)) + " " +
                       std::to_string(entries.EntryList()->Count()) + " " + LockHolder(2, 10, 1));
        dialog.reject();
    });
    Cells().SetCurrent(CellOf(10));
    calendar_->grdCalendarDblClick();
    EXPECT_EQ(seen, std::vector<std::string>{"2 1 1 2 employee"}) << "locked while the dialog is open";
    EXPECT_EQ(LockHolder(2, 10, 1), "") << "unlocked after";

    // Deletes both entries behind the calendar's back, each locked first under the same name that
    // deletes it. The cell still shows them, so the next double click is what finds them gone.
    THolvaneListClass gone;
    gone.EmpID = 2;
    gone.FromDate = gone.ToDate = July(10);
    gone.Load();
    ASSERT_EQ(gone.Count(), 2);
    for (int i = 0; i < gone.Count(); ++i) {
        ASSERT_TRUE(gone.GetItem(i).Lock("someone"));
        ASSERT_TRUE(gone.GetItem(i).Delete("someone"));
    }
    calendar_->grdCalendarDblClick();
    EXPECT_EQ(answers.Messages,
              std::vector<std::string>{
                  "Missing Time Off entry / This Time Off entry has been deleted by another user."});
    EXPECT_TRUE(Cells().Entries(CellOf(10)).empty()) << "reloaded";
    // The count is still one because no second dialog opened: the message and the reload took its
    // place.
    EXPECT_EQ(seen.size(), 1u);
}

TEST_F(MainCalendar, TheFullTrashOpensTheUndeleteWindowForTheEmployeesEntries) {
    Add({Entry(2, 10, 1, "E")});
    Show(2);
    calendar_->grdCalendarMouseDown(CellOf(10), Qt::LeftButton, Qt::NoModifier);
    // Something has to be in the trash first, since the double click under test is the one on a
    // full trash.
    calendar_->imgTrashDragDrop();
    ASSERT_TRUE(calendar_->TrashFull());
    std::vector<std::string> seen;
    // Plays the user in the undelete window: notes the employee, the kind of restore and the
    // number of rows, then picks the first row and confirms. Without a chosen row there would be
    // nothing to restore.
    uitest::DialogAnswers answers([&seen](QDialog& dialog) {
        auto& window = dynamic_cast<TfrmUnDelete&>(dialog);
        seen.push_back(std::to_string(window.EmpID) + window.RestoreKind() + " " +
                       std::to_string(window.lstDeleted().count()));
        window.lstDeleted().setCurrentRow(0);
        window.cmdOKClick();
    });
    calendar_->imgTrashDblClick();
    EXPECT_EQ(seen, std::vector<std::string>{"2T 1"});
    EXPECT_EQ(Rows(2), std::vector<std::string>{"10 Vacation"}) << "restored";
    EXPECT_EQ(Cells().Entries(CellOf(10)).size(), 1u) << "reloaded";
}

TEST_F(MainCalendar, OnlyTheUsersOwnEmployeeDragsEntriesAndOnlyFromOpenDays) {
    Add({Entry(2, 5, 1, "E"), Entry(1, 9, 1, "E")});
    // Two days back from the 8th is the 6th, so Brown's entry on the 5th is closed although it is
    // his own. Adams's entry on the 9th lies ahead of today, so there it is the owner that counts
    // and not the date.
    PrefEmpDaysPast = 2;
    Show(2);
    calendar_->grdCalendarMouseDown(CellOf(5), Qt::LeftButton, Qt::NoModifier);
    EXPECT_EQ(calendar_->DragRecord().Index, -1) << "before the days-back limit";
    Show(1);
    calendar_->grdCalendarMouseDown(CellOf(9), Qt::LeftButton, Qt::NoModifier);
    EXPECT_EQ(calendar_->DragRecord().Index, -1) << "another employee's";
}

TEST_F(MainCalendar, TheDayListShowsEmployeeLinesBeforeGlobalOnesByRights) {
    Add({Entry(1, 9, 2, "E", "dentist")});
    QWidget panel;
    panel.resize(300, 127);
    TDayList dayList(panel);
    // A line begins with the entry's type, E or G, directly before the name, so the expected texts
    // check the grouping as well as the names.
    const auto lines = [&dayList] {
        std::vector<std::string> texts;
        for (int i = 0; i < dayList.List().count(); ++i)
            texts.push_back(dayList.List().item(i)->text().toStdString());
        return texts;
    };
    struct TCase {
        int32_t Rights;
        int32_t EmpID;
        std::vector<std::string> Lines;
    };
    // The company holiday appears once for each employee the user may see. Department 1 has Adams,
    // Brown and Dunn; Clark joins with the right to view everyone. Within a type the names are in
    // alphabetical order.
    const std::vector<TCase> cases = {
        {RightViewOwn, 1, {"EAdams, Ann - Sick (dentist)", "GAdams, Ann - Holiday"}},
        {RightViewOwn | RightViewDept,
         2,
         {"EAdams, Ann - Sick (dentist)", "GAdams, Ann - Holiday", "GBrown, Bob - Holiday",
          "GDunn, Dee - Holiday"}},
        {RightViewOwn | RightViewAll,
         2,
         {"EAdams, Ann - Sick (dentist)", "GAdams, Ann - Holiday", "GBrown, Bob - Holiday",
          "GClark, Cy - Holiday", "GDunn, Dee - Holiday"}},
    };
    for (const TCase& test : cases) {
        UserRights = test.Rights;
        UserEmpID = test.EmpID;
        // The day view is built for the rights in force, so it must be rebuilt after they change
        // and before the list loads a day from it.
        module_->RebuildDayView(UserRights);
        dayList.LoadDayView(July(9));
        EXPECT_EQ(lines(), test.Lines);
    }
    EXPECT_EQ(dayList.DateLabel().text(), "Entries for Thursday,  July 9");
    // This right alone lets the user see no entries. The label moves on to the 10th, while the
    // five lines of the case before remain.
    UserRights = RightEmployeeInfo;
    dayList.LoadDayView(July(10));
    EXPECT_EQ(lines().size(), 5u) << "no right to see entries keeps the list";
    EXPECT_EQ(dayList.DateLabel().text(), "Entries for Friday,  July 10");
}

}  // namespace
}  // namespace holvane::recordstest

namespace holvane::recordstest {
namespace {

// The window over the module, its first tick driven by the test.
class MainWindowCalendar : public MainCalendar {
protected:
    // Builds the window on the module that SetUp started and brings it to the state after its
    // first tick. Tests that need other rows add them before this call; those that need other
    // rights change them afterwards and fill the lists again.
    TfrmMain& StartWindow(TMainWindowOpeners openers = {}) {
        // Static, so that the service outlives every window that is given its address.
        static const reporttest::TFakePrinterService printers({{"Laser"}}, "Laser");
        records_ = std::make_unique<TMainWindowData>(*module_);
        window_ = std::make_unique<TfrmMain>(*records_, std::move(openers), &printers);
        window_->resize(760, 560);
        window_->show();
        window_->activateWindow();
        // Runs the event loop until the window reports its start. This is EXPECT because ASSERT
        // returns without a value and cannot be used in a function that returns a reference.
        EXPECT_TRUE(QTest::qWaitFor([this] { return window_->Started(); }));
        window_->Timer1Timer();
        return *window_;
    }
    // The window works on records_, so it is destroyed first. The base class resets window_ once
    // more, which does nothing on an empty pointer.
    void TearDown() override {
        window_.reset();
        records_.reset();
        MainCalendar::TearDown();
    }
    // Finds a reason by the key kept in its own column, because the row number depends on the sort
    // order. Returns -1 when the reason has no row.
    static int RowOfReason(TBalancesGrid& balances, int32_t reasonID) {
        for (int row = 0; row < balances.Grid().RowCount(); ++row)
            if (balances.Grid().Cells(bcReasonID, row).toInt() == reasonID) return row;
        return -1;
    }

    std::unique_ptr<TMainWindowData> records_;
};

TEST_F(MainWindowCalendar, FromSunday24March2024TheMonthsAndTheAsOfDate) {
    TfrmMain& window = StartWindow();
    window.ShowWeeksFrom(rtl::EncodeDate(2024, 3, 24));
    EXPECT_EQ(window.findChild<QLabel*>("lblMonth")->text(), "March 2024 - April 2024");
    EXPECT_EQ(window.findChild<QLabel*>("pnlAsOfDate")->text(), "04/13/2024");
    EXPECT_EQ(window.Calendar().Cells().Text({0, 1}), "03/31/2024");
    EXPECT_EQ(DayNumber(window.Calendar().Cells(), {1, 1}).Text, "Apr 01");
}

TEST_F(MainWindowCalendar, EveryScrollStepMovesTheAsOfDateWithTheWeeks) {
    TfrmMain& window = StartWindow();
    window.ShowWeeksFrom(rtl::EncodeDate(2024, 3, 24));
    TMainCalendar& calendar = window.Calendar();
    const auto asOfText = [&window] { return window.findChild<QLabel*>("pnlAsOfDate")->text(); };
    // Pressing the button scrolls one week at once, from 13 to 20 April, and each ScrollStep while
    // it is held adds another. After the release ScrollStep returns false and moves nothing, so
    // the later press on Up starts from the 27th.
    calendar.spdCalendarScrollMouseDown("spdCalendarDown");
    EXPECT_EQ(asOfText(), "04/20/2024");
    EXPECT_TRUE(calendar.ScrollStep()) << "the button is still held";
    EXPECT_EQ(asOfText(), "04/27/2024");
    calendar.spdCalendarScrollMouseUp();
    EXPECT_FALSE(calendar.ScrollStep());
    calendar.spdCalendarScrollMouseDown("spdCalendarUp");
    calendar.spdCalendarScrollMouseUp();
    EXPECT_EQ(asOfText(), "04/20/2024");
    // The balances must be reckoned for the same date as the label shows, so the grid's own value
    // is checked too.
    EXPECT_EQ(window.Balances().AsOf(), rtl::EncodeDate(2024, 4, 20));
}

TEST_F(MainWindowCalendar, TheDatesButtonsMoveTheWeeksAndTheAsOfDate) {
    TfrmMain& window = StartWindow();
    std::vector<std::string> shown;
    // Both buttons open the same picker, and both get the same answer, 24 March 2024. The date it
    // opens with is noted before it is overwritten.
    uitest::DialogAnswers answers([&shown](QDialog& dialog) {
        auto& picker = dynamic_cast<TfrmPickDate&>(dialog);
        shown.push_back(picker.DateText);
        picker.DateText = "03/24/2024";
        picker.accept();
    });
    window.findChild<widgets::TSpeedButton*>("spdDate")->click();
    EXPECT_EQ(window.findChild<QLabel*>("lblMonth")->text(), "March 2024 - April 2024");
    EXPECT_EQ(window.findChild<QLabel*>("pnlAsOfDate")->text(), "04/13/2024");
    // This button changes the as-of date alone. The weeks stay, so the month caption is the same
    // as after the first button.
    window.findChild<widgets::TSpeedButton*>("spdAsOfDate")->click();
    EXPECT_EQ(shown, (std::vector<std::string>{"07/08/2026", "04/13/2024"}));
    EXPECT_EQ(window.findChild<QLabel*>("pnlAsOfDate")->text(), "03/24/2024");
    EXPECT_EQ(window.findChild<QLabel*>("lblMonth")->text(), "March 2024 - April 2024");
}

// Today is in July 2026; the balances are looked at as of a day in the next year.
TEST_F(MainWindowCalendar, TheTimeOffListsOpenAtTheAsOfDateOfTheBalances) {
    std::vector<std::pair<int32_t, rtl::TDateTime>> opened;
    TMainWindowOpeners openers;
    openers.TimeList = [&opened](QWidget&, int32_t empID, const QString&, int, rtl::TDateTime asOfDate) {
        opened.emplace_back(empID, asOfDate);
    };
    TfrmMain& window = StartWindow(std::move(openers));
    window.Balances().SetAsOfDate(rtl::EncodeDate(2027, 1, 2));
    // The argument false opens the list for the selected employee, 2, and true opens it with EmpID
    // 0. Both must carry the as-of date, not today's.
    window.mnuHolvaneViewClick(false);
    window.mnuHolvaneViewClick(true);
    const rtl::TDateTime asOf = rtl::EncodeDate(2027, 1, 2);
    EXPECT_EQ(opened, (std::vector<std::pair<int32_t, rtl::TDateTime>>{{2, asOf}, {0, asOf}}));
}

TEST_F(MainWindowCalendar, TheEmployeeUserSeesHisOwnEmployeeAndTheReasonsSorted) {
    TfrmMain& window = StartWindow();
    ASSERT_EQ(window.EmpBox().count(), 1);
    EXPECT_EQ(window.EmpBox().currentText(), "Brown, Bob");
    EXPECT_EQ(window.SelectedEmployee().EmpID, 2);
    EXPECT_TRUE(window.Calendar().ReasonBox().isEnabled());
    EXPECT_TRUE(ReasonsExist);
    widgets::TStringAlignGrid& grid = window.Balances().Grid();
    // The three reasons start in ascending order with Holiday first. A click on the header of the
    // sorted column turns the order round, and whole rows move, so the ID beside Vacation is still
    // 1.
    ASSERT_EQ(grid.RowCount(), 3);
    EXPECT_EQ(grid.Cells(bcReason, 0), "Holiday");
    EXPECT_EQ(grid.Cells(bcReason, 2), "Vacation");
    window.Balances().hdrBalancesSectionClick(bcReason);
    EXPECT_EQ(grid.Cells(bcReason, 0), "Vacation");
    EXPECT_EQ(grid.Cells(bcReasonID, 0), "1") << "the key moves with its row";
    EXPECT_EQ(window.Balances().Header().Section(0).ImageIndex(), 0);
    // The window is closed and destroyed before the key is read, so that whatever it saves on its
    // way out is already there.
    window.close();
    window_.reset();
    TAltRegistry registry;
    ASSERT_TRUE(registry.OpenKeyReadOnly(std::string(desktop::kProgramKey) + "\\State"));
    EXPECT_EQ(registry.ReadString("BalancesSort"), "0,1");
}

TEST_F(MainWindowCalendar, ADepartmentUserGetsHisDepartmentWithNoneSelected) {
    TfrmMain& window = StartWindow();
    // The rights change after the window has started, so the box is filled again by hand. With
    // more than one employee to choose from, none is preselected, unlike the single entry of the
    // employee user.
    UserRights = RightViewOwn | RightViewDept;
    window.FillEmployeeBox();
    std::vector<std::string> names;
    for (int i = 0; i < window.EmpBox().count(); ++i)
        names.push_back(window.EmpBox().itemText(i).toStdString());
    EXPECT_EQ(names, (std::vector<std::string>{"Adams, Ann", "Brown, Bob", "Dunn, Dee"}));
    EXPECT_EQ(window.EmpBox().currentIndex(), -1);
}

TEST_F(MainWindowCalendar, BalancesCellsNumbersAndMessages) {
    TfrmMain& window = StartWindow();
    TBalancesGrid& balances = window.Balances();
    // Both are captured by reference in the source, so changing them later alters what the next
    // LoadBalances sees.
    double vacation = 40;
    bool expired = false;
    TBalanceSource source;
    source.LoadEntries = [] {};
    source.YearType = [](int32_t) { return std::string("Cal"); };
    // The source can fail in two ways. No accrual record leaves the cells blank without a word, as
    // for the reasons other than 1; an expired accrual also blanks them but tells the user.
    source.Available = [&](int32_t reasonID, rtl::TDateTime) {
        if (reasonID != 1) throw ENoAccrualRecError("no accrual start");
        if (expired) throw EAccrualExpiredError("The accrual for Vacation has expired.");
        return vacation;
    };
    source.TotalHours = [](int32_t reasonID, rtl::TDateTime, rtl::TDateTime) {
        return reasonID == 1 ? 48.0 : 0.0;
    };
    balances.LoadBalances(source, 2, rtl::EncodeDate(2021, 5, 10), 0);
    const int row = RowOfReason(balances, 1);
    widgets::TStringAlignGrid& grid = balances.Grid();
    EXPECT_EQ(grid.Cells(bcYear, row), "Cal");
    EXPECT_EQ(grid.Cells(bcSched, row), "48.00");
    EXPECT_EQ(grid.Cells(bcAvailable, row), "40.00");
    // The balance is available less scheduled: 40.00 - 48.00 = -8.00.
    EXPECT_EQ(grid.Cells(bcBalance, row), "-8.00");
    EXPECT_EQ(grid.Cells(bcAvailable, RowOfReason(balances, 2)), "");
    EXPECT_EQ(grid.Cells(bcBalance, RowOfReason(balances, 2)), "");
    // The cells hold text with two decimals whatever the preference is. The preferred format is
    // applied when a cell's look is asked for, so it takes effect here without loading the
    // balances again.
    PrefHourFormat = "#,##0.0";
    EXPECT_EQ(BalanceCellLook(grid, bcSched, row).Text, "48.0");
    EXPECT_EQ(BalanceCellLook(grid, bcAvailable, row).Text, "40.0");
    const TBalanceCellLook balance = BalanceCellLook(grid, bcBalance, row);
    EXPECT_EQ(balance.Text, "-8.0");
    EXPECT_TRUE(balance.Negative) << "drawn red and bold";
    EXPECT_FALSE(BalanceCellLook(grid, bcAvailable, row).Negative);
    EXPECT_TRUE(
        qttest::SaveScreenshot(*window.findChild<QWidget*>("pnlBottom"), data_.Path(), "balances.png"));

    expired = true;
    uitest::DialogAnswers answers;
    balances.LoadBalances(source, 2, rtl::EncodeDate(2021, 5, 10), 0);
    // A single message is expected: the other reasons also throw in this load, but theirs is the
    // silent kind.
    EXPECT_EQ(answers.Messages,
              std::vector<std::string>{"Accrual calculation error / The accrual for Vacation has expired."});
    EXPECT_EQ(grid.Cells(bcAvailable, row), "") << "no balance from the value before";
    EXPECT_EQ(grid.Cells(bcBalance, row), "");

    // The balance is taken from the hours as shown: 47.996 shows as 48.00,
    // and 48.00 less 48.00 is no debt.
    expired = false;
    // Taken from the raw numbers, 47.996 - 48 would be -0.004 and count as a debt.
    vacation = 47.996;
    balances.LoadBalances(source, 2, rtl::EncodeDate(2021, 5, 10), 0);
    EXPECT_EQ(grid.Cells(bcAvailable, row), "48.00");
    EXPECT_EQ(grid.Cells(bcBalance, row), "0.00");
    EXPECT_FALSE(BalanceCellLook(grid, bcBalance, row).Negative);
    EXPECT_EQ(BalanceCellLook(grid, bcAvailable, row).Text, "48.0");
}

TEST_F(MainWindowCalendar, AnAmpersandShowsAndFiveReasonsLeaveRoomForTheScrollBar) {
    TfrmMain& window = StartWindow();
    widgets::TStringAlignGrid& grid = window.Balances().Grid();
    // Adds up the columns to the left of the balance column, which is given whatever width
    // remains.
    const auto othersWidth = [&grid] {
        int width = 0;
        for (int col = 0; col < bcBalance; ++col) width += grid.ColWidth(col);
        return width;
    };
    EXPECT_EQ(grid.ColWidth(bcBalance), grid.width() - othersWidth() - 4);
    AppendRows(kHolvaneSession, kHolvaneDatabase, "Reason",
               {{{"ReasonID", 4}, {"Reason", "R&D"}, {"ReasonCode", "R"}, {"ActiveFlag", true}},
                {{"ReasonID", 5}, {"Reason", "Training"}, {"ReasonCode", "T"}, {"ActiveFlag", true}}});
    // Two rows were appended to the table, so the grid has to be filled from it again. Five
    // reasons no longer fit, and the balance column gives up the scroll bar's width.
    window.FillReasonRows();
    ASSERT_EQ(grid.RowCount(), 5);
    EXPECT_EQ(grid.ColWidth(bcBalance), grid.width() - othersWidth() - widgets::ScrollWidth() - 5);
    const int row = RowOfReason(window.Balances(), 4);
    EXPECT_EQ(grid.Cells(bcReason, row), "R&&D") << "drawn with \"&\" as a prefix mark: R&D";
}

TEST_F(MainWindowCalendar, ACalendarWithAGlobalANoteAnOverflowAndASelection) {
    // The 14th gets two own entries and a company one, three in one cell. The 15th has the comment
    // that the status bar has to show at the end.
    Add({Entry(2, 14, 1, "E"), Entry(2, 14, 2, "E"), Entry(2, 15, 1, "E", "dentist at 3"),
         Entry(0, 14, 3, "G"), Entry(2, 16, 2, "E")});
    TfrmMain& window = StartWindow();
    window.ShowWeeksFrom(July(5));
    window.LoadCalendarEntries();
    TMainCalendar& calendar = window.Calendar();
    EXPECT_EQ(calendar.Cells().Entries(CellOf(14)).size(), 3u);
    for (int day : {21, 22, 23}) calendar.Cells().ToggleCell(CellOf(day));
    window.resize(640, 440);
    // Lets the events pending after the resize run, so that the picture shows the new size.
    QTest::qWait(0);
    EXPECT_TRUE(qttest::SaveScreenshot(window, data_.Path(), "calendar.png"));
    calendar.grdCalendarMouseMove(CellOf(15));
    EXPECT_EQ(window.findChild<QLabel*>("StatusPanel0")->text(), "COMMENT: dentist at 3");
}

}  // namespace
}  // namespace holvane::recordstest

namespace holvane::recordstest {
namespace {

rtl::TDateTime Day(int year, int month, int day) {
    return rtl::EncodeDate(year, month, day);
}

// Evans started on 1 June 2005 on a calendar-year policy of 120 hours a
// year with 40 carried over; he took 100 hours in 2006 and 16 early in 2007.
TEST_F(MainWindowCalendar, TheWorkedExampleOfACalendarYearPolicy) {
    // These rows are written before the window starts, so it finds them when it loads.
    AppendRows(kHolvaneSession, kHolvaneDatabase, "Employee",
               {{{"EmpID", 5},
                 {"LastName", "Evans"},
                 {"FirstName", "Eve"},
                 {"DeptID", 2},
                 {"ActiveFlag", true},
                 {"EligibleFlag", true},
                 {"StartDate", Day(2005, 6, 1)}}});
    AppendRows(kHolvaneSession, kHolvaneDatabase, "BenefitPolicy",
               {{{"PolicyID", 2},
                 {"PolicyName", "Yearly"},
                 {"ReasonID", 1},
                 {"DefaultPolicy", false},
                 {"AccrualCode", "C"},
                 {"ValidateCode", "N"},
                 {"RateIncrease", "N"}}});
    // One band from 0 to 999 months covers the whole service. A MaximumHours of 0 does not mean a
    // limit of nothing, since 70 hours are expected below.
    AppendRows(kHolvaneSession, kHolvaneDatabase, "BenefitDetail",
               {{{"PolicyID", 2},
                 {"StartMonths", int16_t{0}},
                 {"EndMonths", int16_t{999}},
                 {"EarnedHours", 120.0},
                 {"CarryOverHours", 40.0},
                 {"MaximumHours", 0.0}}});
    // The policy is not a default one, so the employee is tied to it by a row of her own.
    AppendRows(kHolvaneSession, kHolvaneDatabase, "EmpBenefit",
               {{{"EmpID", 5}, {"ReasonID", 1}, {"PolicyID", 2}}});
    const auto taken = [](rtl::TDateTime date, double hours) {
        return TSampleRow{
            {"EmpID", 5}, {"WeekDate", date}, {"ReasonID", 1}, {"Hours", hours}, {"RecType", "E"}};
    };
    Add({taken(Day(2006, 3, 6), 60), taken(Day(2006, 8, 7), 40), taken(Day(2007, 2, 5), 16)});
    TfrmMain& window = StartWindow();
    // Evans is in department 2 and the user in department 1, so the right to view everyone is
    // needed before the box is filled.
    UserRights = RightViewOwn | RightViewAll;
    window.FillEmployeeBox();
    window.EmpBox().setCurrentIndex(window.EmpBox().findText("Evans, Eve"));
    // The test calls the handler of a user's choice itself, after setting the index. The as-of
    // date is set before the balances are loaded, as they depend on it.
    window.cboEmpBoxClick();
    window.Balances().SetAsOfDate(Day(2007, 3, 15));
    window.LoadBalances();
    widgets::TStringAlignGrid& grid = window.Balances().Grid();
    const int row = RowOfReason(window.Balances(), 1);
    EXPECT_EQ(grid.Cells(bcYear, row), "Cal");
    // Just the 16 hours of 2007 count as scheduled; the 100 hours of 2006 are already settled in
    // the carry-over.
    EXPECT_EQ(grid.Cells(bcSched, row), "16.00");
    // The figures add up like this: 40 hours come over from 2005, and 40 + 120 - 100 leaves 60 at
    // the end of 2006, cut to the 40 that may be carried. By 15 March three months at 120 / 12 =
    // 10 hours add 30, which makes 70. Less the 16 scheduled, the balance is 54.
    EXPECT_EQ(grid.Cells(bcAvailable, row), "70.00");
    EXPECT_EQ(grid.Cells(bcBalance, row), "54.00");
    EXPECT_EQ(grid.Cells(bcAvailable, RowOfReason(window.Balances(), 2)), "") << "Sick has no accrual";
}

}  // namespace
}  // namespace holvane::recordstest
