// What is read of the policies without a policy object: a reason's default,
// the report's list of every policy, the undelete window's list.
#include <gtest/gtest.h>

#include "app/records/benefits/benefit_policy_lists.h"
#include "engine/components/table_component.h"
#include "platform/dataset/fields/field.h"
#include "records/support/program_records.h"

namespace holvane::recordstest {
namespace {

using TItems = std::vector<std::pair<std::string, int32_t>>;

// Checks three lookups that read the policy tables directly: the default policy of a reason, the
// list of stored policies and the list of deleted ones. Rows are posted through the table
// component and not through a policy record, so a test can store states that a save would alter,
// such as two marked policies under one reason. List results are compared as pairs of text and
// policy key.
class BenefitPolicyListsTest : public ProgramRecordsTest {
protected:
    void AddPolicy(const std::string& component, int32_t policyID, int32_t reasonID, const std::string& name,
                   bool isDefault, const std::string& deletedBy = "") {
        zeltra::TZELTRATable& table = Component(component);
        table.Append();
        table.FieldByName("PolicyID").SetAsInteger(policyID);
        table.FieldByName("ReasonID").SetAsInteger(reasonID);
        table.FieldByName("PolicyName").SetAsString(name);
        table.FieldByName("DefaultPolicy").SetAsBoolean(isDefault);
        if (!deletedBy.empty()) table.FieldByName("DeletedBy").SetAsString(deletedBy);
        table.Post();
    }
};

TEST_F(BenefitPolicyListsTest, TheDefaultIsTheLastMarkedPolicyOfTheReasonAndZeroWithoutOne) {
    EXPECT_EQ(GetDefaultPolicyID(1), 1);
    AddPolicy("tblBenefit", 2, 1, "Part time", true);
    AddPolicy("tblBenefit", 3, 1, "Seasonal", false);
    AddPolicy("tblBenefit", 4, 2, "Sick days", true);
    // Policies 1 and 2 are both marked under reason 1 and the later one wins; policy 3 comes after
    // them but carries no mark.
    EXPECT_EQ(GetDefaultPolicyID(1), 2);
    EXPECT_EQ(GetDefaultPolicyID(2), 4);
    EXPECT_EQ(GetDefaultPolicyID(3), 0);
    zeltra::TZELTRATable& policies = Component("tblBenefit");
    for (const int32_t key : {1, 2}) {
        ASSERT_TRUE(policies.FindKey({key}));
        policies.Edit();
        policies.FieldByName("DefaultPolicy").SetAsBoolean(false);
        policies.Post();
    }
    // Policy 3 is still stored under the reason, so 0 means that no policy is marked, not that
    // there is none.
    EXPECT_EQ(GetDefaultPolicyID(1), 0);
    // The lookup must not leave a filter on the shared table, or later readers would miss rows.
    EXPECT_FALSE(policies.Filtered());
}

TEST_F(BenefitPolicyListsTest, EveryPolicyIsListedUnderItsReasonByName) {
    AddPolicy("tblBenefit", 2, 2, "Sick days", true);
    AddPolicy("tblBenefit", 3, 1, "Part time", false);
    RecordListRecorder list;
    // An entry from an earlier fill; it has to be gone afterwards.
    list.items = {{"old", 9}};
    FillPolicyList(list);
    // The order follows the text, not the keys, which come out as 2, 3, 1.
    EXPECT_EQ(list.items,
              (TItems{{"Sick - Sick days", 2}, {"Vacation - Part time", 3}, {"Vacation - Standard", 1}}));
}

TEST_F(BenefitPolicyListsTest, TheDeletedListSkipsAPolicyWithoutItsReasonAndKeepsTheKeysAfterIt) {
    zeltra::TZELTRATable& reasons = Component("tblReasons");
    ASSERT_TRUE(reasons.FindKey({2}));
    // Leaves policy 5 below pointing at a reason that can no longer be named.
    reasons.Delete();
    AddPolicy("tblBenefitDelete", 7, 1, "Seasonal", false);
    AddPolicy("tblBenefitDelete", 5, 2, "Orphan", false);
    AddPolicy("tblBenefitDelete", 6, 3, "Days off", false);
    AddPolicy("tblBenefitDelete", 8, 3, "Cascaded", false, "R3");
    RecordListRecorder list;
    FillDeletedPolicyList(list);
    // Policy 5 drops out for its missing reason and policy 8 for its DeletedBy tag. "Days off"
    // must still carry its own key 6: a skipped row may not shift the keys of the entries after
    // it.
    EXPECT_EQ(list.items, (TItems{{"Vacation - Seasonal", 7}, {"Holiday - Days off", 6}}));
}

}  // namespace
}  // namespace holvane::recordstest
