// The lists of entries on the seeded data: an employee's list without the
// global entries he opted out of, its locks taken and saves made together
// (a second program holding rows where a lock matters), and the report
// list by its selectors.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include "app/records/record_errors.h"
#include "app/records/time_off/holvane_lists.h"
#include "engine/components/database_component.h"
#include "engine/components/table_component.h"
#include "faults/fault_file_system.h"
#include "platform/dataset/fields/field.h"
#include "records/support/running_program.h"
#include "support/helper_process.h"

namespace holvane::recordstest {
namespace {

const std::string kEntriesUser = std::string(HOLVANE_TEST_HELPER_DIR) + "/entries_user";

// "EmpID|day|ReasonID|Hours" of each item, sorted: entries of one date
// come in no particular order.
template <typename List>
std::vector<std::string> ItemsOf(const List& list) {
    // Hours are cut to whole numbers, so 4.5 would read "4". The sort is by text, which puts
    // "-2|..." before "0|...".
    std::vector<std::string> items;
    for (int32_t k = 0; k < list.Count(); ++k) {
        THolvaneRecClass& item = list.GetItem(k);
        items.push_back(
            std::to_string(item.EmpID) + "|" + std::to_string(rtl::DecodeDate(item.WeekDate()).Day) + "|" +
            std::to_string(item.ReasonID()) + "|" + std::to_string(static_cast<int>(item.Hours())));
    }
    std::sort(items.begin(), items.end());
    return items;
}

class HolvaneListsTest : public RunningProgramTest {
protected:
    // Checks with EXPECT because an ASSERT cannot be used in a function that returns a value; a
    // failed load still hands back the list.
    THolvaneListClass ListOf(int32_t empID) {
        THolvaneListClass list;
        list.EmpID = empID;
        list.FromDate = July(1);
        list.ToDate = July(31);
        EXPECT_TRUE(list.Load());
        return list;
    }
    // The type follows the employee: an ID above 0 makes an "E" row, and 0 or below a "G" row.
    void AddEntry(int32_t empID, rtl::TDateTime date, int32_t reasonID, double hours) {
        AppendRow("tblHolvane", {{"EmpID", empID},
                                 {"WeekDate", dataset::Variant::FromDate(date)},
                                 {"ReasonID", reasonID},
                                 {"Hours", hours},
                                 {"RecType", empID > 0 ? "E" : "G"}});
    }
    std::string Holder(int32_t empID, int day, int32_t reasonID) {
        zeltra::TZELTRATable& live = Live("tblHolvane");
        live.SetIndexName("");
        // Locks are written to the row's LockedBy field, also by the other process, so the
        // component is refreshed before it is read. An empty text means that nobody holds the row.
        live.Refresh();
        EXPECT_TRUE(live.FindKey({empID, dataset::Variant::FromDate(July(day)), reasonID}));
        return live.FieldByName("LockedBy").AsString();
    }
    // The other program, started on the data folder.
    ostest::HelperProcess& Other() {
        // Started on first use and kept for the rest of the test, so the locks it takes stay held
        // between questions.
        if (!other_) {
            other_ = std::make_unique<ostest::HelperProcess>(kEntriesUser);
            EXPECT_EQ(other_->Ask("open " + data_.Path()), "ok");
        }
        return *other_;
    }

    // Ann's own entry of the list.
    static THolvaneRecClass& Own(const THolvaneListClass& list) {
        // Answers the first match only. Position cannot be used, since the global entry of the
        // same date may stand on either side.
        for (const auto& item : list.Items)
            if (item->EmpID == 1) return *item;
        throw std::logic_error("no own entry");
    }

    std::unique_ptr<ostest::HelperProcess> other_;
};

TEST_F(HolvaneListsTest, AnEmployeesListHidesTheGlobalEntryHeOptedOutOfAndTheGlobalListShowsIt) {
    // The list of employee 1 includes the global holiday under EmpID 0, and its total counts both
    // entries: 8 + 8 = 16.
    EXPECT_EQ(ItemsOf(ListOf(1)), (std::vector<std::string>{"0|6|3|8", "1|6|1|8"}));
    EXPECT_EQ(ListOf(1).TotalHours, 16);
    EXPECT_TRUE(ItemsOf(ListOf(2)).empty());  // Brown opted out of the holiday
    EXPECT_EQ(ItemsOf(ListOf(0)), std::vector<std::string>{"0|6|3|8"});
    EXPECT_FALSE(ListOf(1).HasDeleted);
}

TEST_F(HolvaneListsTest, AListWithoutAnEndReadsToTheEndOf2999) {
    // One entry lies exactly on the last day, to show that the end is included. Starting on July 7
    // leaves out the two seeded entries of July 6, hence the count of 2.
    AddEntry(1, rtl::EncodeDate(2999, 12, 31), 2, 1);
    AddEntry(1, rtl::EncodeDate(2027, 1, 4), 2, 1);
    THolvaneListClass list;
    list.EmpID = 1;
    list.FromDate = July(7);
    ASSERT_TRUE(list.Load());
    // Load writes the end it used back into ToDate.
    EXPECT_EQ(list.ToDate, rtl::EncodeDate(2999, 12, 31));
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(list.GetItem(1).WeekDate(), rtl::EncodeDate(2999, 12, 31));
}

TEST_F(HolvaneListsTest, LockAllOnAnEmployeesListLeavesTheGlobalEntryToOthers) {
    THolvaneListClass list = ListOf(1);
    ASSERT_TRUE(list.LockAll(kAnn));
    EXPECT_FALSE(AnyTransaction());
    // Only the row stored under employee 1 is locked. The holiday is in the list as well but stays
    // free, so Bob can take it from the other program while Ann's row is refused to him.
    EXPECT_EQ(Holder(1, 6, 1), kAnn);
    EXPECT_EQ(Holder(0, 6, 3), "");
    EXPECT_EQ(Other().Ask("lock bob 0 6 3"), "ok 1 ");
    EXPECT_EQ(Other().Ask("lock bob 1 6 1"), "ok 0 Record lock error");

    // The global list locks its global entries, so it cannot have this one now.
    THolvaneListClass global = ListOf(0);
    // For employee 0 the holiday is the list's own entry, so Bob's lock now makes LockAll fail.
    EXPECT_FALSE(global.LockAll(kAnn));
    EXPECT_TRUE(global.LockFailed);
    EXPECT_EQ(notices_.TakeInstructions(), "Record lock error");

    // Unlocking gives back what Ann holds and must leave Bob's lock on the global row alone.
    ASSERT_TRUE(list.UnlockAll(kAnn));
    EXPECT_EQ(Holder(1, 6, 1), "");
    EXPECT_EQ(Holder(0, 6, 3), "bob");
    EXPECT_FALSE(AnyTransaction());
}

TEST_F(HolvaneListsTest, ALockRefusedByAnotherProgramUndoesTheLocksLockAllTook) {
    // The refused row is dated a day after Ann's vacation, so a list read by date locks the
    // vacation first and has a lock to undo.
    AddEntry(1, July(7), 2, 4);
    EXPECT_EQ(Other().Ask("lock bob 1 7 2"), "ok 1 ");
    THolvaneListClass list = ListOf(1);
    ASSERT_EQ(list.Count(), 3);
    EXPECT_FALSE(list.LockAll(kAnn));
    EXPECT_TRUE(list.LockFailed);
    EXPECT_EQ(notices_.TakeInstructions(), "Record lock error");
    EXPECT_EQ(Holder(1, 6, 1), "");
    EXPECT_EQ(Holder(1, 7, 2), "bob");
    EXPECT_FALSE(AnyTransaction());
}

TEST_F(HolvaneListsTest, ADuplicateInSaveAllRollsBackTheItemsSavedBeforeIt) {
    THolvaneListClass list = ListOf(1);
    ASSERT_TRUE(list.LockAll(kAnn));
    Own(list).SetHours(5);
    // Has the same key as Ann's vacation (1, July 6, reason 1) and is added at the end, so the
    // change to 5 hours is already written when the duplicate raises.
    auto duplicate = std::make_unique<THolvaneRecClass>();
    duplicate->EmpID = 1;
    duplicate->SetReasonID(1);
    duplicate->SetWeekDate(July(6));
    list.Items.push_back(std::move(duplicate));

    EXPECT_THROW(list.SaveAll(kAnn), EDuplicateHVKeyError);
    EXPECT_FALSE(AnyTransaction());
    // The hours are 8 again after the rollback. The lock is still Ann's, because LockAll had
    // finished its own transaction before the save began.
    EXPECT_EQ(ItemsOf(ListOf(1)), (std::vector<std::string>{"0|6|3|8", "1|6|1|8"}));
    EXPECT_EQ(Holder(1, 6, 1), kAnn);
    // What the rollback undid is still to be saved: after the fix a new try saves it all.
    EXPECT_TRUE(Own(list).Modified());
    // Item 2 is the duplicate, behind the two loaded entries. On July 8 its key is free, so
    // SaveAll answers -1, which means that every item was saved. The new row has 0 hours because
    // none were set, and the save also releases Ann's lock.
    list.GetItem(2).SetWeekDate(July(8));
    EXPECT_EQ(list.SaveAll(kAnn), -1);
    EXPECT_EQ(ItemsOf(ListOf(1)), (std::vector<std::string>{"0|6|3|8", "1|6|1|5", "1|8|1|0"}));
    EXPECT_EQ(Holder(1, 6, 1), "");
    EXPECT_EQ(notices_.TakeInstructions(), "");
}

TEST_F(HolvaneListsTest, SaveAllStopsAtTheFirstItemThatIsNotSavedAndUndoesTheOthers) {
    THolvaneListClass list = ListOf(1);
    ASSERT_TRUE(list.LockAll(kAnn));
    Own(list).SetHours(6);
    auto blocked = std::make_unique<THolvaneRecClass>();
    // Bob must hold the row before the hours are set below, since that is where this record asks
    // for its lock.
    EXPECT_EQ(Other().Ask("lock bob 3 6 2"), "ok 1 ");
    blocked->EmpID = 3;
    blocked->SetReasonID(2);
    blocked->SetWeekDate(July(6));
    blocked->Load();
    blocked->SetHours(1);  // its lock is refused: it stays view only
    // Drops the message of the refused lock, so that the check after SaveAll sees the save error
    // alone.
    notices_.Take();
    list.Items.push_back(std::move(blocked));
    // The answer is the index of the item that was not saved: 2, behind the two loaded ones. Ann's
    // 6 hours were written before it and are back to 8 afterwards.
    EXPECT_EQ(list.SaveAll(kAnn), 2);
    EXPECT_EQ(notices_.TakeInstructions(), "Record save error");
    EXPECT_EQ(ItemsOf(ListOf(1)), (std::vector<std::string>{"0|6|3|8", "1|6|1|8"}));
    EXPECT_FALSE(AnyTransaction());
}

TEST_F(HolvaneListsTest, ACommitTheDiskRefusesIsRolledBackToldAndTheNextSaveStartsClean) {
    THolvaneListClass list = ListOf(1);
    ASSERT_TRUE(list.LockAll(kAnn));
    Own(list).SetHours(5);
    // Entries of one date have no fixed order, so the index that SaveAll should answer is looked
    // up.
    int32_t own = 0;
    while (&list.GetItem(own) != &Own(list)) ++own;
    faults::TFaultFileSystem disk;
    {
        faults::TFileSystemScope scope(disk);
        // Armed once the entry is posted and flushed: the next flush is the commit's.
        zeltra::TZELTRATable& live = Live("tblHolvane");
        // The component's own handler is kept and called first. Its flush has to succeed before
        // the fault is armed, or the post would fail instead of the commit.
        const dataset::TDataSetNotifyEvent flushAfterPost = live.AfterPost;
        live.AfterPost = [&](dataset::TDataSet& table) {
            flushAfterPost(table);
            disk.Arm({.Name = "the commit's flush fails",
                      .Ops = faults::Op(faults::TFileOp::Flush),
                      .Error = os::TOSError::NoSpace},
                     1);
        };
        EXPECT_EQ(list.SaveAll(kAnn), own);
        // The replacement must go before the next save: it would arm the fault again, and it
        // refers to locals of this test.
        live.AfterPost = flushAfterPost;
        // Shows that the fault was really met, so the failed save is not due to something else.
        ASSERT_TRUE(disk.Fired());
    }
    EXPECT_EQ(notices_.TakeInstructions(), "Time Off save error");
    EXPECT_FALSE(AnyTransaction());
    EXPECT_EQ(ItemsOf(ListOf(1)), (std::vector<std::string>{"0|6|3|8", "1|6|1|8"}));
    // The failed commit takes back the hours but not the lock, which was committed earlier, so Ann
    // can save again without locking anew.
    EXPECT_EQ(Holder(1, 6, 1), kAnn);

    // The next try is a transaction of its own, and reaches the disk.
    EXPECT_TRUE(Own(list).Modified());
    EXPECT_EQ(list.SaveAll(kAnn), -1);
    EXPECT_FALSE(AnyTransaction());
    EXPECT_EQ(ItemsOf(ListOf(1)), (std::vector<std::string>{"0|6|3|8", "1|6|1|5"}));
    EXPECT_EQ(Holder(1, 6, 1), "");
}

TEST_F(HolvaneListsTest, TheReportListReadsBySelector) {
    // The row "-2|6|3|8" is the opt-out of employee 2, stored under his negated ID. It shows only
    // when every row is read, and it is why selector 2 finds nothing while selector 1 gets the
    // holiday.
    const struct {
        int32_t selector;
        std::vector<std::string> items;
    } cases[] = {
        {hsEveryRow, {"-2|6|3|8", "0|6|3|8", "1|6|1|8", "3|6|2|4"}},
        {hsEmployeeEntries, {"1|6|1|8", "3|6|2|4"}},
        {hsGlobalEntries, {"0|6|3|8"}},
        {1, {"0|6|3|8", "1|6|1|8"}},
        {2, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.selector);
        THolvaneReportListClass list;
        list.EmpSelector = c.selector;
        list.FromDate = July(1);
        list.ToDate = July(31);
        ASSERT_TRUE(list.Load());
        EXPECT_EQ(ItemsOf(list), c.items);
    }
}

TEST_F(HolvaneListsTest, TheReportListOfOneEmployeeIsCutToHisEmployment) {
    zeltra::TZELTRATable& employees = Live("tblEmps");
    ASSERT_TRUE(employees.FindKey({3}));
    employees.Edit();
    // The employment now ends a day before this employee's only entry, of July 6.
    employees.FieldByName("EndDate").SetAsDateTime(July(5));
    employees.Post();
    THolvaneReportListClass list;
    list.EmpSelector = 3;
    list.FromDate = rtl::EncodeDate(2018, 1, 1);
    list.ToDate = July(31);
    ASSERT_TRUE(list.Load());
    // Load narrows the range in the list itself: the start moves up from 2018 to his first day,
    // January 7, 2019, and the end back from July 31 to July 5. The entry of July 6 then falls
    // outside, which gives the count of 0.
    EXPECT_EQ(list.FromDate, rtl::EncodeDate(2019, 1, 7));
    EXPECT_EQ(list.ToDate, July(5));
    EXPECT_EQ(list.Count(), 0);

    // An employee who does not exist has no employment dates to cut to, so Load raises instead of
    // answering an empty list.
    list.EmpSelector = 9;
    EXPECT_THROW(list.Load(), ERecNotFoundError);
}

}  // namespace
}  // namespace holvane::recordstest
