// Employees over the seeded tables: the full name, the department's manager
// kept in step by a save, and the four lists.
#include <gtest/gtest.h>

#include "app/records/people/employee_lists.h"
#include "app/records/people/employee_record.h"
#include "app/records/base/list_items.h"
#include "app/records/record_errors.h"
#include "engine/components/database_component.h"
#include "engine/components/table_component.h"
#include "platform/dataset/fields/field.h"
#include "records/support/records_with_twins.h"

namespace holvane::recordstest {
namespace {

// A combo box's items.
class TComboItems : public IComboBoxSink {
public:
    void Clear() override { items.Clear(); }
    void Add(const std::string& text, int32_t key) override { items.Add(text, key); }
    // Both calls of the sink end up here, so a combo box's contents can be compared in the same
    // way as a plain list.
    TListItems items;
};

// Shared by the record tests below and, through EmployeeListTest, by the list tests.
class EmployeeTest : public RecordsWithTwinsTest {
protected:
    // Load throws for an unknown key, so Loaded(9) is also the way to provoke that error.
    TEmployeeRecClass Loaded(int32_t empID) {
        TEmployeeRecClass employee;
        employee.EmpID = empID;
        employee.Load();
        return employee;
    }
    // Returned as text so that a manager set to none, "0", differs from a field never written, "".
    std::string ManagerOf(int32_t deptID) { return ValueAt(Live("tblDepts"), {deptID}, "ManagerID"); }
};

TEST_F(EmployeeTest, TheFullNameHasACommaOnlyBetweenTwoNames) {
    EXPECT_EQ(FullName("Adams", "Ann"), "Adams, Ann");
    EXPECT_EQ(FullName("Adams", ""), "Adams");
    // With one name missing the other stands alone, without a comma or a blank.
    EXPECT_EQ(FullName("", "Ann"), "Ann");
    EXPECT_EQ(FullName("", ""), "");
    EXPECT_EQ(Loaded(2).GetFullName(), "Brown, Bob");
}

TEST_F(EmployeeTest, EmploymentRunsFromTheStartToTheEndDateInclusive) {
    TEmployeeRecClass employee;
    employee.StartDate = rtl::EncodeDate(2026, 3, 2);
    EXPECT_FALSE(employee.IsEmployedOn(rtl::EncodeDate(2026, 3, 1)));
    EXPECT_TRUE(employee.IsEmployedOn(rtl::EncodeDate(2026, 3, 2)));
    // EndDate is still 0 here, which counts as no end, so a date far ahead is within the
    // employment.
    EXPECT_TRUE(employee.IsEmployedOn(rtl::EncodeDate(2099, 1, 1)));
    employee.EndDate = rtl::EncodeDate(2026, 3, 14);
    // The end date is itself the last day employed: the 14th is in and the 15th is out.
    EXPECT_TRUE(employee.IsEmployedOn(rtl::EncodeDate(2026, 3, 14)));
    EXPECT_FALSE(employee.IsEmployedOn(rtl::EncodeDate(2026, 3, 15)));
}

TEST_F(EmployeeTest, LoadReadsTheRowAndNamesAMissingKey) {
    Append("tblEmps", {{{"EmpID", 5}, {"LastName", "Dale"}, {"EndDate", Date(3, 13)}, {"Comments", "left"}}});
    const TEmployeeRecClass dale = Loaded(5);
    EXPECT_EQ(dale.LastName, "Dale");
    EXPECT_EQ(dale.FirstName, "");
    // The row has no StartDate, and the empty field is read as 0, the same value that stands for
    // no date in the record.
    EXPECT_EQ(dale.StartDate, 0);
    EXPECT_EQ(dale.EndDate, rtl::EncodeDate(2026, 3, 13));
    EXPECT_EQ(dale.Comments, "left");
    const TEmployeeRecClass clark = Loaded(3);
    EXPECT_EQ(clark.DeptID, 2);
    EXPECT_FALSE(clark.EligibleFlag);
    try {
        Loaded(9);
        FAIL() << "loaded";
    } catch (const ERecNotFoundError& error) {
        EXPECT_STREQ(error.what(), "Could not locate the Employee record for EmpID 9.");
    }
}

TEST_F(EmployeeTest, SavingAManagerSetsTheDepartmentsManagerAndLeavesNoLock) {
    TEmployeeRecClass brown = Loaded(2);
    brown.IsManager = true;
    brown.Position = "Lead";
    brown.SetModified(true);
    // No Lock call was made here: loading the record and marking it as modified has already put
    // the user's name on the row.
    EXPECT_EQ(ValueAt(Live("tblEmps"), {2}, "LockedBy"), kRecordUser);
    ASSERT_TRUE(brown.Save(kRecordUser));
    // Brown belongs to department 1, so saving him as manager writes his key, 2, into that
    // department's row.
    EXPECT_EQ(ManagerOf(1), "2");
    // The save has to change a second record, and any lock it takes on the department for this
    // must be gone when it ends.
    EXPECT_EQ(ValueAt(Live("tblDepts"), {1}, "LockedBy"), "");
    EXPECT_EQ(ValueAt(Live("tblEmps"), {2}, "LockedBy"), "");
    EXPECT_EQ(ValueAt(Live("tblEmps"), {2}, "Position"), "Lead");
    EXPECT_FALSE(Live("tblEmps").Database()->InTransaction());

    brown.IsManager = false;
    brown.SetModified(true);
    ASSERT_TRUE(brown.Save(kRecordUser));
    // Brown was the department's manager at this point, so saving him without the flag clears the
    // field to 0.
    EXPECT_EQ(ManagerOf(1), "0");
    // Adams is no manager: saving him leaves the department alone.
    TEmployeeRecClass adams = Loaded(1);
    adams.SetModified(true);
    ASSERT_TRUE(adams.Save(kRecordUser));
    EXPECT_EQ(ManagerOf(1), "0");
    EXPECT_EQ(notices_.TakeInstructions(), "");
}

TEST_F(EmployeeTest, ADepartmentLockedByAnotherUserUndoesTheWholeSave) {
    // Written straight into the row, this stands for a lock that another user took on the
    // department.
    WriteField("tblDepts", {1}, "LockedBy", "bob");
    TEmployeeRecClass brown = Loaded(2);
    brown.IsManager = true;
    brown.Position = "Lead";
    brown.SetModified(true);
    EXPECT_FALSE(brown.Save(kRecordUser));
    EXPECT_EQ(notices_.TakeInstructions(), "Record lock error");
    // The employee's own row could be written, but the department's could not, so the whole
    // transaction is undone and Position is empty again.
    EXPECT_EQ(ValueAt(Live("tblEmps"), {2}, "Position"), "");
    // The user's lock on the employee outlives the failed save, so he can try again without
    // loading the record anew.
    EXPECT_EQ(ValueAt(Live("tblEmps"), {2}, "LockedBy"), kRecordUser);
    // Empty and not "0": the manager was never set in the seeds, and the undone save has not
    // touched it.
    EXPECT_EQ(ManagerOf(1), "");
    EXPECT_FALSE(Live("tblDepts").Database()->InTransaction());
}

TEST_F(EmployeeTest, ANewEmployeeTakesTheNextKeyAndEmptyDatesAreNull) {
    TEmployeeRecClass employee;
    employee.LastName = "Dale";
    employee.FirstName = "Dan";
    employee.DeptID = 2;
    employee.StartDate = rtl::EncodeDate(2026, 2, 1);
    employee.SetModified(true);
    ASSERT_TRUE(employee.Save(kRecordUser));
    // The seeds end at key 3, so the new employee gets 4.
    EXPECT_EQ(employee.EmpID, 4);
    // The empty part between the bars is EndDate: a date of 0 is stored as null and not as the day
    // numbered 0. ActiveFlag was not set above, so a new employee starts out active.
    EXPECT_EQ(
        Rows(Live("tblEmps"), "EmpID = 4", {"LastName", "FirstName", "DeptID", "EndDate", "ActiveFlag"}),
        (std::vector<std::string>{"Dale|Dan|2||True"}));
    EXPECT_NE(ValueAt(Live("tblEmps"), {4}, "StartDate"), "");
    // Still empty and not "0", so saving someone who is not a manager does not write to his
    // department at all.
    EXPECT_EQ(ManagerOf(2), "");
}

// Adds four employees at the edges the lists must get right: Dale and Eames leave one day apart,
// on 13 and 14 March, Ford is inactive but has no end date, and Gale has no first name and starts
// only on 1 April.
class EmployeeListTest : public EmployeeTest {
protected:
    void SetUp() override {
        EmployeeTest::SetUp();
        Append("tblEmps", {{{"EmpID", 5},
                            {"LastName", "Dale"},
                            {"FirstName", "Dan"},
                            {"DeptID", 2},
                            {"ActiveFlag", true},
                            {"StartDate", Date(1, 5)},
                            {"EndDate", Date(3, 13)}},
                           {{"EmpID", 6},
                            {"LastName", "Eames"},
                            {"FirstName", "Eve"},
                            {"DeptID", 2},
                            {"ActiveFlag", true},
                            {"StartDate", Date(1, 5)},
                            {"EndDate", Date(3, 14)}},
                           {{"EmpID", 7},
                            {"LastName", "Ford"},
                            {"FirstName", "Fay"},
                            {"DeptID", 1},
                            {"ActiveFlag", false},
                            {"StartDate", Date(1, 5)}},
                           {{"EmpID", 8},
                            {"LastName", "Gale"},
                            {"FirstName", ""},
                            {"DeptID", 1},
                            {"ActiveFlag", true},
                            {"StartDate", Date(4, 1)}}});
    }
    // Keeps the list's order, so comparing keys checks the sorting as well as the choice of
    // employees.
    static std::vector<int32_t> Keys(const TListItems& list) {
        std::vector<int32_t> keys;
        for (const TListItem& item : list.Items) keys.push_back(item.Key);
        return keys;
    }
};

TEST_F(EmployeeListTest, TheEmployeeListFollowsTheDisplayTheDateAndTheActiveFlag) {
    const rtl::TDateTime march20 = rtl::EncodeDate(2026, 3, 20);
    // The filter holds the display, the date and the active flag. Without a date (0), display 0
    // lists everyone, 1 those with no end date, 2 those with one, and 3 nobody. With a date the
    // display is ignored: on 20 March Gale is left out as not yet started. ActiveOnly removes Ford
    // in either case.
    struct Case {
        TEmployeeFilter filter;
        std::vector<int32_t> expected;
    } cases[] = {
        {{0, march20, false}, {1, 2, 3, 6, 7}},  // left on the 14th: listed; on the 13th: not
        {{2, march20, true}, {1, 2, 3, 6}},      // the date decides, not the display
        {{0, 0, false}, {1, 2, 3, 5, 6, 7, 8}},
        {{1, 0, false}, {1, 2, 3, 7, 8}},
        {{2, 0, false}, {5, 6}},
        {{1, 0, true}, {1, 2, 3, 8}},
        {{3, 0, false}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.filter.EmpDisplay) + " " + std::to_string(c.filter.AsOfDate) + " " +
                     std::to_string(c.filter.ActiveOnly));
        TListItems list;
        // An entry that must be gone afterwards, since filling starts from an empty list.
        list.Add("stale", 99);
        FillEmployeeList(list, c.filter);
        EXPECT_EQ(Keys(list), c.expected);
    }
}

TEST_F(EmployeeListTest, ComboBoxesMayOfferANewEmployeeFirst) {
    TComboItems combo;
    FillEmployeeList(combo, {2, 0, false}, true);
    // The offered entry has key 0, which no stored employee uses, and stands ahead of the names in
    // sorted order.
    EXPECT_EQ(combo.items.Items,
              (std::vector<TListItem>{{"<New Employee>", 0}, {"Dale, Dan", 5}, {"Eames, Eve", 6}}));
    FillEmployeeList(combo, {2, 0, false}, false);
    // The same combo box is filled again, so the first call's entries, "<New Employee>" included,
    // must have been cleared.
    EXPECT_EQ(Keys(combo.items), (std::vector<int32_t>{5, 6}));
    // The name order used for the list must not stay selected on the live table.
    EXPECT_EQ(Live("tblEmps").IndexName(), "");
}

TEST_F(EmployeeListTest, ThePeriodAndDepartmentListsPickTheirEmployees) {
    TListItems list;
    // A department of -1 means all of them. Eames is in because her last day, the 14th, is the
    // first of the period; Dale left a day earlier, and Gale starts a day after it ends.
    FillEmployeesInPeriod(list, -1, rtl::EncodeDate(2026, 3, 14), rtl::EncodeDate(2026, 3, 31));
    EXPECT_EQ(Keys(list), (std::vector<int32_t>{1, 2, 3, 6, 7}));
    // Ending the period on 1 April brings in Gale on her first day, while department 1 leaves out
    // Clark and Eames.
    FillEmployeesInPeriod(list, 1, rtl::EncodeDate(2026, 3, 14), rtl::EncodeDate(2026, 4, 1));
    EXPECT_EQ(Keys(list), (std::vector<int32_t>{1, 2, 7, 8}));
    // In the list the comma stays even when the first name is empty, unlike the result of
    // FullName.
    EXPECT_EQ(list.Items.back().Text, "Gale, ");
    // The first number chooses as the display does above (0 everyone, 1 without an end date, 2
    // with one) and the second is the department.
    FillDeptEmployeeList(list, 0, 2);
    EXPECT_EQ(Keys(list), (std::vector<int32_t>{3, 5, 6}));
    FillDeptEmployeeList(list, 1, 2);
    EXPECT_EQ(Keys(list), (std::vector<int32_t>{3}));
    FillDeptEmployeeList(list, 2, 2);
    EXPECT_EQ(Keys(list), (std::vector<int32_t>{5, 6}));
}

}  // namespace
}  // namespace holvane::recordstest
