// Accrual starts on the seeded data: the re-keying save, the question for a
// vanished row, the never-loaded delete, the twin's duplicate texts, and the
// list of the deleted ones.
#include <gtest/gtest.h>

#include "app/records/benefits/emp_accrual_record.h"
#include "app/records/record_errors.h"
#include "engine/components/table_component.h"
#include "platform/dataset/fields/field.h"
#include "records/support/running_program.h"

namespace holvane::recordstest {
namespace {

// Follows accrual starts through save, delete and restore, keyed by employee and reason. Tests set
// that key, load the row and lock it before most changes, then compare the live table and its twin
// as short text rows. Rows can also be added or removed directly in the tables, which is how a
// test makes a row vanish under a loaded object or blocks a restore. Expected refusals arrive as
// notices with a false result, a missing twin row as an exception.
class EmpAccrualRecordTest : public RunningProgramTest {
protected:
    static TEmpAccrualRecClass Loaded(int32_t empID, int32_t reasonID) {
        TEmpAccrualRecClass start;
        start.EmpID = empID;
        start.SetReasonID(reasonID);
        start.Load();
        return start;
    }
    // An unlocked row ends in a bare bar, as in "1|1|16|"; a lock holder's name would follow it.
    std::vector<std::string> Starts() const {
        return Rows("tblEmpAccrual", {"EmpID", "ReasonID", "AccruedHours", "LockedBy"});
    }
    std::vector<std::string> DeletedStarts() const {
        return TwinRows("tblEmpAccrual", {"EmpID", "ReasonID", "AccruedHours", "DeletedBy"});
    }
    // Appends straight to the table, so no record rules or notices are involved.
    void AddStart(int32_t empID, int32_t reasonID, double hours) {
        AppendRow("tblEmpAccrual", {{"EmpID", empID},
                                    {"ReasonID", reasonID},
                                    {"AccruedHours", hours},
                                    {"AccrualDate", dataset::Variant::FromDate(July(1))}});
    }
    // Takes the usual path of load, lock and delete, which moves the row into the twin.
    void DeleteStart(int32_t empID, int32_t reasonID) {
        TEmpAccrualRecClass start = Loaded(empID, reasonID);
        ASSERT_TRUE(start.Lock(kAnn));
        ASSERT_TRUE(start.Delete(kAnn));
    }
};

TEST_F(EmpAccrualRecordTest, AChangedReasonReKeysTheRowWithoutTakingALock) {
    TEmpAccrualRecClass start = Loaded(1, 1);
    EXPECT_EQ(start.AccrualDate(), rtl::EncodeDate(2026, 1, 1));
    // Changes the key in memory only. The two checks after it show that no lock was taken and that
    // the stored row still has reason 1.
    start.SetReasonID(2);
    EXPECT_TRUE(start.Modified());
    EXPECT_EQ(start.LockedBy(), "");
    EXPECT_EQ(Starts(), std::vector<std::string>{"1|1|16|"});
    ASSERT_TRUE(start.Lock(kAnn));
    ASSERT_TRUE(start.Save(kAnn));
    // One row under the new key: the old one was moved, and its hours and date came along.
    EXPECT_EQ(Starts(), std::vector<std::string>{"1|2|16|"});
    EXPECT_EQ(Loaded(1, 2).AccrualDate(), rtl::EncodeDate(2026, 1, 1));
    EXPECT_EQ(notices_.TakeInstructions(), "");
}

TEST_F(EmpAccrualRecordTest, AVanishedRowIsReCreatedOnlyWhenTheUserAgrees) {
    TEmpAccrualRecClass start = Loaded(1, 1);
    start.SetAccruedHours(20);
    zeltra::TZELTRATable& live = Live("tblEmpAccrual");
    ASSERT_TRUE(live.FindKey({1, 1}));
    // Removes the row behind the object's back, so the save below finds nothing to update.
    live.Delete();
    // The question is answered with no here, so Save returns false and writes nothing.
    EXPECT_FALSE(start.Save(kAnn));
    EXPECT_EQ(notices_.Take(),
              std::vector<std::string>{"Benefit Accrual Start is missing | The Benefit Accrual "
                                       "Start record no longer exists in the database.  Do you "
                                       "want to re-create the record? | 3 | 0"});
    EXPECT_TRUE(Starts().empty());
    notices_.answerYes = true;
    // The object still holds its change after the refusal, so the same call now creates the row
    // with 20 hours.
    EXPECT_TRUE(start.Save(kAnn));
    EXPECT_EQ(Starts(), std::vector<std::string>{"1|1|20|"});
}

TEST_F(EmpAccrualRecordTest, DeletingANeverLoadedStartTouchesNothing) {
    TEmpAccrualRecClass start;
    start.EmpID = 1;
    start.SetReasonID(1);
    // Without a Load, Delete just clears the object and reports success; the seeded row with the
    // same key stays.
    EXPECT_TRUE(start.Delete(kAnn));
    EXPECT_EQ(start.EmpID, 0);
    EXPECT_EQ(Starts(), std::vector<std::string>{"1|1|16|"});
    EXPECT_TRUE(DeletedStarts().empty());
    EXPECT_EQ(notices_.TakeInstructions(), "");
}

TEST_F(EmpAccrualRecordTest, TheTwinsDuplicatesAreNamedByTheReason) {
    DeleteStart(1, 1);
    EXPECT_EQ(DeletedStarts(), std::vector<std::string>{"1|1|16|"});
    // Now the key (1, 1) exists twice: 16 hours in the twin and 4 hours in the live table. The
    // delete is blocked by the first, the restore by the second.
    AddStart(1, 1, 4);
    TEmpAccrualRecClass again = Loaded(1, 1);
    ASSERT_TRUE(again.Lock(kAnn));
    EXPECT_FALSE(again.Delete(kAnn));
    TEmpAccrualRecClass deleted;
    deleted.EmpID = 1;
    deleted.SetReasonID(1);
    EXPECT_FALSE(deleted.Restore(kAnn));
    EXPECT_EQ(
        notices_.Take(),
        (std::vector<std::string>{
            "Benefit Accrual Start delete error | You have already deleted a Benefit Accrual Start record "
            "for Vacation.  This record cannot be deleted. | 0 | 0",
            "Benefit Accrual Start restore error | The Vacation Benefit Accrual Start record has already "
            "been re-created.  This record can not be restored. | 0 | 0"}));
    // The refused delete leaves the row locked by the user who tried it.
    EXPECT_EQ(Starts(), std::vector<std::string>{"1|1|4|" + std::string(kAnn)});
    EXPECT_EQ(DeletedStarts(), std::vector<std::string>{"1|1|16|"});
    EXPECT_FALSE(AnyTransaction());

    ASSERT_TRUE(Live("tblEmpAccrual").FindKey({1, 1}));
    // Frees the key, after which the object that was refused before can restore the 16 hours.
    Live("tblEmpAccrual").Delete();
    EXPECT_TRUE(deleted.Restore(kAnn));
    EXPECT_EQ(deleted.EmpID, 0);
    EXPECT_EQ(Starts(), std::vector<std::string>{"1|1|16|"});
    EXPECT_TRUE(DeletedStarts().empty());
    // A successful restore clears the object, so the key has to be set again for the next attempt.
    deleted.EmpID = 1;
    deleted.SetReasonID(1);
    try {
        // The twin is empty by now. That is raised as an exception, where a duplicate was a
        // notice.
        deleted.Restore(kAnn);
        FAIL() << "no error";
    } catch (const ERecRestoreFailedError& error) {
        EXPECT_STREQ(error.what(),
                     "Could not locate Benefit Accrual Start record for Employee ID 1 and Reason ID 1.");
    }
}

TEST_F(EmpAccrualRecordTest, TheDeletedListSkipsAMissingReasonAndKeepsTheKeysAfterIt) {
    AddStart(2, 2, 3);
    AddStart(3, 3, 5);
    // A second start for employee 3, kept for the tagged deletion below.
    AddStart(3, 1, 0);
    DeleteStart(1, 1);
    DeleteStart(2, 2);
    DeleteStart(3, 3);
    // Taken with its employee: not the user's own deletion.
    TEmpAccrualRecClass cascaded = Loaded(3, 1);
    cascaded.SetDeletedByTag("E3");
    ASSERT_TRUE(cascaded.Lock(kAnn));
    ASSERT_TRUE(cascaded.Delete(kAnn));
    zeltra::TZELTRATable& reasons = Live("tblReasons");
    ASSERT_TRUE(reasons.FindKey({2}));
    // The deleted start (2, 2) can no longer be given a reason name.
    reasons.Delete();

    ListRecorder list;
    list.items.push_back("stale");
    FillDeletedAccrualList(list);
    // Four starts were deleted and two are listed: (2, 2) lacks its reason and (3, 1) carries the
    // tag E3. The entry for (3, 3) still ends in 3, so the skipped row did not shift it.
    EXPECT_EQ(list.items,
              (std::vector<std::string>{"Vacation|01/01/2026|16.0=1", "Holiday|07/01/2026|5.0=3"}));
    // The twin stays filtered after the fill, so code that reads it next has to reckon with hidden
    // rows.
    EXPECT_TRUE(Twin("tblEmpAccrual").Filtered());
}

}  // namespace
}  // namespace holvane::recordstest
