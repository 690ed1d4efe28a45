// A reason's save with its policy switch, its deletion with everything that
// hangs on it, and its restore, over the seeded tables:
//   Vacation (1) uses policies: policy 1 "Standard" with two bands, Adams's
//   employee policy and accrual start (16 hours); Sick (2) and Holiday (3)
//   do not. Adams and Brown are eligible, Clark is not.
#include <gtest/gtest.h>

#include <sstream>

#include "app/records/benefits/benefit_policy_record.h"
#include "app/records/data/main_data_module.h"
#include "app/records/benefits/reason_errors.h"
#include "app/records/benefits/reason_record.h"
#include "engine/components/database_component.h"
#include "engine/components/query_component.h"
#include "engine/components/table_component.h"
#include "platform/dataset/fields/field.h"
#include "platform/rtl/date_time.h"
#include "records/support/program_records.h"

namespace holvane::recordstest {
namespace {

class ReasonRecordTest : public ProgramRecordsTest {
protected:
    // The reason loaded, its flag set (which takes its row lock) and saved.
    bool SwitchPolicies(int32_t reasonID, bool on) {
        // Loading first matters: Save can only act on a switch if the record knows the stored
        // state that SetPolicyFlag departs from.
        TReasonRecClass reason;
        reason.ReasonID = reasonID;
        reason.Load();
        reason.SetPolicyFlag(on);
        return reason.Save(kRunUser);
    }
    // The rows of the component that contain the text.
    std::string RowsHaving(const std::string& component, const std::string& text) const {
        // Works on the text dump of a component, one row to a line, and keeps the order of the
        // rows. The result is empty when no row matches.
        std::string found;
        std::istringstream rows(Rows(component));
        for (std::string row; std::getline(rows, row);)
            if (row.find(text) != std::string::npos) found += row + "\n";
        return found;
    }
    // Every policy of the reason, its employee policies and accrual starts.
    std::string BenefitSetUp(int32_t reasonID) const {
        // The closing bar ends the number, so reason 1 doesn't also match reason 10.
        const std::string reason = "ReasonID=" + std::to_string(reasonID) + "|";
        std::string policies = RowsHaving("tblBenefit", reason), bands;
        // Bands have no ReasonID, so they're reached through their policy. The first column of
        // each policy row, for example "PolicyID=2|", is cut out with its bar and used as the
        // search text for that policy's bands.
        std::istringstream rows(policies);
        for (std::string row; std::getline(rows, row);)
            bands += RowsHaving("tblBenefitDetail", row.substr(0, row.find('|') + 1));
        return policies + bands + RowsHaving("tblEmpBenefit", reason) + RowsHaving("tblEmpAccrual", reason);
    }
};

// The new policy takes key 2, as 1 is in use, and gets a single band from 0 to 960 months, which
// is 80 years, with no hours. Adams and Brown get the policy because they are eligible; accrual
// starts are made for Clark too, each with the employee's own date.
TEST_F(ReasonRecordTest, SwitchingOnAReasonThatNeverHadPoliciesGivesItTheStandardSetUp) {
    ASSERT_TRUE(SwitchPolicies(2, true)) << ::testing::PrintToString(notices_.Take());
    EXPECT_EQ(
        BenefitSetUp(2),
        "PolicyID=2|PolicyName=Standard Policy|ReasonID=2|DefaultPolicy=True|AccrualCode=C|ValidateCode=Y|"
        "LockedBy=null|RateIncrease=null\n"
        "PolicyID=2|StartMonths=0|DisplayStartPeriod=M|EndMonths=960|DisplayEndPeriod=Y|EarnedHours=0|"
        "DisplayEarnedHours=0|DisplayEarnedPeriod=Y|CarryOverHours=0|MaximumHours=0\n"
        "EmpID=1|ReasonID=2|PolicyID=2|LockedBy=null\n"
        "EmpID=2|ReasonID=2|PolicyID=2|LockedBy=null\n"
        "EmpID=1|ReasonID=2|AccruedHours=0|AccrualDate=3/1/2020|LockedBy=null\n"
        "EmpID=2|ReasonID=2|AccruedHours=0|AccrualDate=5/10/2021|LockedBy=null\n"
        "EmpID=3|ReasonID=2|AccruedHours=0|AccrualDate=1/7/2019|LockedBy=null\n");
    EXPECT_NE(RowsHaving("tblReasons", "ReasonID=2|").find("PolicyFlag=True"), std::string::npos);
    ExpectNothingLeftOpen();
}

TEST_F(ReasonRecordTest, OffThenOnInOneRunBringsBackTheSwitchedOffSetUpWithoutAStandardPolicy) {
    // Kept to build the expected text later. It ends with Adams's accrual row, the only accrual
    // start the reason has in the seed.
    const std::string before = BenefitSetUp(1);
    ASSERT_TRUE(SwitchPolicies(1, false)) << ::testing::PrintToString(notices_.Take());
    EXPECT_EQ(BenefitSetUp(1), "");
    // Switching off moves the rows into the twins under the mark X1. Employee policies are again
    // the exception and carry their policy's mark, B1.
    EXPECT_EQ(RowsHaving("tblBenefitDelete", "DeletedBy=X1").size() > 0, true);
    EXPECT_EQ(RowsHaving("tblBenefitDetailDelete", "DeletedBy=X1").size() > 0, true);
    EXPECT_EQ(RowsHaving("tblEmpBenefitDelete", "|DeletedBy=B1"),
              "EmpID=1|ReasonID=1|PolicyID=1|DeletedBy=B1\n");
    EXPECT_EQ(RowsHaving("tblEmpAccrualDelete", "DeletedBy=X1"),
              "EmpID=1|ReasonID=1|AccruedHours=16|AccrualDate=1/1/2026|DeletedBy=X1\n");
    ExpectNothingLeftOpen();

    // The expected text is the old one cut in front of Adams's accrual row: Brown's new policy row
    // goes in at the cut, and the new accrual starts of Brown and Clark go at the end. Adams keeps
    // his 16 hours, which shows that his row was brought back and not made anew.
    ASSERT_TRUE(SwitchPolicies(1, true)) << ::testing::PrintToString(notices_.Take());
    // Brown, eligible, gets the default policy; Brown and Clark accrual starts.
    EXPECT_EQ(BenefitSetUp(1), before.substr(0, before.find("EmpID=1|ReasonID=1|AccruedHours")) +
                                   "EmpID=2|ReasonID=1|PolicyID=1|LockedBy=null\n" +
                                   before.substr(before.find("EmpID=1|ReasonID=1|AccruedHours")) +
                                   "EmpID=2|ReasonID=1|AccruedHours=0|AccrualDate=5/10/2021|LockedBy=null\n"
                                   "EmpID=3|ReasonID=1|AccruedHours=0|AccrualDate=1/7/2019|LockedBy=null\n");
    // The rows are moved back, not copied. Any left in a twin would stand in the way of a later
    // deletion under the same key.
    for (const char* twin :
         {"tblBenefitDelete", "tblBenefitDetailDelete", "tblEmpBenefitDelete", "tblEmpAccrualDelete"})
        EXPECT_EQ(Rows(twin), "") << twin;
    ExpectNothingLeftOpen();
}

// The reason has a live policy again before it is switched on, so the set-up in the twin is not
// needed and policy 1 stays there. Accrual starts are treated apart from that and still come back.
TEST_F(ReasonRecordTest, APolicyAddedWhileSwitchedOffLeavesTheOldOnesInTheTwin) {
    ASSERT_TRUE(SwitchPolicies(1, false));
    {
        TBenefitRecClass policy;
        policy.SetReasonID(1);
        policy.SetPolicyName("Part time");
        auto band = std::make_unique<TBenefitDetailRecClass>();
        band->SetEndMonths(999);
        // The policy takes over the band, so the local pointer must not be used after this line.
        policy.AddDetail(std::move(band));
        // The policy's save switches the reason on again.
        ASSERT_TRUE(policy.Save(kRunUser)) << ::testing::PrintToString(notices_.Take());
    }
    EXPECT_NE(RowsHaving("tblReasons", "ReasonID=1|").find("PolicyFlag=True"), std::string::npos);
    EXPECT_EQ(RowsHaving("tblBenefit", "ReasonID=1|").find("Standard"), std::string::npos);
    // The new policy got key 2 although the live table was empty, so it doesn't clash with policy
    // 1 waiting in the twin.
    EXPECT_NE(RowsHaving("tblBenefitDelete", "PolicyID=1|").find("DeletedBy=X1"), std::string::npos);
    // With no default among the policies, employees get the last one; the
    // switched-off accrual start is back.
    EXPECT_EQ(RowsHaving("tblEmpBenefit", "ReasonID=1|"),
              "EmpID=1|ReasonID=1|PolicyID=2|LockedBy=null\nEmpID=2|ReasonID=1|PolicyID=2|LockedBy=null\n");
    EXPECT_NE(RowsHaving("tblEmpAccrual", "EmpID=1|ReasonID=1|").find("AccruedHours=16"), std::string::npos);
}

TEST_F(ReasonRecordTest, WithoutADefaultPolicyTheEmployeesGetTheLastPolicy) {
    // The names tell the orders apart: by key the last policy is 6, "Long", while by name it would
    // be 5, "Short". The employees are expected to get 6.
    for (const auto& [key, name] : std::vector<std::pair<int32_t, std::string>>{{5, "Short"}, {6, "Long"}}) {
        zeltra::TZELTRATable& policies = Component("tblBenefit");
        policies.Append();
        policies.FieldByName("PolicyID").SetAsInteger(key);
        policies.FieldByName("ReasonID").SetAsInteger(2);
        policies.FieldByName("PolicyName").SetAsString(name);
        policies.FieldByName("DefaultPolicy").SetAsBoolean(false);
        policies.Post();
    }
    ASSERT_TRUE(SwitchPolicies(2, true));
    EXPECT_EQ(RowsHaving("tblEmpBenefit", "ReasonID=2|"),
              "EmpID=1|ReasonID=2|PolicyID=6|LockedBy=null\nEmpID=2|ReasonID=2|PolicyID=6|LockedBy=null\n");
    // Policies that already exist, even with no default among them, keep the standard one from
    // being added.
    EXPECT_EQ(RowsHaving("tblBenefit", "ReasonID=2|").find("Standard Policy"), std::string::npos);
}

TEST_F(ReasonRecordTest, SavingANewReasonThatUsesPoliciesSwitchesItOn) {
    TReasonRecClass reason;
    reason.Reason = "Training";
    reason.ReasonCode = "T";
    reason.SetPolicyFlag(true);
    ASSERT_TRUE(reason.Save(kRunUser)) << ::testing::PrintToString(notices_.Take());
    // Save writes the new key back into the record: 4, the next after the three seeded reasons.
    // The policy and the accrual starts below are stored under it.
    EXPECT_EQ(reason.ReasonID, 4);
    EXPECT_FALSE(reason.Modified());
    EXPECT_NE(RowsHaving("tblBenefit", "ReasonID=4|").find("Standard Policy"), std::string::npos);
    EXPECT_EQ(RowsHaving("tblEmpAccrual", "ReasonID=4|").size() > 0, true);
}

TEST_F(ReasonRecordTest, NamesDifferingInCaseAreRefusedAndADuplicateCodeIsStored) {
    TReasonRecClass reason;
    // Equal to the seeded "Sick" except for case. The code "X" is not in use, so the refusal can
    // only come from the name.
    reason.Reason = "SICK";
    reason.ReasonCode = "X";
    reason.SetModified(true);
    const std::string before = Everything();
    try {
        reason.Save(kRunUser);
        FAIL() << "saved";
    } catch (const EDupReasonDescError& error) {
        EXPECT_STREQ(error.what(), "This Reason Description has already been used.  Please try another one.");
    }
    // The record stays modified after the refusal, so the user can correct the name and save the
    // same object again, as happens next.
    EXPECT_TRUE(reason.Modified());
    EXPECT_EQ(Everything(), before);
    EXPECT_FALSE(module_->HolvaneDB().InTransaction());

    reason.Reason = "Sick leave";
    reason.ReasonCode = "S";
    ASSERT_TRUE(reason.Save(kRunUser));
    const std::string sameCode = RowsHaving("tblReasons", "ReasonCode=S|");
    // One row is the seeded Sick, the other the reason just saved: names must be unique, codes
    // need not be.
    EXPECT_EQ(std::count(sameCode.begin(), sameCode.end(), '\n'), 2) << sameCode;
}

}  // namespace
}  // namespace holvane::recordstest
