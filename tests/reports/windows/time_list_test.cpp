// The time-off list over the main data module on the seeded data folder,
// today fixed at 8 July 2026: the year kinds and periods, the buttons by
// whose list it is, New/Edit/View through the entry dialog, deleting picked
// rows (with a row locked by another copy of the program), Undo, Print
// through the report host, and the drawing of negative and noted entries.
#include "app/reports/windows/time_list.h"

#include "app/reports/printouts/holvane_list_report.h"
#include "platform/report/snapshot_format.h"
#include "platform/report/snapshot_stream.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>

#include "app/records/data/deleted_data_module.h"
#include "app/records/data/sample_data.h"
#include "app/ui/application_globals.h"
#include "app/ui/controls/bt_combo.h"
#include "app/ui/entry/time_rec.h"
#include "app/ui/lists/undelete.h"
#include "app/ui/user_rights.h"
#include "engine/components/engine_component.h"
#include "platform/widgets/modal_dialogs.h"
#include "qt_support/message_answers.h"
#include "qt_support/screenshots.h"
#include "records/support/data_module_fixture.h"
#include "records/support/shared_data.h"
#include "report/support/fake_printers.h"
#include "support/helper_process.h"
#include "ui/support/memory_preferences.h"
#include "ui/support/ui_settings.h"

namespace holvane::recordstest {
namespace {

// Program run as the second copy. HOLVANE_TEST_HELPER_DIR must be defined by the build as a
// string, or this line does not compile.
const std::string kOtherCopy = std::string(HOLVANE_TEST_HELPER_DIR) + "/records_holder";
// 1 and 3 have to match employees already in the seeded folder, while 4 and 5 are added by SetUp.
constexpr int32_t kEmpAdams = 1, kEmpClark = 3, kEmpDunn = 4, kEmpLeap = 5;
// Reasons 1 to 3 come from the seeded folder and 4 is added by SetUp. The lock test spells the
// last one out as "ReasonID=4", so a new number has to be changed there too.
constexpr int32_t kReasonVacation = 1, kReasonSick = 2, kReasonHoliday = 3, kReasonTraining = 4;

rtl::TDateTime D(int year, int month, int day) {
    return rtl::EncodeDate(year, month, day);
}

// Builds one row for the table "Holvane". The record type follows from the employee number: above
// 0 gives "E", 0 gives "G". Without comments the row has no Comments field at all, which is what
// separates "E" from "E*" in the list.
TSampleRow Entry(int32_t emp, rtl::TDateTime date, int32_t reason, double hours,
                 const char* comments = nullptr) {
    TSampleRow row{{"EmpID", emp},
                   {"WeekDate", date},
                   {"ReasonID", reason},
                   {"Hours", hours},
                   {"RecType", emp > 0 ? "E" : "G"}};
    if (comments != nullptr) row.emplace_back("Comments", comments);
    return row;
}

// Adams (the user's own employee) in July 2026: the seeded vacation and
// company holiday on the 6th, a noted vacation on the 10th, training with
// negative hours on the 11th, sick on the 12th. Dunn started on 15 March
// 2007, Leap on 29 February 2008.
class TimeList : public DataModuleTest {
protected:
    // Runs in a fixed order: write the extra rows, start the module, point the globals at it, then
    // set the preferences and replace the dialogs with recorders. The globals are set afresh for
    // each test, because some tests change UserEmpID or PrefEmpDaysPast.
    void SetUp() override {
        DataModuleTest::SetUp();
        {
            // The inner braces end this connection's life before the engine is switched off and
            // Start runs.
            FixtureConnection connection(data_.Path());
            // The colour keeps red in its low byte: 0x0000C0 is red 0xC0, green 0, blue 0, the
            // QColor(0xC0, 0, 0) that the drawing test expects.
            AppendRows(kFixtureSession, kFixtureDatabase, "Reason",
                       {{{"ReasonID", kReasonTraining},
                         {"Reason", "Training"},
                         {"ReasonCode", "T"},
                         {"ActiveFlag", true},
                         {"DisplayColor", 0x0000C0}}});
            AppendRows(kFixtureSession, kFixtureDatabase, "Employee",
                       {{{"EmpID", kEmpDunn},
                         {"LastName", "Dunn"},
                         {"FirstName", "Dee"},
                         {"DeptID", 1},
                         {"StartDate", D(2007, 3, 15)}},
                        {{"EmpID", kEmpLeap},
                         {"LastName", "Leap"},
                         {"FirstName", "Lee"},
                         {"DeptID", 1},
                         {"StartDate", D(2008, 2, 29)}}});
            // Dunn's and Leap's rows lie in pairs on both sides of a year boundary: the first is
            // the last day of one anniversary year, the second the first day of the next. These
            // seven rows also count towards the "ok 10" in the lock test, so adding one here
            // changes that number.
            AppendRows(kFixtureSession, kFixtureDatabase, "Holvane",
                       {Entry(kEmpAdams, D(2026, 7, 10), kReasonVacation, 8, "Dentist, then the long way home"),
                        Entry(kEmpAdams, D(2026, 7, 11), kReasonTraining, -4), Entry(kEmpAdams, D(2026, 7, 12), kReasonSick, 4),
                        Entry(kEmpDunn, D(2008, 3, 14), kReasonVacation, 8), Entry(kEmpDunn, D(2008, 3, 15), kReasonSick, 8),
                        Entry(kEmpLeap, D(2013, 2, 27), kReasonVacation, 8), Entry(kEmpLeap, D(2013, 2, 28), kReasonSick, 8)});
        }
        zeltra::GlobalEngine->SetActive(false);
        // If the start failed, the assertion after it leaves SetUp and the test body is skipped.
        // TearDown still runs, so it has to cope with a window and a deleted_ that were not
        // created.
        Start();
        ASSERT_FALSE(StartupFailed);
        deleted_ = std::make_unique<TDeletedDataMod>(module_->PrivateFolder());
        // Both globals are plain pointers to objects the fixture owns, so TearDown has to clear
        // them.
        HolvaneDataMod = module_.get();
        DeletedDataMod = deleted_.get();
        CurrentUser = "ann";
        UserRights = kDefaultEmpSecLevel;
        UserEmpID = kEmpAdams;
        ReasonsExist = true;
        NoPrinter = false;
        PrefToolBar = 3;
        PrefHourFormat = "#,##0.0";
        // With 0 days past and today on the 8th, Adams's entries of 6 July are too old to delete.
        // The test that withdraws the holiday raises this to 10.
        PrefEmpDaysPast = 0;
        // The user-defined year starts on 1 July and is named after the year it ends in: 2026 runs
        // from July 2025 to June 2026.
        PrefUserMonth = 7;
        PrefUserDay = 1;
        PrefRecordInDays = false;
        options.ReportServices.Printers = &printers;
        options.ReportServices.Windows.Setup = [](QWidget*, report::TPrintSettings&, uint32_t) {
            return false;
        };
        // Stands in for the printout and notes what the host was given, for example "HolvaneList D
        // 1 2026 grid": report key, sort code, employee, year and whether the rows match the
        // window's.
        options.ReportServices.Builders["HolvaneList"].Body = [this](report::TPageWriter&,
                                                                     const TReportHost& host) {
            printed.push_back(host.Fields.ReportKey + " " + host.Fields.ListSortKind + " " +
                              std::to_string(host.Fields.ListEmpID) + " " +
                              std::to_string(host.Fields.ListYear) +
                              (ReadsWindowGrid(host.Fields.ListGrid) ? " grid" : " other grid"));
        };
        // Stands in for the entry dialog. It runs while the window has the entry open, so LockedBy
        // shows who holds the lock at that moment. The entry's own employee and the list's
        // employee are noted separately, since they differ for a global entry.
        options.EntryDialog = [this](QWidget&, THolvaneRecClass& entry, const TEntryDialogInputs& inputs) {
            opened.push_back(std::to_string(entry.EmpID) + " " + uitest::Iso(entry.WeekDate()) + " " +
                             std::to_string(entry.ReasonID()) + " locked by '" + entry.LockedBy() + "' for " +
                             std::to_string(inputs.EmpID) + " from " + uitest::Iso(inputs.EmpStartDate));
        };
    }
    // Whether the host reads the window's own rows.
    bool ReadsWindowGrid(const IListGrid* grid) {
        // Compares cell texts, not addresses, so any grid with the same rows passes. The window
        // must exist, which means Open has to come before a print.
        const widgets::TStringAlignGrid& own = window->grdRecList();
        if (grid == nullptr || grid->RowCount() != own.RowCount()) return false;
        for (int row = 0; row < own.RowCount(); ++row)
            for (int col = 0; col < own.ColCount(); ++col)
                if (grid->Cells(col, row) != own.Cells(col, row)) return false;
        return true;
    }

    void TearDown() override {
        // The window goes first, while the modules it works on still exist. The globals are
        // cleared next, before deleted_ is freed and the base class takes down its own share.
        window.reset();
        HolvaneDataMod = nullptr;
        DeletedDataMod = nullptr;
        CurrentUser.clear();
        deleted_.reset();
        DataModuleTest::TearDown();
    }

    // Opens the list for one employee, or the global list for 0. Employee and year are set before
    // show. Tests change preferences and options before calling this. A second call destroys the
    // earlier window, so a reference returned before must not be used after it.
    TfrmTimeList& Open(int32_t empID, int year = 2026) {
        window = std::make_unique<TfrmTimeList>(nullptr, preferences, options);
        window->EmpID = empID;
        window->SetYear(year);
        window->show();
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
        return *window;
    }
    // Texts of one column from top to bottom. Cells takes the column first, then the row.
    QStringList Column(int col) const {
        QStringList texts;
        for (int row = 0; row < window->grdRecList().rowCount(); ++row)
            texts << window->grdRecList().Cells(col, row);
        return texts;
    }
    // Finds the first row with this date and reason, the date written as mm/dd/yyyy. When there is
    // none, it records a failure and returns 0, so the test goes on with the first row and later
    // failures may only follow from this one.
    int RowOf(const QString& date, const QString& reason) const {
        for (int row = 0; row < window->grdRecList().rowCount(); ++row)
            if (window->grdRecList().Cells(0, row) == date && window->grdRecList().Cells(1, row) == reason)
                return row;
        ADD_FAILURE() << date.toStdString() << " " << reason.toStdString() << " not listed";
        return 0;
    }
    // Clicks the middle of the row's first cell. The click goes to the viewport because visualRect
    // gives viewport coordinates. With Shift held it extends the block from the row clicked
    // before.
    void ClickRow(int row, Qt::KeyboardModifiers modifiers = {}) {
        widgets::TStringAlignGrid& grid = window->grdRecList();
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, modifiers,
                          grid.visualRect(grid.model()->index(row, 0)).center());
    }
    // The name must be the object name of a speed button in the open window, and Open must have
    // run.
    widgets::TSpeedButton& Button(const char* name) const {
        return *window->findChild<widgets::TSpeedButton*>(QString::fromLatin1(name));
    }

    // Fixes the date format and today's date. As the first member declared, it is destroyed after
    // all the others.
    const uitest::ScopedUiSettings settings{"mm/dd/yyyy", rtl::TFormatSettings{}, D(2026, 7, 8)};
    std::unique_ptr<TDeletedDataMod> deleted_;
    uitest::MemoryPreferences preferences;
    const reporttest::TFakePrinterService printers{{{"Laser"}}, "Laser"};
    TTimeListOptions options;
    // Declared after the preferences, printers and options it is built with, so it would be
    // destroyed before them even without TearDown.
    std::unique_ptr<TfrmTimeList> window;
    std::vector<std::string> printed;
    std::vector<std::string> opened;
};

// Adams's dates for 2026 in the opening order. Row 0 is the holiday and row 1 the vacation of the
// same day, so a block from the 6 July vacation to 10 July covers rows 1 and 2.
const QStringList kAdamsDates{"07/06/2026", "07/06/2026", "07/10/2026", "07/11/2026", "07/12/2026"};

// Today is 8 July 2026; the main window's balances are as of a day of 2027.
TEST_F(TimeList, TheOpenerShowsTheYearOfTheAsOfDate) {
    std::vector<std::string> shown;
    // Has to be in place before the opener is called, since the list comes up as a modal dialog.
    // Any other dialog would make the cast throw.
    const widgets::TScopedModalAnswerer answerer([&shown](QDialog& dialog) {
        auto& list = dynamic_cast<TfrmTimeList&>(dialog);
        shown.push_back(list.windowTitle().toStdString() + " " +
                        list.findChild<QLineEdit*>("txtYear")->text().toStdString());
    });
    QWidget owner;
    const auto open = TimeListOpener(preferences, options);
    // Today lies in 2026 and the date passed in 2027, so a title year of 2027 can come only from
    // the argument.
    open(owner, kEmpAdams, QStringLiteral("Employee Time Off"), 510, D(2027, 1, 2));
    open(owner, 0, QStringLiteral("Global Time Off"), 550, D(2027, 1, 2));
    EXPECT_EQ(shown, (std::vector<std::string>{"Employee Time Off 2027", "Global Time Off 2027"}));
}

TEST_F(TimeList, TheOwnListShowsTheYearsEntriesByDateWithEveryButtonItMayUse) {
    TfrmTimeList& list = Open(kEmpAdams);
    // The label gives the year of the first month only.
    EXPECT_EQ(list.lblYear().text(), "Jan 2026 - Dec");
    EXPECT_EQ(Column(0), kAdamsDates);
    EXPECT_EQ(Column(1), (QStringList{"Holiday", "Vacation", "Vacation", "Training", "Sick"}));
    // "G" marks a global entry and "E" the employee's own. The star belongs to the entry with a
    // comment.
    EXPECT_EQ(Column(3), (QStringList{"G", "E", "E*", "E", "E"}));
    for (const char* name : {"spdNewRec", "spdEdit", "spdDelete", "spdPrint"})
        EXPECT_TRUE(Button(name).isEnabled()) << name;
    EXPECT_FALSE(Button("spdUndo").isEnabled());
    EXPECT_EQ(Button("spdEdit").Caption(), "&Edit");
    // Twelve rows fit beside the hours column before it leaves room for the scroll bar.
    widgets::TStringAlignGrid& grid = list.grdRecList();
    EXPECT_EQ(grid.columnWidth(2), grid.width() - grid.columnWidth(0) - grid.columnWidth(1) - 3);
    // Adams has nothing in 2027. Edit and Print need a row and go off, while New does not and
    // stays on.
    list.spnYear().UpButton().click();
    EXPECT_EQ(list.lblYear().text(), "Jan 2027 - Dec");
    EXPECT_FALSE(list.HasRows());
    EXPECT_FALSE(Button("spdEdit").isEnabled());
    EXPECT_FALSE(Button("spdPrint").isEnabled());
    EXPECT_TRUE(Button("spdNewRec").isEnabled());
}

TEST_F(TimeList, AStoredAnniversaryKindOpensOnTheEmployeesAnniversaryYearAndAChangeIsStored) {
    // The kind is stored as text and has to be there before the window opens.
    preferences.Values["TimeListYear"] = "1";
    UserEmpID = kEmpDunn;
    TfrmTimeList& list = Open(kEmpDunn, 2008);
    EXPECT_EQ(list.cboYear().currentText(), "Anniversary Year");
    EXPECT_EQ(list.StartYearKind(), 1);
    // Year 2008 runs from 15 March 2007 to 14 March 2008, so Dunn's entry of the 14th is listed
    // and that of the 15th is not.
    EXPECT_EQ(list.lblYear().text(), "Mar 2007 - Mar");
    EXPECT_EQ(Column(0), QStringList{"03/14/2008"});
    // The handler is called directly after the index is set. The year stays 2008, so a start on 1
    // July gives July 2007 to June 2008.
    list.cboYear().setCurrentIndex(2);
    list.cboYearClick();
    EXPECT_EQ(list.lblYear().text(), "Jul 2007 - Jun");
    list.accept();
    EXPECT_EQ(preferences.Values["TimeListYear"], "2");
}

TEST_F(TimeList, ALeapDayStarterHasAnAnniversaryYearEveryYear) {
    // Set up before the list opens, so that a message about a date such as 29 February 2013 would
    // be recorded. The last check expects none.
    const qttest::MessageAnswers answers(QMessageBox::Ok);
    preferences.Values["TimeListYear"] = "1";
    TfrmTimeList& list = Open(kEmpLeap, 2013);
    EXPECT_EQ(list.lblYear().text(), "Feb 2012 - Feb");
    // The 2013 year ends on 27 February. The 28th already opens the next one and appears after one
    // step up.
    EXPECT_EQ(Column(0), QStringList{"02/27/2013"});
    list.spnYear().UpButton().click();
    EXPECT_EQ(Column(0), QStringList{"02/28/2013"});
    EXPECT_TRUE(answers.shown.empty());
}

TEST_F(TimeList, TheGlobalListOffersTwoYearKindsAndTheUserYearStillSelectsItsPeriod) {
    UserEmpID = 0;
    TfrmTimeList& list = Open(0);
    ASSERT_EQ(list.cboYear().count(), 2);
    EXPECT_EQ(list.cboYear().itemText(1), "User Defined Year");
    // The item's data holds the year kind, not its position: without the anniversary kind, "User
    // Defined Year" moves to index 1 but keeps kind 2.
    EXPECT_EQ(list.cboYear().GetItemData(1), 2);
    EXPECT_EQ(Button("spdNewRec").toolTip(), "New Global Time Off Entry");
    EXPECT_EQ(Column(3), QStringList{"G"});
    list.cboYear().setCurrentIndex(1);
    list.cboYearClick();
    // The period ends on 30 June 2026, so the holiday of 6 July falls outside it and the list is
    // empty.
    EXPECT_EQ(list.lblYear().text(), "Jul 2025 - Jun");
    EXPECT_FALSE(list.HasRows());
}

TEST_F(TimeList, AnotherEmployeesListOffersViewOnly) {
    // UserEmpID is still Adams, which makes Clark's list somebody else's.
    TfrmTimeList& list = Open(kEmpClark);
    EXPECT_TRUE(list.HasRows());
    EXPECT_FALSE(Button("spdNewRec").isEnabled());
    EXPECT_FALSE(Button("spdDelete").isEnabled());
    EXPECT_TRUE(Button("spdEdit").isEnabled());
    EXPECT_EQ(Button("spdEdit").Caption(), "&View");
    EXPECT_EQ(Button("spdEdit").toolTip(), "View Global Time Off Entry");
}

TEST_F(TimeList, EditOpensTheEntryLockedNewOpensABlankOneAndAGlobalEntryIsNotLocked) {
    TfrmTimeList& list = Open(kEmpAdams);
    list.grdRecList().SetRow(RowOf("07/10/2026", "Vacation"));
    Button("spdEdit").click();
    list.grdRecList().SetRow(RowOf("07/06/2026", "Holiday"));
    list.spdRecClick(TRecAction::DoubleClick);
    Button("spdNewRec").click();
    // Each line reads employee, date, reason, lock holder, then the list's employee and start
    // date. The global entry has employee 0 and no holder, yet the dialog still gets employee 1.
    // The new entry starts on today's date with reason 0.
    EXPECT_EQ(opened, (std::vector<std::string>{
                          "1 2026-07-10 1 locked by 'ann' for 1 from 2020-03-01",
                          "0 2026-07-06 3 locked by '' for 1 from 2020-03-01",
                          "1 2026-07-08 0 locked by 'ann' for 1 from 2020-03-01",
                      }));
    // Every lock was given back.
    THolvaneRecClass entry;
    // Employee, date and reason identify the entry and are set before Load, which then brings in
    // the stored lock holder.
    entry.EmpID = kEmpAdams;
    entry.SetWeekDate(D(2026, 7, 10));
    entry.SetReasonID(kReasonVacation);
    entry.Load();
    EXPECT_EQ(entry.LockedBy(), "");
}

TEST_F(TimeList, WithoutOneGivenTheProgramsEntryDialogOpens) {
    // Cleared before Open, because the window is built with these options.
    options.EntryDialog = nullptr;
    Open(kEmpAdams);
    const widgets::TScopedModalAnswerer look([this](QDialog& dialog) {
        auto& entryDialog = dynamic_cast<TfrmHolvaneRec&>(dialog);
        opened.push_back(std::to_string(entryDialog.EmpID) + " " + uitest::Iso(entryDialog.EmpStartDate) +
                         " " + uitest::Iso(entryDialog.Entry->WeekDate()));
    });
    Button("spdNewRec").click();
    EXPECT_EQ(opened, std::vector<std::string>{"1 2020-03-01 2026-07-08"});
}

TEST_F(TimeList, AnEntryDeletedMeanwhileIsReportedAsMissing) {
    const qttest::MessageAnswers answers(QMessageBox::Ok);
    TfrmTimeList& list = Open(kEmpAdams);
    // The row is picked while the entry still exists. It is then deleted behind the window's back,
    // so the list still shows it when Edit is clicked.
    list.grdRecList().SetRow(RowOf("07/12/2026", "Sick"));
    THolvaneRecClass other;
    other.EmpID = kEmpAdams;
    other.SetWeekDate(D(2026, 7, 12));
    other.SetReasonID(kReasonSick);
    other.Load();
    // The delete is made under the same name that holds the lock.
    ASSERT_TRUE(other.Lock("bob"));
    ASSERT_TRUE(other.Delete("bob"));
    Button("spdEdit").click();
    ASSERT_EQ(answers.shown.size(), 1u);
    EXPECT_EQ(answers.shown[0].Text, "Missing Time Off entry");
    EXPECT_EQ(answers.shown[0].InformativeText,
              "This Time Off entry has been deleted by another user and is no longer available.");
    EXPECT_TRUE(opened.empty());
}

TEST_F(TimeList, DeletingSkipsRowsOlderThanTheDaysPastSilently) {
    const qttest::MessageAnswers answers(QMessageBox::Ok);
    TfrmTimeList& list = Open(kEmpAdams);
    // The block holds the vacations of 6 and 10 July. With 0 days past the first is too old and
    // stays, the second goes, and four rows are left.
    ClickRow(RowOf("07/06/2026", "Vacation"));
    ClickRow(RowOf("07/10/2026", "Vacation"), Qt::ShiftModifier);
    Button("spdDelete").click();
    EXPECT_EQ(Column(0), (QStringList{"07/06/2026", "07/06/2026", "07/11/2026", "07/12/2026"}));
    EXPECT_TRUE(answers.shown.empty());
    EXPECT_FALSE(list.BlockSelect());
    EXPECT_TRUE(Button("spdUndo").isEnabled());
}

TEST_F(TimeList, ABlockWhoseSecondRowAnotherCopyLocksDeletesTheFirstOnly) {
    ostest::HelperProcess other(kOtherCopy);
    ASSERT_EQ(other.Ask("open " + data_.Path()), "ok");
    // Reason 4 picks out the training entry of 11 July, the middle row of the block chosen below.
    ASSERT_EQ(other.Ask("lockrow Holvane ReasonID=4 bob"), "ok");
    TfrmTimeList& list = Open(kEmpAdams);
    ClickRow(RowOf("07/10/2026", "Vacation"));
    ClickRow(RowOf("07/12/2026", "Sick"), Qt::ShiftModifier);
    list.spdDeleteClick();
    // The entry of 12 July is not locked but stays too: deleting goes down the block and ends at
    // the locked row.
    EXPECT_EQ(Column(0), (QStringList{"07/06/2026", "07/06/2026", "07/11/2026", "07/12/2026"}));
    // The other process counts the rows in the shared table, so this shows that the delete reached
    // the data and not just the window.
    EXPECT_EQ(other.Ask("count Holvane"), "ok 10");
}

TEST_F(TimeList, AGlobalEntryWithdrawnFromAnEmployeesListStaysInTheGlobalListAndUndoBringsItBack) {
    // Makes the holiday, two days old, recent enough to delete. With the 0 from SetUp it would be
    // skipped.
    PrefEmpDaysPast = 10;
    TfrmTimeList& list = Open(kEmpAdams);
    list.grdRecList().SetRow(RowOf("07/06/2026", "Holiday"));
    Button("spdDelete").click();
    EXPECT_FALSE(Column(1).contains("Holiday"));
    {
        // EmpID is not set here, and the window shows the global list.
        TfrmTimeList global(nullptr, preferences, options);
        global.SetYear(2026);
        global.show();
        EXPECT_EQ(global.grdRecList().Cells(1, 0), "Holiday");
    }
    ASSERT_TRUE(Button("spdUndo").isEnabled());
    // Answers the undelete window: it notes the employee and restore kind, makes the first row
    // both current and selected, and confirms.
    const widgets::TScopedModalAnswerer restoreAll([this](QDialog& dialog) {
        auto& undelete = dynamic_cast<TfrmUnDelete&>(dialog);
        opened.push_back("undelete " + std::to_string(undelete.EmpID) + " " + undelete.RestoreKind());
        undelete.lstDeleted().setCurrentRow(0);
        undelete.lstDeleted().item(0)->setSelected(true);
        undelete.cmdOKClick();
    });
    Button("spdUndo").click();
    EXPECT_EQ(opened, std::vector<std::string>{"undelete 1 T"});
    EXPECT_TRUE(Column(1).contains("Holiday"));
    EXPECT_FALSE(Button("spdUndo").isEnabled());
}

TEST_F(TimeList, PrintHandsTheHostTheListAndTheSortCode) {
    TfrmTimeList& list = Open(kEmpAdams);
    Button("spdPrint").click();
    // Sorting by the reason column changes the code from D to R. The second "grid" shows that the
    // host also reads the rows in their new order.
    list.hdrRecListSectionClick(1);
    Button("spdPrint").click();
    EXPECT_EQ(printed, (std::vector<std::string>{"HolvaneList D 1 2026 grid", "HolvaneList R 1 2026 grid"}));
}

TEST_F(TimeList, PrintingTheListPrintsTheWindowsRowsUnderItsHeading) {
    // The real printout, run over the host as the window filled it.
    std::vector<std::string> lines;
    // Replaces the recorder from SetUp before the window is built. It prints into memory, reads
    // the page back and gathers its texts into lines.
    options.ReportServices.Builders["HolvaneList"].Body = [&](report::TPageWriter&, const TReportHost& host) {
        report::TMemorySnapshotStream snapshot;
        report::TPageWriter writer(snapshot);
        writer.OnPrint = [&](report::TPageWriter& w) { HolvaneListReportBuilder().Body(w, host); };
        writer.Execute();
        std::map<long, std::string> byLine;
        const std::vector<report::TReportPage> pages = report::TSnapshotReader(snapshot).ReadAllPages();
        // Inside the lambda this leaves only the lambda. Lines then stays empty, and the size
        // check after the print stops the test before any line is indexed.
        ASSERT_EQ(pages.size(), 1u);
        for (const auto& item : pages[0].Items)
            if (const auto* run = std::get_if<report::TTextRun>(&item))
                byLine[std::lround(run->Y * 1000)] += run->Text + "|";
        for (const auto& [y, line] : byLine) lines.push_back(line);
    };
    OrganizationName = "Brantel Test Works";
    Open(kEmpAdams);
    Button("spdPrint").click();
    // Two heading lines and Adams's five entries, so row n of the list is lines[n + 2] and the
    // last one is lines[6].
    ASSERT_EQ(lines.size(), 2u + 5u);
    EXPECT_EQ(lines[1], "Ann Adams - 2026|");
    EXPECT_EQ(lines[2], "07/06/2026|Holiday - Global|8.0|");
    EXPECT_EQ(lines[3], "07/06/2026|Vacation|8.0|");
    EXPECT_EQ(lines[6], "07/12/2026|Sick|4.0|");
}

TEST_F(TimeList, NegativeHoursAreRedAndBoldAndANotedReasonEndsInDotsBeforeItsGlyph) {
    TfrmTimeList& list = Open(kEmpAdams);
    const int training = RowOf("07/11/2026", "Training");
    // CellLook takes column, row and the width available for the text.
    const TTimeListCellLook hours = list.CellLook(2, training, 60);
    EXPECT_EQ(hours.Text, QColor(Qt::red));
    EXPECT_TRUE(hours.Bold);
    EXPECT_EQ(list.CellLook(1, training, 150).Text, QColor(0xC0, 0, 0));
    // On the selected row negative hours stay bold, but the highlight text colour replaces the
    // red.
    list.grdRecList().SetRow(training);
    EXPECT_TRUE(list.CellLook(2, training, 60).Bold);
    EXPECT_EQ(list.CellLook(2, training, 60).Text, list.palette().color(QPalette::HighlightedText));
    const int noted = RowOf("07/10/2026", "Vacation");
    EXPECT_EQ(list.CellLook(1, noted, 400).Shown, "Vacation");
    const TTimeListCellLook narrow = list.CellLook(1, noted, 40);
    EXPECT_TRUE(narrow.Shown.endsWith("..."));
    // "Vacation..." has 11 characters. A shorter result proves that letters were dropped to make
    // room, not just dots added.
    EXPECT_LT(narrow.Shown.size(), QString("Vacation...").size());
    EXPECT_TRUE(narrow.NoteGlyph);
    EXPECT_TRUE(list.CellLook(1, RowOf("07/06/2026", "Holiday"), 150).GlobalGlyph);
}

TEST_F(TimeList, ScreenshotsOfAnEmployeeListAndTheGlobalList) {
    ostest::TempFolder shots;
    TfrmTimeList& list = Open(kEmpAdams);
    // Narrows the reason column so that the picture shows cramped reasons as well.
    list.grdRecList().setColumnWidth(1, 60);
    EXPECT_TRUE(qttest::SaveScreenshot(list, shots.Path(), "time-list-employee.png"));
    // Open(0) replaces the first window, so list must not be used after this.
    UserEmpID = 0;
    EXPECT_TRUE(qttest::SaveScreenshot(Open(0), shots.Path(), "time-list-global.png"));
}

}  // namespace
}  // namespace holvane::recordstest
