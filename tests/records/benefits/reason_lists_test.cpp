// The reasons as the windows and reports list them: by name, the inactive
// ones left out except the one asked to keep, the policy reasons alone, the
// reasons deleted in the run; and every reason loaded for the reports.
#include <gtest/gtest.h>

#include "app/records/benefits/reason_lists.h"
#include "engine/components/table_component.h"
#include "platform/dataset/fields/field.h"
#include "records/support/program_records.h"

namespace holvane::recordstest {
namespace {

using TItems = std::vector<std::pair<std::string, int32_t>>;

class ReasonListsTest : public ProgramRecordsTest {
protected:
    void SetUp() override {
        ProgramRecordsTest::SetUp();
        // Holiday inactive.
        zeltra::TZELTRATable& reasons = Component("tblReasons");
        // FindKey looks in the primary key, ReasonID, and leaves the table on the row that Edit
        // then changes.
        ASSERT_TRUE(reasons.FindKey({3}));
        reasons.Edit();
        reasons.FieldByName("ActiveFlag").SetAsBoolean(false);
        reasons.Post();
    }
};

TEST_F(ReasonListsTest, ActiveOnlyLeavesOutInactiveReasonsButTheOneToKeep) {
    struct Case {
        bool combo, addNew, activeOnly;
        int32_t keep;
        TItems expected;
    };
    // The list is in name order. A keep of 3 brings inactive Holiday back in, while 0 matches no
    // reason. The entry for a new reason, with key 0, appears first, and only when addNew is set
    // on a combo: the fourth case sets addNew without one and gets no such entry.
    const Case cases[] = {
        {false, false, false, 0, {{"Holiday", 3}, {"Sick", 2}, {"Vacation", 1}}},
        {false, false, true, 0, {{"Sick", 2}, {"Vacation", 1}}},
        {false, false, true, 3, {{"Holiday", 3}, {"Sick", 2}, {"Vacation", 1}}},
        {false, true, true, 0, {{"Sick", 2}, {"Vacation", 1}}},
        {true, true, true, 0, {{"<New Time Off Reason>", 0}, {"Sick", 2}, {"Vacation", 1}}},
    };
    for (const Case& c : cases) {
        RecordListRecorder list(c.combo);
        // A leftover entry, which must be gone afterwards: filling replaces the list and doesn't
        // add to it.
        list.items = {{"old", 7}};
        FillReasonList(list, c.addNew, c.activeOnly, c.keep);
        EXPECT_EQ(list.items, c.expected) << c.combo << c.addNew << c.activeOnly << c.keep;
    }
    // The table must be back on its primary key, since lookups such as FindKey({3}) depend on the
    // index in use.
    EXPECT_EQ(Component("tblReasons").IndexName(), "");
}

TEST_F(ReasonListsTest, PolicyOnlyListsTheReasonsThatUsePolicies) {
    RecordListRecorder list;
    FillPolicyReasonList(list, true);
    EXPECT_EQ(list.items, (TItems{{"Vacation", 1}}));
    // With false, inactive Holiday is listed as well; this list doesn't filter on ActiveFlag.
    FillPolicyReasonList(list, false);
    EXPECT_EQ(list.items, (TItems{{"Holiday", 3}, {"Sick", 2}, {"Vacation", 1}}));
}

TEST_F(ReasonListsTest, TheDeletedListShowsTheTwinByName) {
    zeltra::TZELTRATable& twin = Component("tblReasonsDelete");
    // Appended against name order, so the expected order can't come from the order of insertion.
    for (const auto& [name, key] : TItems{{"Training", 5}, {"Jury duty", 4}}) {
        twin.Append();
        twin.FieldByName("ReasonID").SetAsInteger(key);
        twin.FieldByName("Reason").SetAsString(name);
        twin.Post();
    }
    RecordListRecorder list;
    FillDeletedReasonList(list);
    EXPECT_EQ(list.items, (TItems{{"Jury duty", 4}, {"Training", 5}}));
}

TEST_F(ReasonListsTest, TheReportListLoadsEveryReasonInNameOrder) {
    TReasonListClass list;
    ASSERT_TRUE(list.Load());
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list.GetItem(0).Reason, "Holiday");
    EXPECT_FALSE(list.GetItem(0).ActiveFlag);
    // Vacation has the lowest key but comes last by name, which tells name order from key order.
    EXPECT_EQ(list.GetItem(2).ReasonID, 1);
    EXPECT_TRUE(list.GetItem(2).PolicyFlag());
    // A second Load must start afresh; appending would give six items.
    ASSERT_TRUE(list.Load());
    EXPECT_EQ(list.Count(), 3);
}

}  // namespace
}  // namespace holvane::recordstest
