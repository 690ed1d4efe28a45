// An employee's deletion and a custom data item's deletion while another
// copy of the program, a process of its own, holds a row lock or has the
// table open: each fails as a whole and leaves the shared tables and this
// program's twins as they were.
#include <gtest/gtest.h>

#include "app/records/people/custom_data_item.h"
#include "app/records/people/employee_record.h"
#include "engine/components/database_component.h"
#include "engine/components/table_component.h"
#include "platform/dataset/fields/field.h"
#include "records/support/records_with_twins.h"
#include "support/helper_process.h"

namespace holvane::recordstest {
namespace {

// The helper runs as a separate process, so its locks and open tables meet this program's the way
// those of a second user would.
const std::string kOtherCopy = std::string(HOLVANE_TEST_HELPER_DIR) + "/records_other_copy";

// Fixture that pairs this program with one helper process on the same folder. Everything is taken
// before and after an operation, and equal results mean that no row moved between a live table and
// its twin and no lock changed.
class EmployeeBetweenPrograms : public RecordsWithTwinsTest {
protected:
    void SetUp() override {
        RecordsWithTwinsTest::SetUp();
        // Asked only after the base SetUp, since the folder must hold the tables before the helper
        // can open them. The helper then keeps them open until it is told to close.
        ASSERT_EQ(other_.Ask("open " + folder_.Path()), "ok");
    }
    // Every row of the tables an employee's deletion touches, live and deleted.
    std::vector<std::string> Everything() {
        std::vector<std::string> rows;
        for (const char* component : {"tblEmps", "tblDepts", "tblEmpAccrual", "tblEmpBenefit", "tblEmpField",
                                      "tblHolvane", "tblFields"}) {
            // Only the lock field is read, so the snapshot shows the number, order and locks of
            // the rows but not their other values. A test that cares about another field has to
            // check it separately.
            for (const std::string& row : Rows(Live(component), "", {kLockedByFieldName}))
                rows.push_back(std::string(component) + " " + row);
            for (const std::string& row : Rows(Twin(component), "", {"DeletedBy"}))
                rows.push_back(std::string(component) + " deleted " + row);
        }
        return rows;
    }

    static constexpr const char* kLockedByFieldName = "LockedBy";
    // Googletest builds a new fixture object for each test, so each test talks to a fresh helper
    // and inherits no locks from the one before.
    ostest::HelperProcess other_{kOtherCopy};
};

TEST_F(EmployeeBetweenPrograms, AnEntryLockedInAnotherProgramStopsTheWholeDeletion) {
    // The lock sits on one of Adams's entries and not on his own row, so locking him below still
    // succeeds and the deletion fails only when it reaches his entries.
    ASSERT_EQ(other_.Ask("lock tblHolvane bob 1 2026-07-06 1"), "ok 1");
    TEmployeeRecClass adams;
    adams.EmpID = 1;
    adams.Load();
    ASSERT_TRUE(adams.Lock(kRecordUser));
    // With Adams as manager of Sales, the deletion also has the department to change, and that
    // must be undone as well.
    WriteField("tblDepts", {1}, "ManagerID", 1);
    zeltra::TZELTRATable& depts = Live("tblDepts");
    // Taken after both locks are in place, so the comparison also requires them to survive the
    // failure.
    const std::vector<std::string> before = Everything();

    EXPECT_FALSE(adams.Delete(kRecordUser));
    EXPECT_EQ(notices_.Take(),
              (std::vector<std::string>{
                  "Record lock error | The Time Off record is already locked by bob.  You may "
                  "view the information but may not save any changes.\r\rPlease try your update "
                  "again later. | 2 | 7100"}));
    EXPECT_EQ(Everything(), before);
    // The snapshot does not read ManagerID, so the department's manager needs a check of its own.
    EXPECT_EQ(ValueAt(depts, {1}, "ManagerID"), "1");
    // The object keeps its key after a failure, so the same deletion can be tried again.
    EXPECT_EQ(adams.EmpID, 1);
    EXPECT_FALSE(depts.Database()->InTransaction());
}

TEST_F(EmployeeBetweenPrograms, SavingAManagerLeavesNoLockForTheOtherProgramToMeet) {
    TEmployeeRecClass brown;
    brown.EmpID = 2;
    brown.Load();
    brown.IsManager = true;
    brown.SetModified(true);
    ASSERT_TRUE(brown.Save(kRecordUser));
    EXPECT_EQ(ValueAt(Live("tblDepts"), {1}, "ManagerID"), "2");
    // Saving a manager writes his employee row and his department's row. The helper takes a lock
    // on each, which works only if the save released both.
    EXPECT_EQ(other_.Ask("lock tblDepts bob 1"), "ok 1");
    EXPECT_EQ(other_.Ask("lock tblEmps bob 2"), "ok 1");
    EXPECT_EQ(notices_.TakeInstructions(), "");
}

TEST_F(EmployeeBetweenPrograms, AnItemIsDeletedOnlyWhileNoOtherProgramHasItsTableOpen) {
    TUserFieldRecClass badge;
    badge.FieldID = 1;
    ASSERT_TRUE(badge.Lock(kRecordUser));
    const std::vector<std::string> before = Everything();
    // The helper has had the tables open since SetUp, which is enough to refuse exclusive access
    // although it holds no lock.
    EXPECT_FALSE(badge.Delete(kRecordUser));
    EXPECT_EQ(
        notices_.Take(),
        (std::vector<std::string>{
            "Record delete needs exclusive access | Other users are currently working in Holvane.  You must "
            "have exclusive access to Holvane to delete a Custom Employee Data Item entry.\r\rPlease check "
            "with the other users and try again later. | 0 | 0"}));
    EXPECT_EQ(Everything(), before);
    // The failed try must leave the table open and shared, or this program could not go on working
    // with it.
    EXPECT_TRUE(Live("tblFields").Active());
    EXPECT_FALSE(Live("tblFields").Exclusive());

    ASSERT_EQ(other_.Ask("close"), "ok");
    // The same object succeeds once the helper has closed its tables; the refusal changed neither
    // its key nor its lock.
    EXPECT_TRUE(badge.Delete(kRecordUser));
    // The employees' values for the item go with it and carry a tag made of F and the item's key:
    // FieldID 1 gives "F1".
    EXPECT_EQ(Rows(Twin("tblEmpField"), "", {"DeletedBy"}), (std::vector<std::string>{"F1"}));
    EXPECT_FALSE(Live("tblFields").Exclusive());
    // Shared again: the other program opens it once more.
    EXPECT_EQ(other_.Ask("open " + folder_.Path()), "ok");
}

}  // namespace
}  // namespace holvane::recordstest
