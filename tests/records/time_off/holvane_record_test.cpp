// One time-off entry on the seeded data: the move of a saved entry, the
// duplicate texts, deletion and restore into the twin, and a global entry
// withdrawn for one employee and given back.
#include <gtest/gtest.h>

#include "app/records/time_off/holvane_record.h"
#include "app/records/record_errors.h"
#include "engine/components/table_component.h"
#include "platform/dataset/fields/field.h"
#include "records/support/running_program.h"

namespace holvane::recordstest {
namespace {

// Drives time-off entry objects against the seeded live table and the twin table that receives
// deleted rows, then compares both tables with the expected rows. A row is keyed by employee, date
// and reason, so an object needs those three before it can load, save, delete or restore. Delete
// and Restore move a row between the tables; they return false with a notice when the key is
// already taken on the other side, and throw when the row is missing. Several tests also check
// that no transaction stays open.
class HolvaneRecordTest : public RunningProgramTest {
protected:
    // An entry object on a row, loaded.
    static THolvaneRecClass Loaded(int32_t empID, int day, int32_t reasonID) {
        // Load finds its row by the three key values, so they are set first; a key without a row
        // makes it throw.
        THolvaneRecClass entry;
        entry.EmpID = empID;
        entry.SetReasonID(reasonID);
        entry.SetWeekDate(July(day));
        entry.Load();
        return entry;
    }
    // A new entry of 7/day for EmpID, saved.
    static void SaveNew(int32_t empID, int day, int32_t reasonID) {
        // Saving without a Load makes this an append. ASSERT_TRUE needs a function that returns
        // void, and a failure here ends this helper, not the test that called it.
        THolvaneRecClass entry;
        entry.EmpID = empID;
        entry.SetReasonID(reasonID);
        entry.SetWeekDate(July(day));
        entry.SetHours(2);
        ASSERT_TRUE(entry.Save(kAnn));
    }
    // A row becomes one text, such as 1|1|8|E| for employee 1, reason 1, 8 hours, type E and an
    // empty LockedBy. The date is not among the columns, so a row moved to another day looks the
    // same here.
    std::vector<std::string> Entries() const {
        return Rows("tblHolvane", {"EmpID", "ReasonID", "Hours", "RecType", "LockedBy"});
    }
    std::vector<std::string> DeletedEntries() const {
        return TwinRows("tblHolvane", {"EmpID", "ReasonID", "Hours", "RecType", "DeletedBy"});
    }
};

TEST_F(HolvaneRecordTest, SavingAfterADateChangeMovesTheRowAndKeepsTheApproval) {
    zeltra::TZELTRATable& live = Live("tblHolvane");
    ASSERT_TRUE(live.FindKey({1, dataset::Variant::FromDate(July(6)), 1}));
    // The approval is written straight to the table before the entry is loaded. The half day gives
    // ApprovedWhen a time part that the move must keep as well.
    live.Edit();
    live.FieldByName("ApprovedBy").SetAsString("boss");
    live.FieldByName("ApprovedWhen").SetAsDateTime(July(3) + 0.5);
    live.Post();

    THolvaneRecClass entry = Loaded(1, 6, 1);
    entry.SetWeekDate(July(7));
    EXPECT_EQ(entry.LockedBy(), kAnn);  // the first change took the row lock
    ASSERT_TRUE(entry.Save(kAnn));
    EXPECT_FALSE(entry.Modified());
    // Save leaves the loaded date as it was: the row now stands at July 7 while the object still
    // reports the day it was loaded from.
    EXPECT_EQ(entry.LoadedWeekDate(), July(6));

    // The old key must be gone, or the save would have copied the row. The second FindKey also
    // places the table on the moved row, which the field checks read.
    EXPECT_FALSE(live.FindKey({1, dataset::Variant::FromDate(July(6)), 1}));
    ASSERT_TRUE(live.FindKey({1, dataset::Variant::FromDate(July(7)), 1}));
    EXPECT_EQ(live.FieldByName("ApprovedBy").AsString(), "boss");
    EXPECT_EQ(live.FieldByName("ApprovedWhen").AsDateTime(), July(3) + 0.5);
    EXPECT_EQ(live.FieldByName("Hours").AsFloat(), 8);
    EXPECT_TRUE(live.FieldByName("LockedBy").IsNull());
    EXPECT_EQ(Entries().size(), 4u);
    EXPECT_EQ(notices_.TakeInstructions(), "");
}

TEST_F(HolvaneRecordTest, ADuplicateGivesTheEmployeeOrTheGlobalTextAndChangesNothing) {
    const struct {
        int32_t empID;
        int32_t reasonID;
        const char* text;
    } cases[] = {
        {1, 1,
         "A Time Off entry already exists for this Employee for this Date and Reason.\r\rPlease select the "
         "employee again and make changes to the existing entry."},
        {0, 3,
         "A Global Time Off entry already exists for this Date and Reason.\r\rPlease select the entries "
         "again "
         "and make changes to the new entry."},
    };
    const std::vector<std::string> before = Entries();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.empID);
        THolvaneRecClass entry;
        entry.EmpID = c.empID;
        entry.SetReasonID(c.reasonID);
        entry.SetWeekDate(July(6));
        try {
            entry.Save(kAnn);
            ADD_FAILURE() << "no duplicate error";
        } catch (const EDuplicateHVKeyError& error) {
            EXPECT_EQ(error.what(), std::string(c.text));
        }
        EXPECT_TRUE(entry.Modified());
        EXPECT_EQ(Entries(), before);
    }
    // The refused append left nothing pending: the next save goes through.
    SaveNew(0, 8, 3);
    EXPECT_EQ(Entries().size(), before.size() + 1);
    EXPECT_EQ(notices_.TakeInstructions(), "");
}

TEST_F(HolvaneRecordTest, AMissingRowIsNamedWithTheDateInTheProgramsFormat) {
    THolvaneRecClass entry;
    entry.EmpID = 1;
    entry.SetReasonID(2);
    entry.SetWeekDate(July(6));
    try {
        entry.Load();
        FAIL() << "no error";
    } catch (const ERecNotFoundError& error) {
        EXPECT_STREQ(error.what(),
                     "Could not locate the Time Off record for EmpID 1, WeekDate 07/06/2026 and "
                     "ReasonID 2.");
    }
    // A missing row is an exception here too, whereas a key conflict makes these same calls return
    // false.
    EXPECT_THROW(entry.Delete(kAnn), ERecDeleteFailedError);
    EXPECT_THROW(entry.Restore(kAnn), ERecRestoreFailedError);
}

TEST_F(HolvaneRecordTest, ASavedEntryWhoseRowWentIsReCreatedOnlyWhenTheUserAgrees) {
    THolvaneRecClass entry = Loaded(3, 6, 2);
    entry.SetHours(3);
    zeltra::TZELTRATable& live = Live("tblHolvane");
    ASSERT_TRUE(live.FindKey({3, dataset::Variant::FromDate(July(6)), 2}));
    live.Delete();
    EXPECT_FALSE(entry.Save(kAnn));
    EXPECT_EQ(notices_.Take(),
              std::vector<std::string>{"Time Off is missing | The Time Off record no longer "
                                       "exists in the database.  Do you want to re-create the "
                                       "record? | 3 | 0"});
    // The declined save kept the key and the changed hours in the object, so the same call works
    // once the answer is yes and writes 3 hours instead of the seeded 4.
    notices_.answerYes = true;
    EXPECT_TRUE(entry.Save(kAnn));
    ASSERT_TRUE(live.FindKey({3, dataset::Variant::FromDate(July(6)), 2}));
    EXPECT_EQ(live.FieldByName("Hours").AsFloat(), 3);
    EXPECT_EQ(live.FieldByName("RecType").AsString(), "E");
}

TEST_F(HolvaneRecordTest, ADeletedEntryCanNeitherComeBackNorBeDeletedAgainWhileItsKeyIsTaken) {
    THolvaneRecClass entry = Loaded(1, 6, 1);
    ASSERT_TRUE(entry.Lock(kAnn));
    ASSERT_TRUE(entry.Delete(kAnn));
    // A successful Delete resets the reason to 0 but keeps the employee and the date, so the
    // reason alone has to be set again before Restore.
    EXPECT_EQ(entry.ReasonID(), 0);
    EXPECT_EQ(entry.EmpID, 1);
    EXPECT_EQ(DeletedEntries(), std::vector<std::string>{"1|1|8|E|"});
    EXPECT_FALSE(AnyTransaction());

    // Re-created under the same key: it can neither come back nor be deleted again.
    SaveNew(1, 6, 1);
    entry.SetReasonID(1);
    EXPECT_FALSE(entry.Restore(kAnn));
    THolvaneRecClass again = Loaded(1, 6, 1);
    ASSERT_TRUE(again.Lock(kAnn));
    EXPECT_FALSE(again.Delete(kAnn));
    EXPECT_EQ(notices_.Take(), (std::vector<std::string>{
                                   "Time Off restore error | The selected Time Off record has already been "
                                   "re-created.  This record can not be restored. | 0 | 0",
                                   "Time Off delete error | You have already deleted a Time Off record the "
                                   "same as this one.  This record cannot be deleted. | 0 | 0"}));
    // The re-created row has the 2 hours of SaveNew and the deleted one has 8, so the hours tell
    // which of the two is live.
    EXPECT_EQ(Loaded(1, 6, 1).Hours(), 2);
    EXPECT_EQ(DeletedEntries(), std::vector<std::string>{"1|1|8|E|"});
    EXPECT_FALSE(AnyTransaction());

    // Once the key is free again it comes back: the refusals left nothing behind.
    zeltra::TZELTRATable& live = Live("tblHolvane");
    ASSERT_TRUE(live.FindKey({1, dataset::Variant::FromDate(July(6)), 1}));
    // Deleting through the table leaves the twin alone, so the live key becomes free while the
    // 8-hour row still waits there.
    live.Delete();
    entry.SetReasonID(1);
    EXPECT_TRUE(entry.Restore(kAnn));
    EXPECT_EQ(Loaded(1, 6, 1).Hours(), 8);
    EXPECT_TRUE(DeletedEntries().empty());
    EXPECT_FALSE(AnyTransaction());
}

TEST_F(HolvaneRecordTest, ARestoredEntryIsLiveAgainWithItsHours) {
    THolvaneRecClass entry = Loaded(3, 6, 2);
    ASSERT_TRUE(entry.Lock(kAnn));
    ASSERT_TRUE(entry.Delete(kAnn));
    entry.SetReasonID(2);
    EXPECT_TRUE(entry.Restore(kAnn));
    EXPECT_EQ(entry.ReasonID(), 0);
    EXPECT_TRUE(DeletedEntries().empty());
    EXPECT_EQ(Loaded(3, 6, 2).Hours(), 4);
    EXPECT_FALSE(AnyTransaction());
    EXPECT_EQ(notices_.TakeInstructions(), "");
}

TEST_F(HolvaneRecordTest, AGlobalEntryIsWithdrawnForOneEmployeeAndGivenBack) {
    THolvaneRecClass global = Loaded(0, 6, 3);
    // No Lock call comes first, unlike with Delete. The withdrawal writes two rows: a type G row
    // for employee 1 in the twin, and a live type D row under the negative number, -1. The global
    // row under 0 and the seeded -2 row stay.
    ASSERT_TRUE(global.DeleteGlobalForEmployee(kAnn, 1));
    EXPECT_EQ(DeletedEntries(), std::vector<std::string>{"1|3|8|G|"});
    EXPECT_EQ(Entries(),
              (std::vector<std::string>{"-2|3|8|D|", "-1|3|8|D|", "0|3|8|G|", "1|1|8|E|", "3|2|4|E|"}));
    EXPECT_FALSE(AnyTransaction());

    // The key holds the employee's own number, not 0 or -1, and no Load is needed. Giving back
    // removes both the twin row and the -1 row.
    THolvaneRecClass withdrawn;
    withdrawn.EmpID = 1;
    withdrawn.SetReasonID(3);
    withdrawn.SetWeekDate(July(6));
    ASSERT_TRUE(withdrawn.RestoreGlobalForEmployee());
    EXPECT_EQ(withdrawn.ReasonID(), 0);
    EXPECT_TRUE(DeletedEntries().empty());
    EXPECT_EQ(Entries(), (std::vector<std::string>{"-2|3|8|D|", "0|3|8|G|", "1|1|8|E|", "3|2|4|E|"}));
    EXPECT_FALSE(AnyTransaction());
    EXPECT_EQ(notices_.TakeInstructions(), "");

    // Nothing left to give back.
    withdrawn.SetReasonID(3);
    EXPECT_THROW(withdrawn.RestoreGlobalForEmployee(), ERecRestoreFailedError);
}

TEST_F(HolvaneRecordTest, AnEmployeeWhoDeletedHisOwnEntryCannotWithdrawTheGlobalOneOfTheSameDateAndReason) {
    // This key differs from the global one by the employee alone, so both can be live. Once
    // deleted, the own entry holds the twin key of employee 1, July 6 and reason 3, which is the
    // key a withdrawal would need.
    SaveNew(1, 6, 3);
    THolvaneRecClass own = Loaded(1, 6, 3);
    ASSERT_TRUE(own.Lock(kAnn));
    ASSERT_TRUE(own.Delete(kAnn));
    const std::vector<std::string> live = Entries();
    const std::vector<std::string> twin = DeletedEntries();

    THolvaneRecClass global = Loaded(0, 6, 3);
    EXPECT_FALSE(global.DeleteGlobalForEmployee(kAnn, 1));
    EXPECT_EQ(notices_.Take(),
              std::vector<std::string>{"Time Off delete error | You have already deleted a Time "
                                       "Off record the same as this one.  This record cannot be "
                                       "deleted. | 0 | 0"});
    EXPECT_EQ(Entries(), live);
    EXPECT_EQ(DeletedEntries(), twin);
    EXPECT_FALSE(AnyTransaction());
}

TEST_F(HolvaneRecordTest, TheReasonIsReadOnceAndAMissingOneIsNamedSo) {
    THolvaneRecClass entry = Loaded(1, 6, 1);
    EXPECT_EQ(entry.GetReasonName(), "Vacation");
    entry.SetReasonID(9);
    EXPECT_EQ(entry.GetReasonName(), "Vacation");  // cached until the next Clear
    entry.Clear();
    EXPECT_EQ(entry.GetReasonName(), "<Reason Not Found>");
    // The constant does not fit a signed 32-bit integer; the cast turns it into -16777208, the
    // value the colour is compared with.
    EXPECT_EQ(entry.GetReasonColor(), static_cast<int32_t>(0xFF000008u));
}

}  // namespace
}  // namespace holvane::recordstest
