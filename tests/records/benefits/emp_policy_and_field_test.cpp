// Employees' benefit policies and custom data values on the seeded data: the
// twin-duplicate delete inside a caller's transactions, a failed save that
// leaves the table usable, and the values saved and deleted by key.
#include <gtest/gtest.h>

#include "app/records/benefits/emp_benefit_policy_record.h"
#include "app/records/people/emp_field_record.h"
#include "app/records/data/main_data_module.h"
#include "app/records/record_errors.h"
#include "app/records/base/transaction_guard.h"
#include "engine/components/table_component.h"
#include "platform/dataset/fields/field.h"
#include "records/support/running_program.h"

namespace holvane::recordstest {
namespace {

// Runs two records keyed by employee and a second ID, the benefit policy and the custom data
// value, against the live tables and their twins. They treat the same events differently: a policy
// delete onto an occupied twin key returns false yet has replaced the twin row, leaving the
// outcome to whoever owns the transaction, and a custom value is created by its save without a
// question. Checks for open transactions follow the failing calls, since one left behind would
// disturb later work.
class EmpPolicyTest : public RunningProgramTest {
protected:
    // Sets the key without loading, so a Save on the result inserts a row and does not update one.
    static TEmpBenefitPolicyRecClass Policy(int32_t empID, int32_t reasonID) {
        TEmpBenefitPolicyRecClass policy;
        policy.EmpID = empID;
        policy.ReasonID = reasonID;
        return policy;
    }
    std::vector<std::string> Policies() const {
        return Rows("tblEmpBenefit", {"EmpID", "ReasonID", "PolicyID", "LockedBy"});
    }
    std::vector<std::string> DeletedPolicies() const {
        return TwinRows("tblEmpBenefit", {"EmpID", "ReasonID", "PolicyID", "DeletedBy"});
    }
    // Needs a key that is free in the live table; a taken one makes Save return false and fails
    // the check here.
    void SaveNew(int32_t empID, int32_t reasonID, int32_t policyID) {
        TEmpBenefitPolicyRecClass policy = Policy(empID, reasonID);
        policy.SetPolicyID(policyID);
        ASSERT_TRUE(policy.Save(kAnn));
    }
};

TEST_F(EmpPolicyTest, AnEmployeeWithoutAPolicyOfHisOwnIsNotFound) {
    TEmpBenefitPolicyRecClass policy = Policy(1, 1);
    policy.Load();
    EXPECT_EQ(policy.PolicyID(), 1);
    EXPECT_EQ(policy.LoadedPolicyID(), 1);
    policy = Policy(2, 1);
    try {
        policy.Load();
        FAIL() << "no error";
    } catch (const ERecNotFoundError& error) {
        EXPECT_STREQ(error.what(),
                     "Could not locate the Employee Benefit Policy record for EmpID 2 and ReasonID 1.");
    }
}

TEST_F(EmpPolicyTest, AFailedSaveIsShownAndLeavesTheTableUsable) {
    // Not loaded, so the save tries to insert a second row under the taken key (1, 1).
    TEmpBenefitPolicyRecClass duplicate = Policy(1, 1);
    duplicate.SetPolicyID(7);
    EXPECT_FALSE(duplicate.Save(kAnn));
    const std::vector<std::string> shown = notices_.Take();
    // Must stop the test on failure, because the first element is read right after it.
    ASSERT_EQ(shown.size(), 1u);
    // The notice is a fixed heading, two carriage returns and then the error's own text, so the
    // heading is compared exactly and the rest by its beginning.
    EXPECT_EQ(shown[0].substr(0, shown[0].find("\r\r")),
              "Employee Benefit Policy save error | The following error occurred saving the Employee Benefit "
              "Policy record: ");
    EXPECT_NE(shown[0].find("\r\r9729 - "), std::string::npos);
    EXPECT_EQ(Policies(), std::vector<std::string>{"1|1|1|"});

    // An insert and then an update on the same table show that the failed insert left no
    // half-finished edit behind.
    SaveNew(2, 1, 1);
    TEmpBenefitPolicyRecClass changed = Policy(1, 1);
    changed.Load();
    changed.SetPolicyID(3);
    ASSERT_TRUE(changed.Lock(kAnn));
    ASSERT_TRUE(changed.Save(kAnn));
    EXPECT_EQ(Policies(), (std::vector<std::string>{"1|1|3|", "2|1|1|"}));
    EXPECT_EQ(notices_.TakeInstructions(), "");
}

TEST_F(EmpPolicyTest, ASecondDeleteOfAKeyKeepsOneTwinRowWithTheNewerPolicyAndTheCallersRollbackUndoesBoth) {
    TEmpBenefitPolicyRecClass first = Policy(1, 1);
    first.Load();
    ASSERT_TRUE(first.Lock(kAnn));
    ASSERT_TRUE(first.Delete(kAnn));
    EXPECT_EQ(first.EmpID, 0);
    // Re-creates the key with policy 2 while policy 1 waits in the twin, which sets up the
    // collision.
    SaveNew(1, 1, 2);

    TEmpBenefitPolicyRecClass second = Policy(1, 1);
    second.Load();
    ASSERT_TRUE(second.Lock(kAnn));
    {
        // The guard covers both the live database and the twin's, so one rollback reverts the two
        // tables together.
        TTransactionGuard caller(&module_->HolvaneDB(), Twin("tblEmpBenefit").Database());
        // False does not mean untouched here: inside the caller's transaction the live row is gone
        // and the twin holds policy 2 in place of 1. The caller decides whether that stays.
        EXPECT_FALSE(second.Delete(kAnn));
        EXPECT_TRUE(Policies().empty());
        EXPECT_EQ(DeletedPolicies(), std::vector<std::string>{"1|1|2|"});
        caller.Rollback();
    }
    // The rollback brings back the row together with the lock taken before the guard, and the twin
    // has policy 1 again.
    EXPECT_EQ(Policies(), std::vector<std::string>{"1|1|2|" + std::string(kAnn)});
    EXPECT_EQ(DeletedPolicies(), std::vector<std::string>{"1|1|1|"});

    // On its own the delete rolls back what it started: nothing changes.
    EXPECT_FALSE(second.Delete(kAnn));
    EXPECT_FALSE(AnyTransaction());
    EXPECT_EQ(Policies(), std::vector<std::string>{"1|1|2|" + std::string(kAnn)});
    EXPECT_EQ(DeletedPolicies(), std::vector<std::string>{"1|1|1|"});
    EXPECT_EQ(notices_.TakeInstructions(), "");
}

TEST_F(EmpPolicyTest, ARestoreWhoseKeyIsTakenPassesTheDuplicateOnAndLeavesNoTransaction) {
    TEmpBenefitPolicyRecClass policy = Policy(1, 1);
    policy.Load();
    ASSERT_TRUE(policy.Lock(kAnn));
    ASSERT_TRUE(policy.Delete(kAnn));
    SaveNew(1, 1, 2);
    TEmpBenefitPolicyRecClass deleted = Policy(1, 1);
    // The taken key is raised as an exception, not returned as false, and the transaction is
    // closed before it reaches the caller.
    EXPECT_THROW(deleted.Restore(kAnn), ERecRestoreDuplicateError);
    EXPECT_FALSE(AnyTransaction());
    ASSERT_TRUE(Live("tblEmpBenefit").FindKey({1, 1}));
    Live("tblEmpBenefit").Delete();
    // The failed attempt kept the key in the object, so the same one can be used again.
    EXPECT_TRUE(deleted.Restore(kAnn));
    // Policy 1 is back, the deleted one, not the policy 2 that held the key meanwhile.
    EXPECT_EQ(Policies(), std::vector<std::string>{"1|1|1|"});
    EXPECT_TRUE(DeletedPolicies().empty());
}

// The seed has one custom value, A12, for employee 1 and field 1.
class EmpFieldTest : public RunningProgramTest {
protected:
    std::vector<std::string> Values() const {
        return Rows("tblEmpField", {"EmpID", "FieldID", "FieldValue", "LockedBy"});
    }
    std::vector<std::string> DeletedValues() const {
        return TwinRows("tblEmpField", {"EmpID", "FieldID", "FieldValue", "DeletedBy"});
    }
};

TEST_F(EmpFieldTest, SavingAMissingValueCreatesItWithoutAQuestion) {
    TEmpFieldRecClass value;
    value.EmpID = 2;
    value.FieldID = 1;
    value.FieldValue = "B7";
    // The value is assigned to a plain member, so the test marks the object as changed itself.
    value.SetModified(true);
    ASSERT_TRUE(value.Save(kAnn));
    value.FieldValue = "A13";
    // Points the same object at employee 1, whose row exists; the save then updates A12 to A13
    // where the first one created a row.
    value.EmpID = 1;
    value.SetModified(true);
    ASSERT_TRUE(value.Save(kAnn));
    EXPECT_EQ(Values(), (std::vector<std::string>{"1|1|A13|", "2|1|B7|"}));
    EXPECT_EQ(notices_.TakeInstructions(), "");
}

TEST_F(EmpFieldTest, ADeleteKeepsTheEmployeeAndClearsTheItem) {
    TEmpFieldRecClass value;
    value.EmpID = 1;
    value.FieldID = 1;
    // Lock and Delete work from the key alone; no Load comes before them.
    ASSERT_TRUE(value.Lock(kAnn));
    ASSERT_TRUE(value.Delete(kAnn));
    EXPECT_EQ(value.EmpID, 1);
    // Only the field part of the key is cleared, so the object can go on to another field of the
    // same employee.
    EXPECT_EQ(value.FieldID, 0);
    EXPECT_TRUE(Values().empty());
    EXPECT_EQ(DeletedValues(), std::vector<std::string>{"1|1|A12|"});

    // Names the deleted value again. Its live row is gone, so a second Delete throws.
    value.FieldID = 1;
    EXPECT_THROW(value.Delete(kAnn), ERecDeleteFailedError);
    ASSERT_TRUE(value.Restore(kAnn));
    // Restore clears the object the same way as Delete: the employee stays and the field is 0.
    EXPECT_EQ(value.EmpID, 1);
    EXPECT_EQ(value.FieldID, 0);
    EXPECT_EQ(Values(), std::vector<std::string>{"1|1|A12|"});
    value.FieldID = 1;
    try {
        // The twin row was used up by the first restore, so this one finds nothing and throws.
        value.Restore(kAnn);
        FAIL() << "no error";
    } catch (const ERecRestoreFailedError& error) {
        EXPECT_STREQ(error.what(),
                     "Could not locate Custom Employee Data record for Employee ID 1 and Field ID 1.");
    }
    // Both failed calls, the delete and the second restore, must have closed what they opened.
    EXPECT_FALSE(AnyTransaction());
}

}  // namespace
}  // namespace holvane::recordstest
