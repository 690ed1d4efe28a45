// An employee's deletion over the seeded tables (Adams, 1: an accrual start,
// a benefit policy, a custom data value and an entry) takes his four kinds
// of children with the tag "E1", and his restore brings back exactly those.
#include <gtest/gtest.h>

#include "app/records/people/employee_lists.h"
#include "app/records/people/employee_record.h"
#include "app/records/time_off/holvane_record.h"
#include "app/records/base/list_items.h"
#include "engine/components/database_component.h"
#include "engine/components/table_component.h"
#include "platform/dataset/fields/field.h"
#include "records/support/records_with_twins.h"

namespace holvane::recordstest {
namespace {

// ChildrenOfAdams walks the tables in this order, so the expected lists in the tests depend on it.
const std::vector<std::string> kChildren = {"tblEmpAccrual", "tblEmpBenefit", "tblEmpField", "tblHolvane"};

// Fixture for deleting Adams and bringing him back. DeleteEmployee and RestoreEmployee each use a
// fresh record object, so what carries over from one to the other is in the tables alone;
// ChildrenOfAdams then tells where each child row is and who deleted it.
class EmployeeCascadeTest : public RecordsWithTwinsTest {
protected:
    void SetUp() override {
        RecordsWithTwinsTest::SetUp();
        // A second entry of Adams, and Adams managing Sales.
        Append("tblHolvane",
               {{{"EmpID", 1}, {"WeekDate", Date(7, 7)}, {"ReasonID", 2}, {"Hours", 4.0}, {"RecType", "E"}}});
        // Gives the deletion a department to clear, so the tests can see that a restore does not
        // give the post back.
        WriteField("tblDepts", {1}, "ManagerID", 1);
    }

    bool DeleteEmployee(int32_t empID) {
        TEmployeeRecClass employee;
        employee.EmpID = empID;
        employee.Load();
        // EXPECT_TRUE and not ASSERT_TRUE, because the ASSERT macros do not compile in a function
        // that returns a value.
        EXPECT_TRUE(employee.Lock(kRecordUser));
        return employee.Delete(kRecordUser);
    }
    bool RestoreEmployee(int32_t empID) {
        TEmployeeRecClass employee;
        // No Load here: the employee exists only in the twin, and Restore needs nothing but his
        // key.
        employee.EmpID = empID;
        return employee.Restore(kRecordUser);
    }
    // Every child row of employee 1, live or deleted, with its tag.
    std::vector<std::string> ChildrenOfAdams() {
        std::vector<std::string> rows;
        for (const std::string& child : kChildren) {
            const size_t live = Rows(Live(child), "EmpID = 1", {"EmpID"}).size();
            // Adds one text for each live row, so a table with two live entries gives "tblHolvane
            // live" twice and one with none gives nothing.
            rows.insert(rows.end(), live, child + " live");
            // An empty tag means the user deleted the row himself; a tag such as "E1" names the
            // deletion that took it along.
            for (const std::string& tag : Rows(Twin(child), "EmpID = 1", {"DeletedBy"}))
                rows.push_back(child + " deleted " + (tag.empty() ? "by the user" : tag));
        }
        return rows;
    }
};

TEST_F(EmployeeCascadeTest, DeletingTagsHisChildrenAndRestoringBringsBackExactlyThose) {
    // The user deletes one entry of Adams himself first.
    THolvaneRecClass entry;
    // An entry is found by employee, date and reason together, so all three have to be set before
    // Load.
    entry.EmpID = 1;
    entry.SetWeekDate(rtl::EncodeDate(2026, 7, 7));
    entry.SetReasonID(2);
    entry.Load();
    ASSERT_TRUE(entry.Lock(kRecordUser));
    ASSERT_TRUE(entry.Delete(kRecordUser));
    ASSERT_TRUE(DeleteEmployee(1));
    EXPECT_EQ(notices_.TakeInstructions(), "");
    // The entry of 7 July was already in the twin and keeps its empty tag; only rows still live
    // when Adams was deleted get "E1". This difference is what the restore goes by.
    EXPECT_EQ(ChildrenOfAdams(),
              (std::vector<std::string>{"tblEmpAccrual deleted E1", "tblEmpBenefit deleted E1",
                                        "tblEmpField deleted E1", "tblHolvane deleted E1",
                                        "tblHolvane deleted by the user"}));
    EXPECT_EQ(ValueAt(Live("tblEmps"), {1}, "LastName"), "<none>");
    EXPECT_EQ(ValueAt(Twin("tblEmps"), {1}, "LastName"), "Adams");
    // The deletion also clears the manager of Sales, so that no department points to an employee
    // who is gone.
    EXPECT_EQ(ValueAt(Live("tblDepts"), {1}, "ManagerID"), "0");
    TListItems deleted;
    FillDeletedEmployeeList(deleted);
    EXPECT_EQ(deleted.Items, (std::vector<TListItem>{{"Adams, Ann", 1}}));

    ASSERT_TRUE(RestoreEmployee(1));
    EXPECT_EQ(notices_.TakeInstructions(), "");
    // The entry the user deleted himself stays in the twin, since its tag is not "E1". A restore
    // that went by EmpID alone would bring it back too.
    EXPECT_EQ(ChildrenOfAdams(),
              (std::vector<std::string>{"tblEmpAccrual live", "tblEmpBenefit live", "tblEmpField live",
                                        "tblHolvane live", "tblHolvane deleted by the user"}));
    EXPECT_EQ(ValueAt(Live("tblEmps"), {1}, "LastName"), "Adams");
    EXPECT_EQ(ValueAt(Live("tblDepts"), {1}, "ManagerID"), "0");  // a restored manager manages nothing
    FillDeletedEmployeeList(deleted);
    EXPECT_TRUE(deleted.Items.empty());
    // A filter left on a twin would hide rows from the next code that reads it, so the restore
    // must leave all four unfiltered.
    for (const std::string& child : kChildren) EXPECT_FALSE(Twin(child).Filtered()) << child;
}

TEST_F(EmployeeCascadeTest, DeletingHimAgainAfterReCreationChangesNothing) {
    ASSERT_TRUE(DeleteEmployee(1));
    // The key is in use again while the twin still holds the first Adams, and the twin has no
    // place for a second row with key 1.
    Append("tblEmps", {{{"EmpID", 1}, {"LastName", "Adams"}, {"FirstName", "Ann"}}});
    Append("tblEmpAccrual", {{{"EmpID", 1}, {"ReasonID", 2}, {"AccruedHours", 3.0}}});
    EXPECT_FALSE(DeleteEmployee(1));
    EXPECT_EQ(notices_.Take(),
              (std::vector<std::string>{
                  "Employee delete error | You have already deleted a Employee record for Ann "
                  "Adams.  This record cannot be deleted. | 0 | 0"}));
    // The refused deletion leaves the lock that DeleteEmployee took, so the record is still the
    // user's to work on.
    EXPECT_EQ(ValueAt(Live("tblEmps"), {1}, "LockedBy"), kRecordUser);
    // The accrual row added after the re-creation must still be live: the refusal covers the
    // children as well as the employee.
    EXPECT_EQ(Rows(Live("tblEmpAccrual"), "EmpID = 1", {"ReasonID"}), (std::vector<std::string>{"2"}));
    EXPECT_EQ(Rows(Twin("tblEmps"), "", {"EmpID"}), (std::vector<std::string>{"1"}));
    // The failing path has to end its transaction too, or later changes would pile up in it
    // uncommitted.
    EXPECT_FALSE(Live("tblEmps").Database()->InTransaction());
}

}  // namespace
}  // namespace holvane::recordstest
