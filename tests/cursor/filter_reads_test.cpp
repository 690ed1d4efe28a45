// Reading a table to evaluate a filter: the records a filter no index
// answers come in with few reads, a range an index answers reads the index
// pages of the range only, and the filter still selects exactly its records.
// Activating a filter reads none of its records: the cursor stands before
// the first, which its first step reads.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cursor/support/cursor_fixture.h"
#include "engine/storage/filters/filter.h"
#include "engine/storage/tables/data_table.h"
#include "platform/os/os_file_counters.h"
#include "support/temp_folder.h"

namespace zeltra {
namespace {

class FilterReads : public ::testing::Test {
protected:
    // A Leave table of rows named from their number, Days the number's last digit; a cursor open on it.
    std::unique_ptr<TDataCursor> LeaveOfRows(int32_t rows, int32_t firstName);
    // What taking the read lock once reads: the headers.
    static uint64_t HeaderReadsOfALock(TDataCursor& cursor) {
        const os::TOSFileCounters lockStart = os::FileCounters();
        cursor.ReadLockTable();
        cursor.ReadUnlockTable();
        return os::FileCounters().Reads - lockStart.Reads;
    }

    ostest::TempFolder folder_;
    cursortest::TDatabase database_{folder_.Path()};
};

std::unique_ptr<TDataCursor> FilterReads::LeaveOfRows(int32_t rows, int32_t firstName) {
    {
        std::unique_ptr<TDataCursor> creator = database_.NewCursor("Leave", true);
        TTableDesign design = cursortest::LeaveDesign();
        creator->CreateTable(design, true);
        cursortest::PostLeaveRows(*creator, rows, [&](int32_t n) {
            return std::pair{"N" + std::to_string(firstName + n), n % 10};
        });
    }
    std::unique_ptr<TDataCursor> cursor = database_.NewCursor("Leave");
    cursor->OpenCursor();
    return cursor;
}

TEST_F(FilterReads, AFilterNoIndexAnswersReadsTheRecordsInWindows) {
    constexpr int32_t kRows = 8000;
    std::unique_ptr<TDataCursor> cursor = LeaveOfRows(kRows, 0);
    cursor->SwitchIndex(kPhysicalOrder);  // no index pages among the walk's reads
    cursor->Table()->DiscardBuffers(true, false, false);

    const os::TOSFileCounters before = os::FileCounters();
    TFilter& filter = cursor->AddFilter("Days = 3");
    cursor->ActivateFilter(&filter);
    const uint64_t reads = os::FileCounters().Reads - before.Reads;

    EXPECT_EQ(cursor->GetRecordCount(), kRows / 10);
    // One read per record would be 8000; windows, and a header read per read lock, stay far below.
    EXPECT_LT(reads, static_cast<uint64_t>(kRows / 4));

    // The walk that shows them reads none of the records the filter just
    // tested: each of its steps to an uncached record re-reads the header
    // under the read lock, and nothing more.
    const os::TOSFileCounters walkStart = os::FileCounters();
    std::vector<uint8_t> record(cursor->RecordSize());
    int32_t shown = 0;
    cursor->SetToBegin();
    while (cursor->GetNextRecord(record.data()) == 0) {
        EXPECT_EQ(cursortest::CurrentName(*cursor).back(), '3');
        ++shown;
    }
    const os::TOSFileCounters walkEnd = os::FileCounters();
    EXPECT_EQ(shown, kRows / 10);
    const uint64_t headerReads = HeaderReadsOfALock(*cursor);
    const uint64_t lockTakings = (walkEnd.LockCalls - walkStart.LockCalls) / 2;
    EXPECT_GT(lockTakings, 0u);
    EXPECT_LT(lockTakings, static_cast<uint64_t>(kRows / 10 / 4));
    EXPECT_EQ(walkEnd.Reads - walkStart.Reads, lockTakings * headerReads);
}

// A scan gives its read lock back after every batch of records and takes it
// again for the next, which re-reads the headers: the records of the next
// batches come from the window a read kept, so the records are read once a
// window, not once a batch.
TEST_F(FilterReads, TheBatchesOfAScanTakeTheirRecordsFromTheWindowAReadKept) {
    constexpr int32_t kRows = 8000;  // 100 batches of 80 records
    std::unique_ptr<TDataCursor> cursor = LeaveOfRows(kRows, 0);
    cursor->SwitchIndex(kPhysicalOrder);
    cursor->Table()->DiscardBuffers(true, false, false);
    const uint64_t headerReads = HeaderReadsOfALock(*cursor);

    const os::TOSFileCounters before = os::FileCounters();
    TFilter& filter = cursor->AddFilter("Days = 3");
    cursor->ActivateFilter(&filter);
    const os::TOSFileCounters after = os::FileCounters();
    EXPECT_EQ(cursor->GetRecordCount(), kRows / 10);
    const uint64_t lockTakings = (after.LockCalls - before.LockCalls) / 2;
    EXPECT_GE(lockTakings, 100u);
    // The table's records fill a few windows; a read for each batch would be a hundred.
    EXPECT_LE(after.Reads - before.Reads - lockTakings * headerReads, 5u);
}

TEST_F(FilterReads, ABetweenReadsTheIndexPagesOfItsRangeOnly) {
    constexpr int32_t kRows = 20000;
    std::unique_ptr<TDataCursor> cursor = LeaveOfRows(kRows, 100000);
    struct TCase {
        const char* Condition;
        int32_t Count;
    };
    // Ranges in the middle and at both ends of the Name index, an empty one and one whose bounds cross.
    for (const TCase& c :
         {TCase{"Name BETWEEN 'N110000' AND 'N110009'", 10}, TCase{"Name BETWEEN 'N100001' AND 'N100003'", 3},
          TCase{"Name BETWEEN 'N119998' AND 'N2'", 3}, TCase{"Name BETWEEN 'N110001x' AND 'N110001z'", 0},
          TCase{"Name BETWEEN 'N110009' AND 'N110000'", 0}}) {
        SCOPED_TRACE(c.Condition);
        cursor->Table()->DiscardBuffers(true, false, false);
        const os::TOSFileCounters before = os::FileCounters();
        TFilter& filter = cursor->AddFilter(c.Condition);
        cursor->ActivateFilter(&filter);
        const uint64_t reads = os::FileCounters().Reads - before.Reads;
        EXPECT_EQ(cursor->GetRecordCount(), c.Count);
        cursor->DropFilter(&filter);
        // The headers, a path down the index and its few leaves: reading the whole index takes 260.
        EXPECT_LT(reads, 30u);
    }
}

// A move in physical order reads a slot with the records that follow the
// slot: the first step of a walk that stands far from the records a filter
// lets through reads their whole run at once, not the first record alone.
TEST_F(FilterReads, AWalkReadsTheRunOfRecordsLetThroughInOneReadFromAFarPosition) {
    std::unique_ptr<TDataCursor> cursor = LeaveOfRows(3000, 10000);
    cursor->SwitchIndex(kPhysicalOrder);
    // Slots 2000-2049; the cursor stands before slot 1.
    TFilter& filter = cursor->AddFilter("Name >= 'N12000' AND Name <= 'N12049'");
    cursor->ActivateFilter(&filter);
    ASSERT_EQ(cursor->GetRecordCount(), 50);
    cursor->Table()->DiscardBuffers(true, false, false);
    const uint64_t headerReads = HeaderReadsOfALock(*cursor);

    const os::TOSFileCounters walkStart = os::FileCounters();
    std::vector<uint8_t> record(cursor->RecordSize());
    int32_t shown = 0;
    cursor->SetToBegin();
    while (cursor->GetNextRecord(record.data()) == 0) {
        EXPECT_EQ(cursortest::CurrentName(*cursor), "N" + std::to_string(12000 + shown));
        ++shown;
    }
    const os::TOSFileCounters walkEnd = os::FileCounters();
    EXPECT_EQ(shown, 50);
    // Besides the headers each read lock re-reads, one read of the records.
    const uint64_t lockTakings = (walkEnd.LockCalls - walkStart.LockCalls) / 2;
    EXPECT_EQ(walkEnd.Reads - walkStart.Reads - lockTakings * headerReads, 1u);
}

TEST_F(FilterReads, ActivationReadsNoneOfTheRecordsItLetsThrough) {
    std::unique_ptr<TDataCursor> cursor = LeaveOfRows(3000, 0);
    cursor->SwitchIndex(kPhysicalOrder);  // no key list read for the records let through
    const auto activationReads = [&](const std::string& condition) {
        cursor->Table()->DiscardBuffers(true, false, false);
        TFilter& filter = cursor->AddFilter(condition);
        const os::TOSFileCounters before = os::FileCounters();
        cursor->ActivateFilter(&filter);
        return os::FileCounters().Reads - before.Reads;
    };
    // The same index pages and headers either way: the record the first lets through is not read.
    const uint64_t one = activationReads("Name = 'N2500'");
    std::vector<uint8_t> record(cursor->RecordSize());
    ASSERT_EQ(cursor->GetNextRecord(record.data()), 0);
    EXPECT_EQ(cursortest::CurrentName(*cursor), "N2500");
    EXPECT_NE(cursor->GetNextRecord(record.data()), 0);
    cursor->DropFilter(nullptr);
    EXPECT_EQ(activationReads("Name = 'N2500x'"), one);
    EXPECT_EQ(cursor->GetRecordCount(), 0);
}

}  // namespace
}  // namespace zeltra
