// A benefit policy with its bands over the seeded tables: the only policy
// of a reason as its default, the default mark taken from the others, the
// bands replaced as a whole, the reason switched on by the save, duplicate
// names, and the deletion with its cascade and its restore.
#include <gtest/gtest.h>

#include "app/records/benefits/benefit_policy_lists.h"
#include "app/records/benefits/benefit_policy_record.h"
#include "app/records/record_errors.h"
#include "engine/components/database_component.h"
#include "engine/components/engine_component.h"
#include "engine/components/table_component.h"
#include "platform/dataset/fields/field.h"
#include "records/support/program_records.h"
#include "support/helper_process.h"

namespace holvane::recordstest {
namespace {

// Covers a policy together with the bands it owns, from loading through saving to the effects on
// other tables. A test builds bands without a PolicyID, hands their ownership to the policy with
// AddDetail and lets Save give them the policy's key. That save also settles the default mark
// among the reason's policies, replaces the stored bands and may switch the reason on, which adds
// rows for the employees. The tests then read the tables as text, since the object alone would not
// show those side effects.
std::unique_ptr<TBenefitDetailRecClass> NewBand(int32_t start, int32_t end, float earned) {
    auto band = std::make_unique<TBenefitDetailRecClass>();
    band->SetStartMonths(start);
    band->SetEndMonths(end);
    band->EarnedHours = earned;
    return band;
}

// Works on the seed, where reason 1 has the single policy 1 with bands starting at 0 and 12.
class BenefitPolicyTest : public ProgramRecordsTest {
protected:
    // A new policy of the reason with one band, saved.
    int32_t SaveNewPolicy(int32_t reasonID, const std::string& name, bool isDefault) {
        TBenefitRecClass policy;
        policy.SetReasonID(reasonID);
        policy.SetPolicyName(name);
        policy.SetDefaultPolicy(isDefault);
        policy.SetAccrualCode("A");
        policy.AddDetail(NewBand(0, 60, 40));
        // The text after the check is evaluated only on failure, so a successful save leaves its
        // notices in place for the test to take.
        EXPECT_TRUE(policy.Save(kRunUser)) << ::testing::PrintToString(notices_.Take());
        // The new policy had no key before; Save has put the one it was given into the object.
        return policy.PolicyID;
    }
    // Writes one flag straight to the table, past the rules a policy save applies. A failed ASSERT
    // in here returns from this helper only, and the calling test runs on.
    void SetStored(const std::string& component, int32_t key, const std::string& field, bool value) {
        zeltra::TZELTRATable& table = Component(component);
        table.SetIndexName("");
        ASSERT_TRUE(table.FindKey({key}));
        table.Edit();
        table.FieldByName(field).SetAsBoolean(value);
        table.Post();
    }
    // Returns the matching rows in table order, each closed by a newline. The match is a plain
    // substring, so callers include the closing bar: "PolicyID=1|" does not find PolicyID=12.
    std::string RowsHaving(const std::string& component, const std::string& text) {
        std::string found;
        std::istringstream rows(Rows(component));
        for (std::string row; std::getline(rows, row);)
            if (row.find(text) != std::string::npos) found += row + "\n";
        return found;
    }
};

TEST_F(BenefitPolicyTest, TheOnlyPolicyOfAReasonLoadsAsItsDefaultWithItsBandsInOrder) {
    // With the stored mark off, a true DefaultPolicy after Load can only come from the policy
    // being alone in its reason.
    SetStored("tblBenefit", 1, "DefaultPolicy", false);
    TBenefitRecClass policy;
    policy.PolicyID = 1;
    policy.Load();
    EXPECT_TRUE(policy.DefaultPolicy());
    EXPECT_EQ(policy.PolicyCount, 1);
    EXPECT_EQ(policy.PolicyName(), "Standard");
    EXPECT_EQ(policy.RateIncrease, "N");
    ASSERT_EQ(policy.DetailCount(), 2);
    EXPECT_EQ(policy.GetDetail(0).StartMonths(), 0);
    EXPECT_EQ(policy.GetDetail(1).StartMonths(), 12);
    // Load changes the default mark in memory without making the policy count as modified.
    EXPECT_FALSE(policy.Modified());
    EXPECT_FALSE(policy.DetailsModified());

    // A second policy under the reason ends that rule: on the next Load the count is 2 and the
    // stored, cleared mark is what counts.
    SaveNewPolicy(1, "Part time", false);
    policy.PolicyID = 1;
    policy.Load();
    EXPECT_FALSE(policy.DefaultPolicy());
    EXPECT_EQ(policy.PolicyCount, 2);
    // Load has to leave both shared tables unfiltered for whoever reads them next.
    EXPECT_FALSE(Component("tblBenefit").Filtered());
    EXPECT_FALSE(Component("tblBenefitDetail").Filtered());

    policy.PolicyID = 9;
    try {
        policy.Load();
        FAIL() << "loaded";
    } catch (const ERecNotFoundError& error) {
        EXPECT_STREQ(error.what(), "Could not locate the Benefit Policy record for PolicyID 9.");
    }
}

TEST_F(BenefitPolicyTest, FindDetailGivesTheLastBandThatHoldsTheMonths) {
    TBenefitRecClass policy;
    // The first two bands overlap from 12 to 23 months on purpose, so the result depends on which
    // match is taken.
    policy.AddDetail(NewBand(0, 24, 1));
    policy.AddDetail(NewBand(12, 36, 2));
    policy.AddDetail(NewBand(36, 48, 3));
    struct Case {
        int32_t months;
        float earned;
    };
    // At 12 and 23 both the first and the second band match and the later one, with 2 hours, is
    // returned; at 11 only the first does.
    for (const Case c : {Case{0, 1}, Case{11, 1}, Case{12, 2}, Case{23, 2}, Case{36, 3}, Case{47, 3}})
        EXPECT_FLOAT_EQ(policy.FindDetail(c.months)->EarnedHours, c.earned) << c.months;
    // The end month is outside its band: 47 is found in the third band, 48 is not. Months in no
    // band give a null pointer, so callers have to test the result.
    EXPECT_EQ(policy.FindDetail(48), nullptr);
    EXPECT_EQ(policy.FindDetail(-1), nullptr);
}

TEST_F(BenefitPolicyTest, SavingADefaultTakesTheMarkFromTheReasonsOtherPolicies) {
    const int32_t added = SaveNewPolicy(1, "Part time", true);
    EXPECT_EQ(added, 2);
    EXPECT_EQ(GetDefaultPolicyID(1), 2);
    // Policy 1 was not loaded or saved here; saving policy 2 as the default rewrote its row.
    EXPECT_NE(RowsHaving("tblBenefit", "PolicyID=1|").find("DefaultPolicy=False"), std::string::npos);
    // NewBand set no PolicyID, so the 2 in the stored band comes from the save.
    EXPECT_EQ(RowsHaving("tblBenefitDetail", "PolicyID=2|"),
              "PolicyID=2|StartMonths=0|DisplayStartPeriod=M|EndMonths=60|DisplayEndPeriod=Y|EarnedHours=40|"
              "DisplayEarnedHours=0|DisplayEarnedPeriod=Y|CarryOverHours=0|MaximumHours=0\n");
}

TEST_F(BenefitPolicyTest, SavingReplacesTheStoredBandsAlsoRemovingOnesTakenFromTheList) {
    TBenefitRecClass policy;
    policy.PolicyID = 1;
    policy.Load();
    ASSERT_TRUE(policy.Lock(kRunUser));
    EXPECT_NE(RowsHaving("tblBenefit", "PolicyID=1|").find("LockedBy=ann"), std::string::npos);
    // Empties the list in memory; the two stored bands stay until Save.
    policy.ClearDetails();
    policy.AddDetail(NewBand(0, 999, 7));
    ASSERT_TRUE(policy.Save(kRunUser)) << ::testing::PrintToString(notices_.Take());
    // One row remains. The band at 12 has no counterpart in the new list, so Save must remove
    // stored bands as well as write the listed ones.
    EXPECT_EQ(RowsHaving("tblBenefitDetail", "PolicyID=1|"),
              "PolicyID=1|StartMonths=0|DisplayStartPeriod=M|EndMonths=999|DisplayEndPeriod=Y|EarnedHours=7|"
              "DisplayEarnedHours=0|DisplayEarnedPeriod=Y|CarryOverHours=0|MaximumHours=0\n");
    // A successful save also releases the lock taken above.
    EXPECT_NE(RowsHaving("tblBenefit", "PolicyID=1|").find("LockedBy=null"), std::string::npos);
    EXPECT_FALSE(policy.Modified());
}

TEST_F(BenefitPolicyTest, ANameUsedInTheReasonInAnotherCaseIsRefusedAndNothingIsWritten) {
    const std::string before = Everything();
    TBenefitRecClass policy;
    policy.SetReasonID(1);
    // Differs from the seeded "Standard" in case alone, which is enough to be refused.
    policy.SetPolicyName("STANDARD");
    policy.AddDetail(NewBand(0, 12, 1));
    try {
        policy.Save(kRunUser);
        FAIL() << "saved";
    } catch (const EDupPolicyNameError& error) {
        EXPECT_STREQ(error.what(),
                     "This Benefit Policy Name has already been used.  Please try another one.");
    }
    // The object keeps its changes after the refusal, so another name can be set and saved.
    EXPECT_TRUE(policy.Modified());
    EXPECT_EQ(Everything(), before);
    EXPECT_FALSE(Component("tblBenefit").Database()->InTransaction());
    // The same name under another reason is another policy.
    EXPECT_EQ(SaveNewPolicy(3, "Standard", true), 2);
}

TEST_F(BenefitPolicyTest, APolicyOfAMissingReasonIsNotSavedAndItsTransactionIsRolledBack) {
    const std::string before = Everything();
    TBenefitRecClass policy;
    // The seed has no reason 9; the error surfaces from within Save, after which the tables and
    // transactions must look untouched.
    policy.SetReasonID(9);
    policy.SetPolicyName("Orphan");
    policy.AddDetail(NewBand(0, 12, 1));
    EXPECT_THROW(policy.Save(kRunUser), ERecNotFoundError);
    EXPECT_EQ(Everything(), before);
    ExpectNothingLeftOpen();
}

TEST_F(BenefitPolicyTest, APolicyOfAReasonWithoutPoliciesSwitchesTheReasonOnInTheSameTransaction) {
    // While the switch writes the accrual starts, another copy of the program
    // does not see the new policy yet: nothing is committed before the end.
    ostest::HelperProcess other(std::string(HOLVANE_TEST_HELPER_DIR) + "/records_holder");
    ASSERT_EQ(other.Ask("open " + data_.Path()), "ok");
    std::vector<std::string> seenMeanwhile;
    // Runs inside the save, once per inserted row. For each new EmpAccrual row it asks the other
    // process how many policies it can see.
    zeltra::GlobalEngine->AfterInsertTrigger = [&](zeltra::TZELTRAEngine&, zeltra::TZELTRASession*,
                                                   zeltra::TZELTRADatabase*, const std::string& table,
                                                   zeltra::TZELTRARecord&) {
        if (table == "EmpAccrual") seenMeanwhile.push_back(other.Ask("count BenefitPolicy"));
    };
    const int32_t added = SaveNewPolicy(2, "Sick days", false);
    // The trigger refers to local variables of this test and hangs on the global engine, so it
    // must be taken off before they go out of scope.
    zeltra::GlobalEngine->AfterInsertTrigger = nullptr;
    // One answer for each of the three accrual starts. The other process still counts the seeded
    // policy alone, and counts 2 after the commit.
    EXPECT_EQ(seenMeanwhile, (std::vector<std::string>{"ok 1", "ok 1", "ok 1"}));
    EXPECT_EQ(other.Ask("count BenefitPolicy"), "ok 2");

    EXPECT_NE(RowsHaving("tblReasons", "ReasonID=2|").find("PolicyFlag=True"), std::string::npos);
    // The only policy is the one the employees get; no standard policy.
    EXPECT_EQ(RowsHaving("tblBenefit", "ReasonID=2|").find("Standard Policy"), std::string::npos);
    const std::string policy = "|PolicyID=" + std::to_string(added) + "|";
    // The policy was saved without the default mark, yet employees 1 and 2 receive it because the
    // reason has no other. Employee 3 gets no policy row but does get an accrual start below.
    EXPECT_EQ(
        RowsHaving("tblEmpBenefit", "|ReasonID=2|"),
        "EmpID=1|ReasonID=2" + policy + "LockedBy=null\nEmpID=2|ReasonID=2" + policy + "LockedBy=null\n");
    EXPECT_EQ(RowsHaving("tblEmpAccrual", "|ReasonID=2|"),
              "EmpID=1|ReasonID=2|AccruedHours=0|AccrualDate=3/1/2020|LockedBy=null\n"
              "EmpID=2|ReasonID=2|AccruedHours=0|AccrualDate=5/10/2021|LockedBy=null\n"
              "EmpID=3|ReasonID=2|AccruedHours=0|AccrualDate=1/7/2019|LockedBy=null\n");
    ExpectNothingLeftOpen();
}

}  // namespace
}  // namespace holvane::recordstest
