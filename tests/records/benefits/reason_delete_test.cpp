// A reason's deletion and restore with another copy of the program on the
// same data folder as a process of its own: the exclusive use the deletion
// needs, a child row the other copy has locked, and exactly the deleted
// rows coming back.
#include <gtest/gtest.h>

#include "app/records/benefits/benefit_policy_record.h"
#include "app/records/benefits/reason_record.h"
#include "engine/components/database_component.h"
#include "engine/components/query_component.h"
#include "engine/components/table_component.h"
#include "platform/dataset/fields/field.h"
#include "platform/rtl/date_time.h"
#include "records/support/program_records.h"
#include "support/helper_process.h"

namespace holvane::recordstest {
namespace {

// The helper is a program of its own, looked up in a directory the build passes in as a macro, so
// it has to be built before these tests can run.
const std::string kOtherCopy = std::string(HOLVANE_TEST_HELPER_DIR) + "/records_holder";

// The search resumes one character after the last hit, so overlapping matches count too: "aa" is
// found twice in "aaa". An empty part would match at each position and at the end, giving the
// length plus one.
int Occurrences(const std::string& text, const std::string& part) {
    int count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

class ReasonDeleteTest : public ProgramRecordsTest {
protected:
    // The base set-up comes first, because the helper is then told to open the same folder this
    // process works in. A failed ASSERT here makes gtest skip the test body, so no test runs
    // without its second copy.
    void SetUp() override {
        ProgramRecordsTest::SetUp();
        ASSERT_EQ(other_.Ask("open " + data_.Path()), "ok");
    }

    // The reason loaded and locked by this copy's user, as a window does
    // before it deletes.
    std::unique_ptr<TReasonRecClass> LockedReason(int32_t reasonID) {
        auto reason = std::make_unique<TReasonRecClass>();
        reason->ReasonID = reasonID;
        reason->Load();
        // EXPECT and not ASSERT, since gtest's fatal checks only compile in functions that return
        // void. A lock that fails is reported, but the caller still receives the record.
        EXPECT_TRUE(reason->Lock(kRunUser));
        return reason;
    }
    bool DeleteReason(int32_t reasonID) {
        const std::unique_ptr<TReasonRecClass> reason = LockedReason(reasonID);
        const bool deleted = reason->Delete(kRunUser);
        // A successful Delete sets the record's key to 0, while a refused one leaves it, so the
        // caller can try again with the same object.
        EXPECT_EQ(reason->ReasonID, deleted ? 0 : reasonID);
        return deleted;
    }
    // Restore needs nothing but the key and the user. The record isn't loaded first, because a
    // deleted reason has no row left in the live table to load from.
    bool RestoreReason(int32_t reasonID) {
        TReasonRecClass reason;
        reason.ReasonID = reasonID;
        return reason.Restore(kRunUser);
    }
    // The day list of 2026-07-06 as Adams sees it: his entries and the global ones.
    int32_t DayListRows() {
        zeltra::TZELTRAQuery& dayView = *module_->Query("qryDayView");
        // The query is closed before its parameters change, so that Open runs it again with the
        // new values instead of keeping the previous result.
        dayView.Close();
        dayView.Params().ParamByName("WeekDate").SetAsDate(rtl::EncodeDate(2026, 7, 6));
        dayView.Params().ParamByName("EmpID").SetAsInteger(1);
        dayView.Open();
        return dayView.RecordCount();
    }
    // Holds after refused, failed and successful deletions alike: the reasons table is open, no
    // longer exclusive, and no transaction is pending on the database.
    void ExpectSharedAgain() {
        EXPECT_TRUE(Component("tblReasons").Active());
        EXPECT_FALSE(Component("tblReasons").Exclusive());
        EXPECT_FALSE(module_->HolvaneDB().InTransaction());
    }

    // gtest builds a new fixture for each test, so each test has its own helper process and no
    // hold or row lock carries over from the one before.
    ostest::HelperProcess other_{kOtherCopy};
};

TEST_F(ReasonDeleteTest, WhileAnotherCopyHasTheTableOpenTheDeletionIsRefusedAndTheTablesStayShared) {
    ASSERT_EQ(DayListRows(), 2);
    ASSERT_EQ(other_.Ask("hold Reason"), "ok");
    const std::unique_ptr<TReasonRecClass> holiday = LockedReason(3);
    // Taken after the lock, because locking writes the holder into the reason's row. The
    // comparison below then shows only what Delete itself changed.
    const std::string before = Everything();
    EXPECT_FALSE(holiday->Delete(kRunUser));
    EXPECT_EQ(
        notices_.Take(),
        std::vector<std::string>{
            "Record delete needs exclusive access | Other users are currently working in Holvane.  You must "
            "have exclusive access to Holvane to delete a Reason entry.\r\rPlease check with the other users "
            "and try again later. | 0 | 0"});
    ExpectSharedAgain();
    EXPECT_EQ(Everything(), before);
    EXPECT_EQ(DayListRows(), 2);

    ASSERT_EQ(other_.Ask("release Reason"), "ok");
    // The same object is deleted again without a new Load or Lock, so the refusal must have left
    // both its data and its row lock usable.
    EXPECT_TRUE(holiday->Delete(kRunUser)) << ::testing::PrintToString(notices_.Take());
    ExpectSharedAgain();
    // The holiday and its opt-out went with the reason.
    EXPECT_EQ(DayListRows(), 1);
    // Seen from the other process: it can open the table again, and counts two of the three seeded
    // reasons.
    EXPECT_EQ(other_.Ask("hold Reason"), "ok");
    EXPECT_EQ(other_.Ask("count Reason"), "ok 2");
}

TEST_F(ReasonDeleteTest, APolicyDeletionWhileAnotherCopyHasThePoliciesOpenIsRefused) {
    ASSERT_EQ(other_.Ask("hold BenefitPolicy"), "ok");
    // Two snapshots are needed. This one, before the lock, is what the restore at the end must
    // give back; the one after the lock is what the refused deletion must leave.
    const std::string seed = Everything();
    TBenefitRecClass policy;
    policy.PolicyID = 1;
    policy.Load();
    ASSERT_TRUE(policy.Lock(kRunUser));
    const std::string before = Everything();
    EXPECT_FALSE(policy.Delete(kRunUser));
    EXPECT_EQ(
        notices_.Take(),
        std::vector<std::string>{
            "Record delete needs exclusive access | Other users are currently working in Holvane.  You must "
            "have exclusive access to Holvane to delete a Benefit Policy entry.\r\rPlease check with the "
            "other users and try again later. | 0 | 0"});
    EXPECT_FALSE(Component("tblBenefit").Exclusive());
    EXPECT_TRUE(Component("tblBenefit").Active());
    EXPECT_EQ(Everything(), before);

    ASSERT_EQ(other_.Ask("release BenefitPolicy"), "ok");
    ASSERT_TRUE(policy.Delete(kRunUser)) << ::testing::PrintToString(notices_.Take());
    EXPECT_EQ(policy.PolicyID, 0);
    EXPECT_FALSE(Component("tblBenefit").Exclusive());
    EXPECT_EQ(other_.Ask("count BenefitPolicy"), "ok 0");
    // DeletedBy names the deletion that moved the row: a letter and a key, here B1 for policy 1. A
    // restore uses it to tell its own rows from others in the twin.
    EXPECT_EQ(Rows("tblEmpBenefitDelete"), "EmpID=1|ReasonID=1|PolicyID=1|DeletedBy=B1\n");

    // The restore brings the bands and only the employee policies of this policy's deletion.
    zeltra::TZELTRATable& twin = Component("tblEmpBenefitDelete");
    // A row for the same policy but without a DeletedBy mark. Matching on PolicyID alone would
    // bring it back too, so it must still be in the twin after the restore.
    twin.Append();
    twin.FieldByName("EmpID").SetAsInteger(2);
    twin.FieldByName("ReasonID").SetAsInteger(1);
    twin.FieldByName("PolicyID").SetAsInteger(1);
    twin.Post();
    // The deletion set the key to 0, so it has to be given again before Restore.
    policy.PolicyID = 1;
    ASSERT_TRUE(policy.Restore(kRunUser)) << ::testing::PrintToString(notices_.Take());
    EXPECT_EQ(Rows("tblEmpBenefitDelete"), "EmpID=2|ReasonID=1|PolicyID=1|DeletedBy=null\n");
    // The empty index name selects the primary key, where {2, 1} is EmpID 2 and ReasonID 1. The
    // added row is removed so that the data can be compared with the seed.
    twin.SetIndexName("");
    ASSERT_TRUE(twin.FindKey({2, 1}));
    twin.Delete();
    EXPECT_EQ(Everything(), seed);
}

TEST_F(ReasonDeleteTest, ADeletedReasonTakesEverythingThatHangsOnItAndTheRestoreBringsExactlyThatBack) {
    // Something of another deletion waits in the twins already.
    zeltra::TZELTRATable& entries = Component("tblHolvaneDelete");
    entries.Append();
    entries.FieldByName("EmpID").SetAsInteger(2);
    entries.FieldByName("WeekDate").SetAsDateTime(rtl::EncodeDate(2026, 8, 3));
    entries.FieldByName("ReasonID").SetAsInteger(1);
    // A mark other than R1, so neither the deletion nor the restore of reason 1 may touch this
    // row. It's part of the snapshot taken next.
    entries.FieldByName("DeletedBy").SetAsString("E2");
    entries.Post();
    const std::string before = Everything();

    ASSERT_TRUE(DeleteReason(1)) << ::testing::PrintToString(notices_.Take());
    ExpectSharedAgain();
    EXPECT_EQ(Rows("tblReasonsDelete").find("ReasonID=1|Reason=Vacation|"), 0u);
    EXPECT_NE(Rows("tblBenefitDelete").find("PolicyID=1|PolicyName=Standard|ReasonID=1|"), std::string::npos);
    EXPECT_NE(Rows("tblBenefitDelete").find("|DeletedBy=R1"), std::string::npos);
    // The line end in the search text keeps a mark such as R10 from counting as R1. The two hits
    // are the two bands of the seeded policy.
    EXPECT_EQ(Occurrences(Rows("tblBenefitDetailDelete"), "|DeletedBy=R1\n"), 2);
    // Employee policies carry the mark of their policy, B1, even when the reason is deleted.
    // Looking for R1 alone would not find them at the restore.
    EXPECT_EQ(Rows("tblEmpBenefitDelete"), "EmpID=1|ReasonID=1|PolicyID=1|DeletedBy=B1\n");
    EXPECT_NE(Rows("tblEmpAccrualDelete").find("|DeletedBy=R1"), std::string::npos);
    // The row added above belongs to employee 2, so a row of employee 1 can only come from this
    // deletion.
    EXPECT_NE(Rows("tblHolvaneDelete").find("EmpID=1|WeekDate="), std::string::npos);
    EXPECT_EQ(Rows("tblBenefit"), "");
    EXPECT_EQ(Rows("tblBenefitDetail"), "");

    EXPECT_TRUE(RestoreReason(1)) << ::testing::PrintToString(notices_.Take());
    EXPECT_EQ(Everything(), before);
}

TEST_F(ReasonDeleteTest, EntriesGoWithTheReasonGlobalOnesAndOptOutsIncluded) {
    const std::string before = Everything();
    ASSERT_TRUE(DeleteReason(3));
    // Position 0 means that the row with EmpID -2 is the first in the twin. Neither it nor the row
    // with EmpID 0 belongs to an ordinary employee key, yet both go with the reason.
    EXPECT_EQ(Rows("tblHolvaneDelete").find("EmpID=-2|"), 0u);
    EXPECT_NE(Rows("tblHolvaneDelete").find("EmpID=0|"), std::string::npos);
    EXPECT_NE(Rows("tblHolvaneDelete").find("|DeletedBy=R3"), std::string::npos);
    ASSERT_TRUE(RestoreReason(3));
    EXPECT_EQ(Everything(), before);
}

TEST_F(ReasonDeleteTest, ARestoreAfterTheNameWasReusedSaysSoAndChangesNothing) {
    ASSERT_TRUE(DeleteReason(2));
    TReasonRecClass again;
    // Differs from the deleted "Sick" only in case, which is enough to block the restore. The
    // notice shows the name as the deleted row has it.
    again.Reason = "sick";
    again.ReasonCode = "S";
    again.SetModified(true);
    ASSERT_TRUE(again.Save(kRunUser));
    // Drops whatever the deletion and the save reported, so that the next Take holds only the
    // restore's notice.
    notices_.Take();
    const std::string before = Everything();
    EXPECT_FALSE(RestoreReason(2));
    EXPECT_EQ(notices_.Take(),
              std::vector<std::string>{"Reason restore error | The Sick Reason record has already "
                                       "been re-created.  This record can not be restored. | 0 | 0"});
    EXPECT_EQ(Everything(), before);
    ExpectSharedAgain();
}

TEST_F(ReasonDeleteTest, AReasonWhoseKeyWasDeletedBeforeInTheRunIsNotDeletedAgain) {
    ASSERT_TRUE(DeleteReason(2));
    // Added again under the same key meanwhile.
    zeltra::TZELTRATable& reasons = Component("tblReasons");
    // Written straight to the table, because Save gives a new reason a key of its own. The twin
    // still has a row with key 2, so a second deletion would need that key twice.
    reasons.Append();
    reasons.FieldByName("ReasonID").SetAsInteger(2);
    reasons.FieldByName("Reason").SetAsString("Sick leave");
    reasons.Post();
    const std::unique_ptr<TReasonRecClass> again = LockedReason(2);
    const std::string before = Everything();
    EXPECT_FALSE(again->Delete(kRunUser));
    EXPECT_EQ(notices_.Take(),
              std::vector<std::string>{"Reason delete error | You have already deleted a Reason "
                                       "record for Sick leave.  This record cannot be deleted. "
                                       "| 0 | 0"});
    EXPECT_EQ(Everything(), before);
    ExpectSharedAgain();
}

TEST_F(ReasonDeleteTest, AChildLockedByAnotherCopyMakesTheDeletionFailWithBothDatabasesUnchanged) {
    // Only a child row is locked, not the reason, so the reason's own lock below still succeeds
    // and the conflict first shows inside Delete.
    ASSERT_EQ(other_.Ask("lockrow EmpAccrual ReasonID=1 bob"), "ok");
    const std::unique_ptr<TReasonRecClass> vacation = LockedReason(1);
    const std::string before = Everything();
    EXPECT_FALSE(vacation->Delete(kRunUser));
    EXPECT_EQ(notices_.TakeInstructions(), "Record lock error");
    // Any rows moved before the locked one was met must be back in place, in the live tables and
    // in the twins.
    EXPECT_EQ(Everything(), before);
    ExpectSharedAgain();
}

}  // namespace
}  // namespace holvane::recordstest
