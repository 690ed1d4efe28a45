// A table's files and locks within one process: the index file made anew
// only when it is missing, a rollback that leaves the files as they were,
// and the lock rules counted through the file layer's lock calls.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/foundation/core/data_engine.h"
#include "engine/storage/files/index_file.h"
#include "engine/storage/tables/data_directory.h"
#include "engine/storage/tables/data_session.h"
#include "engine/storage/tables/data_table.h"
#include "faults/fault_file_system.h"
#include "foundation/support/raised_error.h"
#include "storage/support/data_file_fixture.h"
#include "storage/support/process_probes.h"
#include "storage/support/table_fixture.h"
#include "support/helper_process.h"
#include "support/only_as_root.h"
#include "support/other_user.h"
#include "support/temp_folder.h"
#include "support/users_files.h"

namespace zeltra {
namespace {

using fixtures::AppendRow;
using fixtures::CountRows;
using fixtures::FileBytes;
using ostest::HelperProcess;

// Exercises one small table, Leave with two rows, through its table object and compares that with
// the files on disk, byte for byte where it matters. Each test gets a new folder, session and
// database; the members are built in the order declared, so the paths and the database find the
// folder already there. TearDown closes the directory and then frees the session, with the files
// still in place. The derived fixture slips a counting file system under the same table to show
// which operations reach a file, and the last test has a second process open a table as another
// user.
class DataTable : public ::testing::Test {
protected:
    void SetUp() override {
        fixtures::StartedEngine();
        fixtures::CreateLeaveTable(database_, "Leave", 2);
    }
    void TearDown() override {
        session_.CloseDataDirectory(&database_);
        GetDataEngine().FreeSession(&session_);
    }
    TDataTable& Open(bool exclusive = false) {
        return database_.OpenTable("Leave", {.Exclusive = exclusive});
    }
    // What a cursor does for a table whose index file was made anew: the
    // default indexes, with a key for each record.
    static void RebuildIndexes(TDataTable& table) {
        table.WriteLock();
        // The indexes are described before any key goes in, and the write lock is held from the
        // first change to the last, so nobody else meets an index with keys for some records only.
        table.IndexFile().SetIndexDesc(kPrimaryIndexSlot, DefaultPrimaryIndexDesc());
        table.IndexFile().SetIndexDesc(kTextIndexSlot, DefaultTextIndexDesc());
        fixtures::TTableCursor cursor(table);
        for (int32_t recordNo = 1; recordNo <= table.GetRecordSlotCount(); ++recordNo)
            fixtures::InsertPrimaryKey(table, cursor, recordNo);
        table.WriteBuffers({});
        table.IndexRebuilt();
        table.WriteUnlock();
    }
    // Both files as one string. The bar marks where the data file ends: without it "ab" with "c"
    // would equal "a" with "bc". Callers compare inside EXPECT_TRUE, so a failure does not print
    // the whole contents.
    std::string TableFiles() const { return FileBytes(dataPath_) + "|" + FileBytes(indexPath_); }

    ostest::TempFolder folder_;
    const std::string dataPath_ = folder_ / "Leave.dat";
    const std::string indexPath_ = folder_ / "Leave.idx";
    const std::string remadePath_ = folder_ / "Leave.idx.new";
    TDataSession& session_ = *GetDataEngine().CreateSession();
    TDataDirectory& database_ = session_.OpenDataDirectory("Holvane", folder_.Path(), false, false);
};

TEST_F(DataTable, AMissingIndexFileIsMadeAnewEmptyAndFlagged) {
    for (const bool exclusive : {false, true}) {
        SCOPED_TRACE(exclusive ? "exclusive" : "shared");
        std::filesystem::remove(indexPath_);
        TDataTable& table = Open(exclusive);
        EXPECT_TRUE(table.IndexRebuildNeeded());
        // Under a name of its own until its indexes are built.
        EXPECT_FALSE(std::filesystem::exists(indexPath_));
        EXPECT_EQ(std::filesystem::file_size(remadePath_), static_cast<uintmax_t>(TIndexFile::kPagesOffset));
        EXPECT_EQ(table.IndexFile().GetSecondaryIndexCount(), 0);
        EXPECT_EQ(CountRows(table), 2u);
        RebuildIndexes(table);
        EXPECT_FALSE(std::filesystem::exists(remadePath_));
        EXPECT_TRUE(std::filesystem::exists(indexPath_));
        // Closed for good, so that the next open has to read the files and shows that the rebuilt
        // index also counts as whole on disk.
        database_.CloseTable(table, true, {});
        TDataTable& again = Open(exclusive);
        EXPECT_FALSE(again.IndexRebuildNeeded());
        database_.CloseTable(again, true, {});
    }
}

TEST_F(DataTable, AnEmptyIndexFileLeftByACreateIsMadeAnewToo) {
    // A length of 0 counts as missing. A file with some bytes in it does not, as the test with 100
    // bytes shows: that one is reported and left alone.
    std::filesystem::resize_file(indexPath_, 0);
    TDataTable& table = Open();
    EXPECT_TRUE(table.IndexRebuildNeeded());
    EXPECT_FALSE(std::filesystem::exists(indexPath_));
    EXPECT_EQ(std::filesystem::file_size(remadePath_), static_cast<uintmax_t>(TIndexFile::kPagesOffset));
}

TEST_F(DataTable, TheIndexSafetyCopyIsTakenAndRestored) {
    TDataTable& table = Open(true);
    const std::string index = FileBytes(indexPath_);
    ostest::TempFolder elsewhere;
    TDataDirectory& backups = session_.OpenDataDirectory("Backups", elsewhere.Path(), false, false);
    table.CopyIndexFileTo(backups);
    EXPECT_TRUE(FileBytes(elsewhere / "Leave.idx.cpy") == index);

    // Drops the text index and writes that out, so the file really differs from the copy and the
    // restore has something to bring back.
    table.IndexFile().SetIndexDesc(kTextIndexSlot, TIndexDescriptor{});
    table.WriteBuffers({});
    EXPECT_FALSE(FileBytes(indexPath_) == index);
    table.RestoreIndexBackup(backups, false, false);
    EXPECT_TRUE(FileBytes(indexPath_) == index);
    // Asked of the table that stayed open: a restore must also replace the descriptors it had in
    // memory, not just the file.
    EXPECT_EQ(table.IndexFile().GetIndexDesc(kTextIndexSlot), DefaultTextIndexDesc());
    // The copy moved into the table's own database, where it is kept as the index backup.
    EXPECT_FALSE(std::filesystem::exists(elsewhere / "Leave.idx.cpy"));
    EXPECT_TRUE(FileBytes(folder_ / "Leave.ibk") == index);
    // A kept backup is no copy of an index change: deleting the copy leaves it.
    table.CopyIndexFileTo(database_);
    table.RestoreIndexBackup(database_, true, true);
    EXPECT_FALSE(std::filesystem::exists(folder_ / "Leave.idx.cpy"));
    EXPECT_TRUE(FileBytes(folder_ / "Leave.ibk") == index);
}

TEST_F(DataTable, EmptiedFilesHoldNoRows) {
    TDataTable& table = Open(true);
    table.EmptyFiles();
    table.WriteBuffers({});
    EXPECT_EQ(table.DataFile().GetRecordCount(), 0u);
    database_.CloseTable(table, true, {});
    EXPECT_EQ(CountRows(Open()), 0u);
}

// A record number that a damaged index gives names no slot of the file: the
// read is refused, and appends nothing to the table.
TEST_F(DataTable, ARecordReadBeyondTheSlotsIsRefusedAndAddsNone) {
    TDataTable& table = Open();
    fixtures::TTableCursor cursor(table);
    std::vector<uint8_t> record(table.DataFile().GetRecordSize());
    // Slots 1 and 2 exist, so these are the number below the range, the first above it and one
    // further. 3 is the telling one, as it is where the next append goes.
    for (const int32_t recordNo : {0, 3, 4}) {
        SCOPED_TRACE(recordNo);
        table.ReadLock();
        EXPECT_EQ(RaisedBy([&] { table.ReadRecord(cursor, recordNo, false, record); }).Code,
                  ZELTRA_FILECORRUPT);
        table.ReadUnlock();
        EXPECT_EQ(table.DataFile().GetUnitCount(), 2);
        EXPECT_FALSE(table.DataFile().HeaderChanged());
    }
    AppendRow(table, "Green", 7);
    EXPECT_EQ(table.DataFile().GetUnitCount(), 3);
    EXPECT_TRUE(cursor.PrimaryIndexHolds(3));
}

// A record read into a larger buffer (a cursor's, with room for computed
// fields after the stored record) zeroes what lies past the record, so that
// the cursor need not clear its buffer before each read.
TEST_F(DataTable, ARecordReadZeroesTheBufferPastTheRecord) {
    TDataTable& table = Open();
    fixtures::TTableCursor cursor(table);
    const auto size = static_cast<std::size_t>(table.DataFile().GetRecordSize());
    std::vector<uint8_t> exact(size);
    // Filled with 0xFF, so a byte left untouched cannot be taken for a zeroed one; all 24 extra
    // bytes are counted below.
    std::vector<uint8_t> larger(size + 24, 0xFF);
    table.ReadLock();
    ASSERT_TRUE(table.ReadRecord(cursor, 2, false, exact));
    ASSERT_TRUE(table.ReadRecord(cursor, 2, false, larger));
    table.ReadUnlock();
    EXPECT_TRUE(std::equal(exact.begin(), exact.end(), larger.begin()));
    EXPECT_EQ(std::count(larger.begin() + static_cast<std::ptrdiff_t>(size), larger.end(), uint8_t{0}), 24);
}

// The same for an index page number from a damaged page or header.
TEST_F(DataTable, AnIndexPageReadBeyondTheFileIsRefusedAndAddsNone) {
    TDataTable& table = Open();
    fixtures::TTableCursor cursor(table);
    const int32_t pages = table.IndexFile().GetUnitCount();
    for (const int32_t pageNo : {0, pages + 1, pages + 2}) {
        SCOPED_TRACE(pageNo);
        TPagePin page(table.IndexFile());
        table.ReadLock();
        EXPECT_EQ(RaisedBy([&] { cursor.GetIndexPage(pageNo, page); }).Code, ZELTRA_INDEXCORRUPT);
        table.ReadUnlock();
        EXPECT_EQ(table.IndexFile().GetUnitCount(), pages);
        EXPECT_FALSE(table.IndexFile().HeaderChanged());
    }
    AppendRow(table, "Green", 7);
    EXPECT_TRUE(cursor.PrimaryIndexHolds(3));
}

TEST_F(DataTable, AMissingIndexFileIsMadeOnlyUnderTheWriteLock) {
    std::filesystem::remove(indexPath_);
    HelperProcess writer(fixtures::HelperPath("lock_file_holder"));
    ASSERT_EQ(writer.Ask("open " + folder_.Path()), "ok");
    ASSERT_EQ(writer.Ask("writelock Leave"), "ok");
    TDataEngine& engine = GetDataEngine();
    // Few tries, so that the open gives up soon against a lock that stays held. The count belongs
    // to the engine, which other tests share, so it is raised again right after, before any check.
    engine.TableWriteLockRetryCount = 2;
    const TRaised raised = RaisedBy([&] { Open(); });
    engine.TableWriteLockRetryCount = 32768;
    EXPECT_EQ(raised.Code, ZELTRA_WRITELOCK);
    EXPECT_FALSE(std::filesystem::exists(indexPath_));
    EXPECT_TRUE(database_.Tables().empty());
    ASSERT_EQ(writer.Ask("writeunlock Leave"), "ok");
    EXPECT_TRUE(Open().IndexRebuildNeeded());
}

TEST_F(DataTable, AnIndexFileThatCannotBeReadIsReportedAndLeftAlone) {
    std::filesystem::resize_file(indexPath_, 100);
    const std::string before = TableFiles();
    EXPECT_NE(RaisedBy([&] { Open(); }).Code, 0);
    // A damaged index is not replaced by an empty one behind the caller's back: both files keep
    // their bytes.
    EXPECT_TRUE(TableFiles() == before);
    EXPECT_TRUE(database_.Tables().empty());
}

TEST_F(DataTable, ARollbackLeavesTheFilesAsTheyWere) {
    TDataTable& table = Open();
    const std::string before = TableFiles();
    // `before` is taken once, so the second round also shows that the first left nothing behind. A
    // list of names restricts the transaction to those tables; an empty list takes in all.
    for (const bool restricted : {true, false}) {
        SCOPED_TRACE(restricted ? "restricted" : "all tables");
        database_.StartTransaction(restricted ? std::vector<rtl::ShortString>{"Leave"}
                                              : std::vector<rtl::ShortString>{});
        ASSERT_TRUE(table.InTransaction());
        AppendRow(table, "Brown", -2);
        AppendRow(table, "Green", 1);
        // Not part of any row, so the rollback has to take it back as well; it is 0 again at the
        // end.
        table.DataFile().SetLastAutoIncValue(99);
        // Even with headers forced and a flush asked for, nothing may reach the files during a
        // transaction: the table itself counts 4 rows while the bytes on disk are the old ones.
        table.WriteBuffers({.ForceHeader = true, .ForceIndexHeader = true, .FlushOS = true});
        EXPECT_EQ(table.DataFile().GetRecordCount(), 4u);
        EXPECT_TRUE(TableFiles() == before);
        database_.RollbackTransaction();
        EXPECT_FALSE(table.InTransaction());
        EXPECT_TRUE(TableFiles() == before);
        EXPECT_EQ(CountRows(table), 2u);
        EXPECT_TRUE(fixtures::TTableCursor(table).PrimaryIndexHolds(2));
        EXPECT_EQ(table.DataFile().GetLastAutoIncValue(), 0u);
    }
}

TEST_F(DataTable, ACommitWritesWhatTheTransactionChanged) {
    TDataSession& second = *GetDataEngine().CreateSession();
    // A second session with the table opened beforehand. It counts 2 rows, then 3, then 4, so it
    // has to notice each commit, and the Brown row does not show before its own.
    TDataTable& seen =
        second.OpenDataDirectory("Holvane", folder_.Path(), false, false).OpenTable("Leave", {});
    TDataTable& table = Open();
    database_.StartTransaction({"Leave"});
    AppendRow(table, "Brown", -2);
    EXPECT_EQ(CountRows(seen), 2u);
    // The second argument says whether the transaction ends. With false the row is written and
    // becomes visible to others while the transaction goes on with further changes.
    database_.CommitTransaction(false, false);  // an intermediate commit
    EXPECT_TRUE(table.InTransaction());
    EXPECT_EQ(CountRows(seen), 3u);
    AppendRow(table, "Green", 1);
    database_.CommitTransaction(false, true);
    EXPECT_FALSE(database_.InTransaction());
    EXPECT_EQ(CountRows(seen), 4u);
    EXPECT_TRUE(fixtures::TTableCursor(seen).PrimaryIndexHolds(4));
    GetDataEngine().FreeSession(&second);
}

// Calls of the file layer that the table makes, counted.
class TableCalls : public DataTable {
protected:
    void SetUp() override {
        DataTable::SetUp();
        session_.SetStrictChangeDetection(true);  // record locks take no read lock
        session_.SetLockWaitTime(60000);          // a sleep would show
    }
    uint32_t CallsOf(faults::TFileOp op, const std::function<void()>& action) {
        // The fault is due only at step 1,000,000, far more than an action here makes, so it does
        // not strike; arming it merely makes the layer count the operations of that kind.
        faults_.Arm({.Name = "count", .Ops = faults::Op(op)}, 1'000'000);
        action();
        const uint32_t calls = faults_.Steps();
        faults_.Disarm();
        return calls;
    }

    uint32_t LockCallsOf(const std::function<void()>& action) {
        return CallsOf(faults::TFileOp::Lock, action);
    }

    faults::TFaultFileSystem faults_;
    // Declared after `faults_`, so it is undone first and the file system it refers to is still
    // alive then.
    faults::TFileSystemScope scope_{faults_};
};

TEST_F(TableCalls, ATemporaryTableClosedForGoodWritesNothing) {
    TDataTable& table = database_.CreateTable("Scratch", fixtures::LeaveDefinition(), true);
    fixtures::AppendLeaveRow(table.DataFile(), "Smith", 3);
    // A table that goes away with its close gains nothing from writing its buffers, so the
    // appended row causes no write and no files remain afterwards.
    EXPECT_EQ(CallsOf(faults::TFileOp::Write, [&] { database_.CloseTable(table, true, {}); }), 0u);
    EXPECT_FALSE(std::filesystem::exists(folder_ / "Scratch.dat"));
    EXPECT_FALSE(std::filesystem::exists(folder_ / "Scratch.idx"));
}

TEST_F(TableCalls, RefusalsComeAtOnceWithoutTryingTheFile) {
    TDataTable& table = Open();
    // Both numbers lie outside the range, 0 below and 1025 above, and that is settled without a
    // call to the file.
    EXPECT_EQ(LockCallsOf([&] { EXPECT_FALSE(table.LockSemaphore(0)); }), 0u);
    EXPECT_EQ(LockCallsOf([&] { EXPECT_FALSE(table.LockSemaphore(1025)); }), 0u);
    EXPECT_EQ(
        LockCallsOf([&] { EXPECT_EQ(RaisedBy([&] { table.LockRecord(0); }).Code, ZELTRA_RECLOCKFAILED); }),
        0u);
    // False is no refusal here, since a failed record lock is raised as an error. The lock is held
    // after this single call, which is why the next attempt fails without asking the file.
    EXPECT_EQ(LockCallsOf([&] { EXPECT_FALSE(table.LockRecord(1)); }), 1u);
    EXPECT_EQ(
        LockCallsOf([&] { EXPECT_EQ(RaisedBy([&] { table.LockRecord(1); }).Code, ZELTRA_RECLOCKFAILED); }),
        0u);
    EXPECT_EQ(LockCallsOf([&] { EXPECT_EQ(RaisedBy([&] { table.LockTable(); }).Code, ZELTRA_LOCKED); }), 0u);
    table.UnlockRecord(1);
    EXPECT_EQ(RaisedBy([&] { table.UnlockRecord(1); }).Code, ZELTRA_UNLOCKFAILED);
    table.LockTable();
    EXPECT_EQ(LockCallsOf([&] { EXPECT_FALSE(table.LockRecord(2)); }), 0u);  // the table lock covers it
    EXPECT_EQ(RaisedBy([&] { table.LockTable(); }).Code, ZELTRA_LOCKED);
    table.UnlockTable();
}

TEST_F(TableCalls, ASemaphoreHeldIsNotTakenAgain) {
    TDataTable& table = Open();
    // Overrides the 60000 set in SetUp, so that should the second attempt be retried, it ends
    // after a moment.
    session_.SetLockRetryCount(2);
    session_.SetLockWaitTime(1);
    EXPECT_TRUE(table.LockSemaphore(7));
    EXPECT_FALSE(table.LockSemaphore(7));
    EXPECT_TRUE(table.UnlockSemaphore(7));
    // Semaphores answer false where record locks raise an error: for a lock already held and for
    // an unlock without one.
    EXPECT_FALSE(table.UnlockSemaphore(7));
    EXPECT_TRUE(table.LockSemaphore(7));
}

TEST(DataTableAsAnotherUser, ADataFileThatCanOnlyBeReadGivesATableThatRefusesWrites) {
    ONLY_AS_ROOT("only root can act as another user");
    fixtures::StartedEngine();
    ostest::TempFolder folder;
    {
        TDataSession& session = *GetDataEngine().CreateSession();
        fixtures::CreateLeaveTable(session.OpenDataDirectory("Holvane", folder.Path(), false, false), "Leave",
                                   1);
        GetDataEngine().FreeSession(&session);
    }
    // Others may read the table but write only the lock file.
    ostest::OpenToAll(folder.Path(), 0755);
    ASSERT_EQ(chmod((folder / "zeltra.lck").c_str(), 0666), 0);
    ASSERT_EQ(chmod((folder / "Leave.dat").c_str(), 0644), 0);
    ASSERT_EQ(chmod((folder / "Leave.idx").c_str(), 0644), 0);
    const std::string before = FileBytes(folder / "Leave.dat");
    // The change of user happens in a process of its own, so this one stays root and can still
    // clean up the folder.
    HelperProcess other(fixtures::HelperPath("table_user"));
    ASSERT_EQ(other.Ask("user " + std::to_string(ostest::kOtherUser)), "ok");
    ASSERT_EQ(other.Ask("open " + folder.Path()), "ok");
    ASSERT_EQ(other.Ask("table Leave"), "ok");
    EXPECT_EQ(other.Ask("readonly"), "ok 1");
    EXPECT_EQ(other.Ask("count"), "ok 1");
    // Opening such a table succeeds, and the refusal comes only with the attempt to write or lock.
    // It is an access error, not a lock failure, so a caller can tell a table it may not change
    // from one that is busy.
    EXPECT_EQ(other.Ask("writelock"), "fail " + std::to_string(ZELTRA_OSEACCES));
    EXPECT_EQ(other.Ask("lockrecord 1"), "fail " + std::to_string(ZELTRA_OSEACCES));
    EXPECT_EQ(other.Ask("locktable"), "fail " + std::to_string(ZELTRA_OSEACCES));
    EXPECT_TRUE(FileBytes(folder / "Leave.dat") == before);
}

}  // namespace
}  // namespace zeltra
