// The undelete window over the running program's seeded data: Ann's entries
// deleted in this run listed and restored as picked, one of them re-created
// meanwhile; a withdrawal from a global entry taken back; the global list;
// a date format other than the usual ten characters; and the captions and
// messages of the other kinds.
#include "app/ui/lists/undelete.h"

#include <gtest/gtest.h>

#include "app/records/time_off/holvane_record.h"
#include "app/ui/application_globals.h"
#include "app/ui/controls/bt_combo.h"
#include "engine/components/table_component.h"
#include "platform/dataset/fields/field.h"
#include "qt_support/screenshots.h"
#include "records/support/running_program.h"
#include "support/temp_folder.h"
#include "ui/support/dialog_answers.h"

namespace holvane::recordstest {
namespace {

// Deleted rows are kept in a twin of each table. The tests therefore look at both sides: a
// restored row must appear among the live ones and leave the twin.
class UnDeleteTest : public RunningProgramTest {
protected:
    void AddVacation(int day) const {
        AppendRow("tblHolvane", {{"EmpID", 1},
                                 {"WeekDate", dataset::Variant::FromDate(July(day))},
                                 {"ReasonID", 1},
                                 {"Hours", 8.0},
                                 {"RecType", "E"}});
    }
    // The entry is found by employee, date and reason, then loaded and locked before it is
    // deleted. A failed ASSERT in here ends only this helper, not the test that called it.
    static void DeleteEntry(int32_t empID, int day, int32_t reasonID) {
        THolvaneRecClass entry;
        entry.EmpID = empID;
        entry.SetReasonID(reasonID);
        entry.SetWeekDate(July(day));
        entry.Load();
        ASSERT_TRUE(entry.Lock(kAnn));
        ASSERT_TRUE(entry.Delete(kAnn));
    }
    // Ann withdraws from the holiday everybody has on 6 July.
    static void WithdrawFromHoliday() {
        THolvaneRecClass global;
        global.SetReasonID(3);
        global.SetWeekDate(July(6));
        global.Load();
        // Takes the employee out of the global entry without deleting the entry itself for the
        // others.
        ASSERT_TRUE(global.DeleteGlobalForEmployee(kAnn, 1));
    }
    // Joins an item's text with the number stored behind it, as in "07/06/2026|TVacation|8.0=1".
    // For time off that number is the reason's ID, and T or G before the reason tells an own entry
    // from a global one.
    static std::vector<std::string> Items(const TfrmUnDelete& window) {
        std::vector<std::string> items;
        for (int index = 0; index < window.lstDeleted().count(); ++index)
            items.push_back(window.lstDeleted().item(index)->text().toStdString() + "=" +
                            std::to_string(window.lstDeleted().GetItemData(index)));
        return items;
    }
    std::vector<std::string> Entries() const { return Rows("tblHolvane", {"EmpID", "WeekDate", "ReasonID"}); }

    ostest::TempFolder shots_;
};

TEST_F(UnDeleteTest, RestoresThePickedEntriesAndTellsTheOneReCreatedMeanwhile) {
    AddVacation(7);
    AddVacation(8);
    for (const int day : {6, 7, 8}) DeleteEntry(1, day, 1);
    TfrmUnDelete window;
    // Must come before SetRestoreKind, which fills the list for this employee and also chooses the
    // caption by it.
    window.EmpID = 1;
    window.SetRestoreKind('T');
    EXPECT_EQ(window.windowTitle().toStdString(), "Restore Time Off");
    EXPECT_EQ(Items(window),
              (std::vector<std::string>{"07/06/2026|TVacation|8.0=1", "07/07/2026|TVacation|8.0=1",
                                        "07/08/2026|TVacation|8.0=1"}));
    // The entry of 7 July exists again while its deleted copy is still listed, so restoring that
    // copy would make a duplicate.
    AddVacation(7);
    window.lstDeleted().selectAll();
    window.cmdOKClick();
    // The window closes as accepted even though one of the three could not be restored. The error
    // is told in a notice, and the failed entry stays in the twin.
    EXPECT_EQ(window.result(), QDialog::Accepted);
    EXPECT_EQ(notices_.TakeInstructions(), "Time Off restore error");
    EXPECT_EQ(TwinRows("tblHolvane", {"EmpID", "WeekDate", "ReasonID"}),
              std::vector<std::string>{"1|7/7/2026|1"});
    const std::vector<std::string> live = Entries();
    // Exactly one of each: the two restored entries are back and the re-created one has not been
    // doubled.
    for (const char* row : {"1|7/6/2026|1", "1|7/7/2026|1", "1|7/8/2026|1"})
        EXPECT_EQ(std::count(live.begin(), live.end(), row), 1) << row;

    window.SetRestoreKind('T');
    EXPECT_EQ(Items(window), std::vector<std::string>{"07/07/2026|TVacation|8.0=1"});
}

TEST_F(UnDeleteTest, NothingPickedRestoresNothing) {
    DeleteEntry(1, 6, 1);
    TfrmUnDelete window;
    window.EmpID = 1;
    window.SetRestoreKind('T');
    // Nothing was selected, so OK closes the window and the deleted row stays where it was.
    window.cmdOKClick();
    EXPECT_EQ(window.result(), QDialog::Accepted);
    EXPECT_EQ(TwinRows("tblHolvane", {"EmpID"}).size(), 1U);
}

TEST_F(UnDeleteTest, AWithdrawalFromAGlobalEntryIsTakenBack) {
    WithdrawFromHoliday();
    DeleteEntry(1, 6, 1);
    TfrmUnDelete window;
    window.EmpID = 1;
    window.SetRestoreKind('T');
    // An ASSERT, because item(1) is dereferenced below. Both items fall on the same day and differ
    // only in kind and reason, so the restore has to tell them apart.
    ASSERT_EQ(Items(window),
              (std::vector<std::string>{"07/06/2026|TVacation|8.0=1", "07/06/2026|GHoliday|8.0=3"}));
    EXPECT_TRUE(qttest::SaveScreenshot(window, shots_.Path(), "undelete-global-item.png"));
    window.lstDeleted().item(1)->setSelected(true);
    // A double click restores the selected item and closes the window, as OK does.
    window.lstDeletedDblClick();
    EXPECT_EQ(window.result(), QDialog::Accepted);
    EXPECT_EQ(notices_.TakeInstructions(), "");
    // No opt-out of Ann's left, the global row as it was, her vacation still deleted.
    EXPECT_EQ(Entries(), (std::vector<std::string>{"-2|7/6/2026|3", "0|7/6/2026|3", "3|7/6/2026|2"}));
    EXPECT_EQ(TwinRows("tblHolvane", {"EmpID", "ReasonID"}), std::vector<std::string>{"1|1"});
}

TEST_F(UnDeleteTest, TheGlobalListRestoresTheGlobalRowItself) {
    UserRights = 0x80 | 3;
    // Employee 0 holds the global entries, so this deletes the holiday itself and not one person's
    // share in it. The restore must bring back that row and empty the twin.
    DeleteEntry(0, 6, 3);
    TfrmUnDelete window;
    window.EmpID = 0;
    window.SetRestoreKind('T');
    EXPECT_EQ(window.windowTitle().toStdString(), "Restore Global Time Off");
    ASSERT_EQ(Items(window), std::vector<std::string>{"07/06/2026|GHoliday|8.0=3"});
    window.lstDeleted().selectAll();
    window.cmdOKClick();
    const std::vector<std::string> live = Entries();
    EXPECT_EQ(std::count(live.begin(), live.end(), "0|7/6/2026|3"), 1);
    EXPECT_TRUE(TwinRows("tblHolvane", {"EmpID"}).empty());
}

TEST_F(UnDeleteTest, ADateFormatOfAnyLengthRestoresTheRightEntry) {
    // This format gives "6.7.2026", eight characters where the usual "07/06/2026" has ten, so the
    // date cannot be cut from the item's text at a fixed length.
    ProgramDateFormat = "d.m.yyyy";
    AddVacation(7);
    DeleteEntry(1, 6, 1);
    DeleteEntry(1, 7, 1);
    TfrmUnDelete window;
    window.EmpID = 1;
    window.SetRestoreKind('T');
    ASSERT_EQ(Items(window),
              (std::vector<std::string>{"6.7.2026|TVacation|8.0=1", "7.7.2026|TVacation|8.0=1"}));
    // The two entries differ only in their date. Picking the second and finding 6 July still in
    // the twin shows that the date was read correctly.
    window.lstDeleted().item(1)->setSelected(true);
    window.cmdOKClick();
    EXPECT_EQ(notices_.TakeInstructions(), "");
    EXPECT_EQ(TwinRows("tblHolvane", {"EmpID", "WeekDate"}), std::vector<std::string>{"1|7/6/2026"});
}

TEST_F(UnDeleteTest, EachKindHasItsCaption) {
    const std::pair<char, const char*> kinds[] = {
        {'A', "Restore Accrual Starts"},   {'D', "Restore Departments"},
        {'E', "Restore Employees"},        {'F', "Restore Custom Employee Data Items"},
        {'P', "Restore Benefit Policies"}, {'R', "Restore Time Off Reasons"},
        {'U', "Restore Holvane Users"},    {'X', "Restore Records"},
    };
    // Each kind gets a new window. Nothing was deleted here, so the lists are empty, and X shows
    // the caption that names no particular kind.
    for (const auto& [kind, caption] : kinds) {
        TfrmUnDelete window;
        window.EmpID = 1;
        window.SetRestoreKind(kind);
        EXPECT_EQ(window.windowTitle().toStdString(), caption) << kind;
        EXPECT_EQ(window.lstDeleted().count(), 0) << kind;
    }
}

TEST_F(UnDeleteTest, ARecordGoneMeanwhileIsToldUnderItsKind) {
    // The row is put straight into the twin, so it looks deleted without a live record ever having
    // existed.
    zeltra::TZELTRATable& twin = Twin("tblFields");
    twin.Append();
    twin.FieldByName("FieldID").SetAsInteger(5);
    twin.FieldByName("FieldDesc").SetAsString("Shoe size");
    twin.Post();
    TfrmUnDelete window;
    window.SetRestoreKind('F');
    ASSERT_EQ(Items(window), std::vector<std::string>{"Shoe size=5"});
    // The twin row is removed after the window has listed it, so the item still shows but there is
    // nothing left to restore.
    twin.First();
    twin.Delete();
    uitest::DialogAnswers answers;
    window.lstDeleted().selectAll();
    window.cmdOKClick();
    ASSERT_EQ(answers.Messages.size(), 1U);
    // The first 42 characters are the kind and the fixed words up to the slash; the detail after
    // them is not compared.
    EXPECT_EQ(answers.Messages[0].substr(0, 42), "Custom Employee Data Item restore error / ");
}

}  // namespace
}  // namespace holvane::recordstest
