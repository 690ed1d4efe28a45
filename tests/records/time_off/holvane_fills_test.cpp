// What the windows list of the entries: the time list grid, the entries
// deleted in this run (with a reason another program deleted meanwhile),
// and the day list by the user's rights.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/records/time_off/holvane_fills.h"
#include "app/records/time_off/holvane_record.h"
#include "app/records/data/main_data_module.h"
#include "app/ui/application_globals.h"
#include "app/ui/user_rights.h"
#include "engine/components/table_component.h"
#include "platform/dataset/fields/field.h"
#include "records/support/running_program.h"
#include "support/helper_process.h"

namespace holvane::recordstest {
namespace {

const std::string kOtherProgram = std::string(HOLVANE_TEST_HELPER_DIR) + "/entries_user";

// The seeded entries used here lie on July 6 with 8 hours: Ann (employee 1) has a vacation, reason
// 1, and the holiday, reason 3, is a global entry kept under employee 0.
class HolvaneFillsTest : public RunningProgramTest {
protected:
    // Ann deletes her vacation and opts out of the holiday.
    void DeleteAnnsEntries() {
        // Takes both ways an entry can vanish for one employee. Her own row is locked and then
        // deleted; the global row is only loaded and opted out of, with no lock taken here. An
        // ASSERT that fails leaves just this helper.
        THolvaneRecClass own;
        own.EmpID = 1;
        own.SetReasonID(1);
        own.SetWeekDate(July(6));
        own.Load();
        ASSERT_TRUE(own.Lock(kAnn));
        ASSERT_TRUE(own.Delete(kAnn));
        THolvaneRecClass global;
        global.SetReasonID(3);
        global.SetWeekDate(July(6));
        global.Load();
        ASSERT_TRUE(global.DeleteGlobalForEmployee(kAnn, 1));
    }
    void SetComments(int32_t empID, int32_t reasonID, const std::string& comments) {
        zeltra::TZELTRATable& live = Live("tblHolvane");
        // The empty index name selects the primary key, which the three values match in order:
        // employee, date, reason.
        live.SetIndexName("");
        ASSERT_TRUE(live.FindKey({empID, dataset::Variant::FromDate(July(6)), reasonID}));
        live.Edit();
        live.FieldByName("Comments").SetAsString(comments);
        live.Post();
    }
    std::vector<std::string> DayList(int32_t rights) {
        UserRights = rights;
        // The day view is rebuilt for the rights before the list is filled from it; the "stale"
        // item shows that filling clears the list first.
        module_->RebuildDayView(rights);
        ListRecorder list;
        list.items.push_back("stale");
        FillDayView(list, July(6));
        return list.items;
    }
};

TEST_F(HolvaneFillsTest, TheGridShowsTheEntriesTheEmployeeSees) {
    // The comment is what turns the type of the vacation row into "E*" below.
    SetComments(1, 1, "beach");
    // The name tests the doubling of "&" to "&&", and the colour 255 comes out as the last cell.
    // The hours 1250.5 read "1,250.5" under the format "#,##0.0".
    AppendRow("tblReasons", {{"ReasonID", 4}, {"Reason", "R&R"}, {"ReasonCode", "R"}, {"DisplayColor", 255}});
    AppendRow("tblHolvane", {{"EmpID", 1},
                             {"WeekDate", dataset::Variant::FromDate(July(9))},
                             {"ReasonID", 4},
                             {"Hours", 1250.5},
                             {"RecType", "E"}});
    GridRecorder grid;
    grid.rows.push_back("stale");
    // The answer tells whether the employee has deleted entries, not whether rows were found: it
    // is false here with three rows, and true in the next test with none.
    EXPECT_FALSE(FillHolvaneGrid(grid, 1, July(1), July(31)));
    // Entries of one date come in no particular order.
    std::sort(grid.rows.begin(), grid.rows.end());
    EXPECT_EQ(grid.rows, (std::vector<std::string>{"07/06/2026|Holiday|8.0|G|3|-16777208",
                                                   "07/06/2026|Vacation|8.0|E*|1|-16777208",
                                                   "07/09/2026|R&&R|1,250.5|E|4|255"}));
    // Employee 2 opted out of the holiday and has no entry of his own, so the fill leaves an empty
    // grid. Employee 0 then gets the global entry alone.
    EXPECT_FALSE(FillHolvaneGrid(grid, 2, July(1), July(31)));
    EXPECT_TRUE(grid.rows.empty());
    EXPECT_FALSE(FillHolvaneGrid(grid, 0, July(1), July(31)));
    EXPECT_EQ(grid.rows, std::vector<std::string>{"07/06/2026|Holiday|8.0|G|3|-16777208"});
}

TEST_F(HolvaneFillsTest, DeletedEntriesAreListedByKindAndAReasonDeletedElsewhereIsNamedNotFound) {
    DeleteAnnsEntries();
    GridRecorder grid;
    EXPECT_TRUE(FillHolvaneGrid(grid, 1, July(1), July(31)));
    EXPECT_TRUE(grid.rows.empty());
    EXPECT_TRUE(HasDeletedHolvane(1));
    EXPECT_FALSE(HasDeletedHolvane(3));

    ListRecorder list;
    FillDeletedHolvaneList(list, 1);
    // "T" marks a deleted entry of her own and "G" a global one she opted out of; the number after
    // "=" is the reason's ID.
    EXPECT_EQ(list.items,
              (std::vector<std::string>{"07/06/2026|TVacation|8.0=1", "07/06/2026|GHoliday|8.0=3"}));
    // The fill must not leave a filter on the shared twin component, where later readers would
    // miss rows.
    EXPECT_FALSE(Twin("tblHolvane").Filtered());

    ostest::HelperProcess other(kOtherProgram);
    ASSERT_EQ(other.Ask("open " + data_.Path()), "ok");
    // The reason goes from the data folder while the deleted entry keeps its ReasonID 1, so only
    // the name is lost: date, hours and key are listed as before.
    ASSERT_EQ(other.Ask("dropreason 1"), "ok");
    FillDeletedHolvaneList(list, 1);
    EXPECT_EQ(list.items, (std::vector<std::string>{"07/06/2026|T<Reason Not Found>|8.0=1",
                                                    "07/06/2026|GHoliday|8.0=3"}));
}

TEST_F(HolvaneFillsTest, TheDeletedGlobalEntriesAreAllOfKindG) {
    // EmpID is not set, so the record addresses the global entry itself. It is locked and deleted
    // for everyone, and is then listed under employee 0.
    THolvaneRecClass global;
    global.SetReasonID(3);
    global.SetWeekDate(July(6));
    global.Load();
    ASSERT_TRUE(global.Lock(kAnn));
    ASSERT_TRUE(global.Delete(kAnn));
    ListRecorder list;
    FillDeletedHolvaneList(list, 0);
    EXPECT_EQ(list.items, std::vector<std::string>{"07/06/2026|GHoliday|8.0=3"});
    EXPECT_TRUE(HasDeletedHolvane(0));
}

TEST_F(HolvaneFillsTest, TheDayListFollowsTheRights) {
    // The line break in the comment must come out as one space: "(Independence Day)".
    SetComments(0, 3, "Independence\r\nDay");
    // Cy left before the day; his own entry still shows where he is seen.
    zeltra::TZELTRATable& employees = Live("tblEmps");
    ASSERT_TRUE(employees.FindKey({3}));
    employees.Edit();
    employees.FieldByName("EndDate").SetAsDateTime(July(3));
    employees.Post();
    // Dunn has no first name, so the list must show the name without a comma. The start on July 1
    // makes the holiday of July 6 apply to this employee.
    AppendRow("tblEmps", {{"EmpID", 4},
                          {"LastName", "Dunn"},
                          {"DeptID", 2},
                          {"StartDate", dataset::Variant::FromDate(July(1))}});

    const std::string holiday = " - Holiday (Independence Day)=0";
    EXPECT_EQ(DayList(RightViewOwn | RightEditOwn),
              (std::vector<std::string>{"GAdams, Ann" + holiday, "EAdams, Ann - Vacation=0"}));
    EXPECT_EQ(DayList(RightViewOwn | RightViewDept),
              (std::vector<std::string>{"GAdams, Ann" + holiday, "EAdams, Ann - Vacation=0"}));
    // The user is still Ann, yet her lines disappear: with the department right the list follows
    // UserDeptID, and her own right adds nothing to it.
    UserDeptID = 2;
    EXPECT_EQ(DayList(RightViewOwn | RightViewDept),
              (std::vector<std::string>{"GDunn" + holiday, "EClark, Cy - Sick=0"}));
    // Global lines come before own entries, by name within each kind. Clark has only his sick
    // entry because his employment ended on July 3.
    EXPECT_EQ(DayList(RightViewOwn | RightViewAll),
              (std::vector<std::string>{"GAdams, Ann" + holiday, "GDunn" + holiday,
                                        "EAdams, Ann - Vacation=0", "EClark, Cy - Sick=0"}));
}

}  // namespace
}  // namespace holvane::recordstest
