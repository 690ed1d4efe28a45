// Departments over the seeded tables: names unique whatever their case, the
// employees taken out of a deleted department in its transaction and left
// out when it comes back, and the lists a user may choose from.
#include <gtest/gtest.h>

#include "app/records/people/department_record.h"
#include "app/records/base/list_items.h"
#include "app/records/record_errors.h"
#include "app/records/base/transaction_guard.h"
#include "app/ui/application_globals.h"
#include "engine/components/database_component.h"
#include "engine/components/table_component.h"
#include "platform/dataset/fields/field.h"
#include "records/support/records_with_twins.h"

namespace holvane::recordstest {
namespace {

// Fixture for departments whose deleted rows move from the live table, reached through Live, into
// its twin, reached through Twin. The seeds put Adams (1) and Brown (2) in Sales (1) and Clark (3)
// in Office (2), which SetUp extends with a department whose only employees are its own.
class DepartmentTest : public RecordsWithTwinsTest {
protected:
    // The base SetUp has to run first, because the appends below write into the tables it
    // prepares.
    void SetUp() override {
        RecordsWithTwinsTest::SetUp();
        // Department 4 with two employees, and Adams (1) managing Sales.
        Append("tblDepts", {{{"DeptID", 4}, {"DeptName", "Warehouse"}, {"ActiveFlag", true}}});
        // Keys 7 and 8 stay clear of the seeded 1 to 3, so a check can tell the employees a
        // deletion must touch from those it must leave alone.
        Append("tblEmps", {{{"EmpID", 7}, {"LastName", "Gray"}, {"FirstName", "Gil"}, {"DeptID", 4}},
                           {{"EmpID", 8}, {"LastName", "Hunt"}, {"FirstName", "Hal"}, {"DeptID", 4}}});
    }
    // Both globals outlive the fixture object, so the user set by the list test has to be cleared
    // here or it would shape the department list in a later test.
    void TearDown() override {
        UserEmpID = 0;
        UserDeptID = 0;
        RecordsWithTwinsTest::TearDown();
    }

    // Loads and locks the department, as the windows do before a deletion.
    void LoadAndLock(TDeptRecClass& dept, int32_t deptID) {
        dept.DeptID = deptID;
        dept.Load();
        // ASSERT_TRUE compiles only in a function returning void, which is why the loaded
        // department goes back through the reference.
        ASSERT_TRUE(dept.Lock(kRecordUser));
    }
    // One string per employee with the fields joined by a bar, so "7|4" is employee 7 in
    // department 4 and "7|0" is the same employee with no department.
    std::vector<std::string> DeptsOfEmployees() { return Rows(Live("tblEmps"), "", {"EmpID", "DeptID"}); }
};

TEST_F(DepartmentTest, ANewDepartmentTakesTheNextKeyAndIsSavedUnlocked) {
    TDeptRecClass dept;
    dept.DeptName = "Shipping";
    dept.DeptCode = "SH";
    dept.SetModified(true);
    ASSERT_TRUE(dept.Save(kRecordUser));
    // The keys in use are 1, 2 and 4, so the next key follows the highest one and the gap at 3 is
    // not filled.
    EXPECT_EQ(dept.DeptID, 5);
    EXPECT_FALSE(dept.Modified());
    // ActiveFlag and ManagerID were never set above, so "True" and "0" are what a new record
    // starts with. Nothing after the last bar means that LockedBy is empty once the save is over.
    EXPECT_EQ(
        Rows(Live("tblDepts"), "DeptID = 5", {"DeptName", "DeptCode", "ActiveFlag", "ManagerID", "LockedBy"}),
        (std::vector<std::string>{"Shipping|SH|True|0|"}));
    EXPECT_EQ(notices_.TakeInstructions(), "");
}

TEST_F(DepartmentTest, ANameThatDiffersOnlyInCaseIsADuplicate) {
    TDeptRecClass dept;
    dept.DeptName = "SALES";
    dept.SetModified(true);
    try {
        dept.Save(kRecordUser);
        // Reached only when Save returns normally; without it a duplicate that was accepted
        // silently would pass the test.
        FAIL() << "no error";
    } catch (const EDupDeptNameError& error) {
        EXPECT_STREQ(error.what(), "This Department Name has already been used.  Please try another one.");
    }
    EXPECT_EQ(Rows(Live("tblDepts"), "", {"DeptName"}),
              (std::vector<std::string>{"Sales", "Office", "Warehouse"}));
    // The refused save must not leave the table in an insert or edit state, where the half-made
    // row could still be posted by a later move of the cursor.
    EXPECT_EQ(Live("tblDepts").State(), dataset::TDataSetState::dsBrowse);
}

TEST_F(DepartmentTest, AVanishedDepartmentIsReCreatedWithItsKeyOnlyWhenTheUserSaysYes) {
    TDeptRecClass dept;
    LoadAndLock(dept, 2);
    // Delete acts on the row under the cursor, which LoadAndLock left on department 2. A call that
    // moves the cursor in between would remove another department.
    Live("tblDepts").Delete();  // another program's doing, past the protocol
    dept.DeptName = "Front Office";
    dept.SetModified(true);
    // The question is answered with no until answerYes is set, so this save gives up, returns
    // false and writes nothing.
    EXPECT_FALSE(dept.Save(kRecordUser));
    EXPECT_EQ(notices_.Take(), (std::vector<std::string>{
                                   "Department is missing | This Department record no longer exists in the "
                                   "database.  Do you want to re-create the record? | 3 | 0"}));
    EXPECT_EQ(ValueAt(Live("tblDepts"), {2}, "DeptName"), "<none>");
    notices_.answerYes = true;
    // The same object is saved a second time: the refusal kept its key and its edited name, so the
    // row comes back as 2 and not under the next free key.
    EXPECT_TRUE(dept.Save(kRecordUser));
    EXPECT_EQ(ValueAt(Live("tblDepts"), {2}, "DeptName"), "Front Office");
}

TEST_F(DepartmentTest, DeletingTakesItsEmployeesOutInTheSameTransaction) {
    zeltra::TZELTRATable& depts = Live("tblDepts");
    TDeptRecClass dept;
    LoadAndLock(dept, 4);
    {
        // An outer operation's transactions: the deletion joins them and
        // leaves the end to it.
        TTransactionGuard outer(depts.Database(), Twin("tblDepts").Database());
        // The guard covers the live and the twin database, since a deletion writes to both. Delete
        // reports success although the surrounding transactions are still open.
        ASSERT_TRUE(dept.Delete(kRecordUser));
        // A successful deletion clears the key in the object, so using it again takes a new
        // assignment of DeptID.
        EXPECT_EQ(dept.DeptID, 0);
        // Read inside the open transactions: 7 and 8 have already lost their department, while 1,
        // 2 and 3 keep theirs.
        EXPECT_EQ(DeptsOfEmployees(), (std::vector<std::string>{"1|1", "2|1", "3|2", "7|0", "8|0"}));
    }
    // The guard went out of scope without a commit and rolled everything back. Had Delete
    // committed on its own, 7 and 8 would still show 0 here and the twin would hold a row.
    EXPECT_EQ(DeptsOfEmployees(), (std::vector<std::string>{"1|1", "2|1", "3|2", "7|4", "8|4"}));
    EXPECT_EQ(ValueAt(depts, {4}, "DeptName"), "Warehouse");
    EXPECT_TRUE(Rows(Twin("tblDepts"), "", {"DeptID"}).empty());
}

TEST_F(DepartmentTest, ARestoredDepartmentLeavesItsFormerEmployeesWithoutOne) {
    TDeptRecClass dept;
    LoadAndLock(dept, 4);
    ASSERT_TRUE(dept.Delete(kRecordUser));
    EXPECT_EQ(ValueAt(Live("tblDepts"), {4}, "DeptName"), "<none>");
    // The DeletedBy tag is empty for a record the user deletes directly; rows taken along by
    // another record's deletion carry a tag such as "E1".
    EXPECT_EQ(Rows(Twin("tblDepts"), "", {"DeptID", "DeptName", "DeletedBy"}),
              (std::vector<std::string>{"4|Warehouse|"}));
    // Delete set the key to 0, and Restore finds the twin's row by this key, so it has to be given
    // again.
    dept.DeptID = 4;
    ASSERT_TRUE(dept.Restore(kRecordUser));
    EXPECT_EQ(dept.DeptID, 0);
    EXPECT_EQ(ValueAt(Live("tblDepts"), {4}, "DeptName"), "Warehouse");
    // The row was locked when it was deleted; a lock that came back with it would shut other users
    // out of the department.
    EXPECT_EQ(ValueAt(Live("tblDepts"), {4}, "LockedBy"), "");
    EXPECT_TRUE(Rows(Twin("tblDepts"), "", {"DeptID"}).empty());
    // Employees 7 and 8 stay at 0, because the deletion overwrote their DeptID and the restore
    // does not assign them again.
    EXPECT_EQ(DeptsOfEmployees(), (std::vector<std::string>{"1|1", "2|1", "3|2", "7|0", "8|0"}));
    EXPECT_EQ(notices_.TakeInstructions(), "");
}

TEST_F(DepartmentTest, DeletingAReCreatedDepartmentAgainChangesNothing) {
    TDeptRecClass dept;
    LoadAndLock(dept, 4);
    ASSERT_TRUE(dept.Delete(kRecordUser));
    // A second row with key 4 while the twin still holds the first. Its LockedBy is written
    // directly, in place of a Lock call before the deletion below.
    Append("tblDepts", {{{"DeptID", 4}, {"DeptName", "Yard"}, {"LockedBy", kRecordUser}}});
    Append("tblEmps", {{{"EmpID", 9}, {"LastName", "Iver"}, {"DeptID", 4}}});
    dept.DeptID = 4;
    EXPECT_FALSE(dept.Delete(kRecordUser));
    // The notice names Yard, the live row that was to be deleted, and not Warehouse, which is the
    // name the twin holds for the same key.
    EXPECT_EQ(notices_.Take(),
              (std::vector<std::string>{
                  "Department delete error | You have already deleted a Department record for "
                  "Yard.  This record cannot be deleted. | 0 | 0"}));
    EXPECT_EQ(ValueAt(Live("tblDepts"), {4}, "DeptName"), "Yard");
    // Employee 9 still belongs to department 4, so the refused deletion left no partial change
    // among the employees.
    EXPECT_EQ(ValueAt(Live("tblEmps"), {9}, "DeptID"), "4");
    EXPECT_EQ(Rows(Twin("tblDepts"), "", {"DeptName"}), (std::vector<std::string>{"Warehouse"}));
}

TEST_F(DepartmentTest, RestoringADepartmentWhoseNameWasTakenAgainChangesNothing) {
    TDeptRecClass dept;
    LoadAndLock(dept, 4);
    ASSERT_TRUE(dept.Delete(kRecordUser));
    // Key 6 is different and so is the letter case, which leaves the name, compared without regard
    // to case, as the only possible clash.
    Append("tblDepts", {{{"DeptID", 6}, {"DeptName", "WAREHOUSE"}}});
    dept.DeptID = 4;
    EXPECT_FALSE(dept.Restore(kRecordUser));
    EXPECT_EQ(notices_.Take(), (std::vector<std::string>{
                                   "Department restore error | The Warehouse Department record has already "
                                   "been re-created.  This record can not be restored. | 0 | 0"}));
    // The deleted row must stay in the twin after the refusal; it is the only copy of the
    // department left.
    EXPECT_EQ(Rows(Twin("tblDepts"), "", {"DeptName"}), (std::vector<std::string>{"Warehouse"}));
    EXPECT_EQ(ValueAt(Live("tblDepts"), {4}, "DeptName"), "<none>");
}

TEST_F(DepartmentTest, MissingRowsAreNamedByKey) {
    TDeptRecClass dept;
    dept.DeptID = 9;
    // The inner catch checks the message and throws again, so that the macro can still check the
    // type of the same exception.
    EXPECT_THROW(
        {
            try {
                dept.Load();
            } catch (const ERecNotFoundError& error) {
                EXPECT_STREQ(error.what(), "Could not locate the Department record for DeptID 9.");
                throw;
            }
        },
        ERecNotFoundError);
    // A missing row raises an exception here, whereas a clash with an existing row gives a notice
    // and false. The failed Load left DeptID at 9, so both calls look for the same key.
    EXPECT_THROW(dept.Delete(kRecordUser), ERecDeleteFailedError);
    EXPECT_THROW(dept.Restore(kRecordUser), ERecRestoreFailedError);
}

TEST_F(DepartmentTest, TheDepartmentListFollowsTheUsersDepartment) {
    // A user with a department sees only that one, and addNoDepartment adds nothing for him;
    // allDepts lifts the limit. With no user (0/0) the list is complete. Employee 5 has no
    // department, so his list holds just the "<No Department>" entry he may ask for.
    struct Case {
        int32_t empID, deptID;
        bool addNoDepartment, allDepts;
        std::vector<TListItem> expected;
    } cases[] = {
        {7, 4, false, false, {{"Warehouse", 4}}},
        {7, 4, true, false, {{"Warehouse", 4}}},
        {7, 4, false, true, {{"Office", 2}, {"Sales", 1}, {"Warehouse", 4}}},
        {0, 0, false, false, {{"Office", 2}, {"Sales", 1}, {"Warehouse", 4}}},
        {0, 0, true, false, {{"<No Department>", 0}, {"Office", 2}, {"Sales", 1}, {"Warehouse", 4}}},
        {5, 0, true, false, {{"<No Department>", 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.empID) + "/" + std::to_string(c.deptID) + " " +
                     std::to_string(c.addNoDepartment) + std::to_string(c.allDepts));
        UserEmpID = c.empID;
        UserDeptID = c.deptID;
        TListItems list;
        // An entry from before the call, which shows that filling replaces the list and does not
        // add to it.
        list.Add("stale", 99);
        FillDeptList(list, c.addNoDepartment, c.allDepts);
        EXPECT_EQ(list.Items, c.expected);
    }
    // Listing in name order must not leave another index selected on the live table.
    EXPECT_EQ(Live("tblDepts").IndexName(), "");
}

TEST_F(DepartmentTest, TheDeletedListIsInNameOrder) {
    // The order 1, 4, 2 matches neither the keys nor the names (Sales, Warehouse, Office), so the
    // sorted result below cannot come from the order of deletion.
    for (int32_t deptID : {1, 4, 2}) {
        TDeptRecClass dept;
        LoadAndLock(dept, deptID);
        ASSERT_TRUE(dept.Delete(kRecordUser));
    }
    TListItems list;
    FillDeletedDeptList(list);
    EXPECT_EQ(list.Items, (std::vector<TListItem>{{"Office", 2}, {"Sales", 1}, {"Warehouse", 4}}));
}

}  // namespace
}  // namespace holvane::recordstest
