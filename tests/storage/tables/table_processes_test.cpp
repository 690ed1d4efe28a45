// Tables shared between processes: a transaction's rows stay unseen and its
// writers waiting until it commits, contended records and their retries,
// lock releases kept until a transaction ends, and changes of another
// process noticed through the data header's change counter. The other
// processes are helper programs driven through pipes.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>

#include "engine/foundation/core/data_engine.h"
#include "engine/storage/tables/commit_journal.h"
#include "engine/storage/tables/data_directory.h"
#include "engine/storage/tables/data_session.h"
#include "engine/storage/tables/data_table.h"
#include "faults/fault_file_system.h"
#include "foundation/support/raised_error.h"
#include "storage/support/data_file_fixture.h"
#include "storage/support/process_probes.h"
#include "storage/support/table_fixture.h"
#include "storage/support/table_rows.h"
#include "support/helper_process.h"
#include "support/temp_folder.h"

namespace zeltra {
namespace {

using fixtures::AppendRow;
using fixtures::CountRows;
using fixtures::FileBytes;
using ostest::HelperProcess;

std::string Failed(uint16_t code) {
    return "fail " + std::to_string(code);
}

class TableProcesses : public ::testing::Test {
protected:
    void SetUp() override {
        fixtures::StartedEngine();
        fixtures::CreateLeaveTable(database_, "Leave", 1);
        table_ = &database_.OpenTable("Leave", {});
    }
    void TearDown() override {
        session_.CloseDataDirectory(&database_);
        GetDataEngine().FreeSession(&session_);
    }
    // A helper process with the table open.
    HelperProcess& StartUser(const std::string& table = "Leave") {
        HelperProcess& user =
            *users_.emplace_back(std::make_unique<HelperProcess>(fixtures::HelperPath("table_user")));
        EXPECT_EQ(user.Ask("open " + folder_.Path()), "ok");
        EXPECT_EQ(user.Ask("table " + table), "ok");
        return user;
    }
    std::string TableFiles() const {
        return FileBytes(folder_ / "Leave.dat") + "|" + FileBytes(folder_ / "Leave.idx");
    }
    // Fewer and shorter tries of this process's write and record locks.
    void LowerRetries(uint8_t count, uint16_t waitMs) {
        session_.SetLockRetryCount(count);
        session_.SetLockWaitTime(waitMs);
        GetDataEngine().TableWriteLockRetryCount = count;
    }

    ostest::TempFolder folder_;
    TDataSession& session_ = *GetDataEngine().CreateSession();
    TDataDirectory& database_ = session_.OpenDataDirectory("Holvane", folder_.Path(), false, false);
    TDataTable* table_ = nullptr;
    std::vector<std::unique_ptr<HelperProcess>> users_;
};

TEST_F(TableProcesses, ATransactionsRowsAppearWhenItCommitsAndItsWritersWait) {
    HelperProcess& a = StartUser();
    uint32_t rows = 1;
    for (const char* start : {"start", "startall"}) {
        SCOPED_TRACE(start);
        ASSERT_EQ(a.Ask(start), "ok");
        ASSERT_EQ(a.Ask("append Brown -2"), "ok");
        ASSERT_EQ(a.Ask("append Green 1"), "ok");
        EXPECT_EQ(a.Ask("count"), "ok " + std::to_string(rows + 2));
        EXPECT_EQ(CountRows(*table_), rows);

        // A writer outside the transaction waits on its lock and gives up.
        LowerRetries(2, 5);
        EXPECT_EQ(RaisedBy([&] { AppendRow(*table_, "Black", 4); }).Code, ZELTRA_WRITELOCK);
        GetDataEngine().TableWriteLockRetryCount = 32768;

        ASSERT_EQ(a.Ask("commit"), "ok");
        rows += 2;
        EXPECT_EQ(CountRows(*table_), rows);
        EXPECT_TRUE(fixtures::TTableCursor(*table_).PrimaryIndexHolds(static_cast<int32_t>(rows)));
        AppendRow(*table_, "Black", 4);
        ++rows;
        EXPECT_EQ(a.Ask("count"), "ok " + std::to_string(rows));
    }
}

// The table lock keeps other processes' record locks out, not a transaction
// started after it: a write under it still waits on the transaction's byte,
// or the transaction, whose headers were read at its start, would lay its
// row over the one written meanwhile.
TEST_F(TableProcesses, AWriteUnderTheTableLockWaitsForAnotherProcesssTransaction) {
    HelperProcess& a = StartUser();
    table_->LockTable();
    ASSERT_EQ(a.Ask("start"), "ok");
    LowerRetries(0, 1);
    EXPECT_EQ(RaisedBy([&] { AppendRow(*table_, "Black", 4); }).Code, ZELTRA_WRITELOCK);
    GetDataEngine().TableWriteLockRetryCount = 32768;

    ASSERT_EQ(a.Ask("append Brown -2"), "ok");
    ASSERT_EQ(a.Ask("commit"), "ok");
    AppendRow(*table_, "Black", 4);
    table_->UnlockTable();
    EXPECT_EQ(CountRows(*table_), 3u);
    const std::string rows = fixtures::TableRows(*table_);
    EXPECT_NE(rows.find("Brown -2"), std::string::npos) << rows;
    EXPECT_NE(rows.find("Black 4"), std::string::npos) << rows;
    EXPECT_TRUE(fixtures::TTableCursor(*table_).PrimaryIndexHolds(3));
    EXPECT_EQ(a.Ask("count"), "ok 3");
}

// A table lock over a transaction that another process or session has open
// would leave every write under it waiting for that transaction: the lock
// waits for it too, is refused when it outlasts the retries, and is granted
// once the transaction has ended.
TEST_F(TableProcesses, TheTableLockWaitsForATransactionOfAnotherProcessOrSession) {
    HelperProcess& a = StartUser();
    LowerRetries(2, 1);
    uint32_t rows = 1;
    for (const char* start : {"start", "startall"}) {
        SCOPED_TRACE(start);
        ASSERT_EQ(a.Ask(start), "ok");
        EXPECT_EQ(RaisedBy([&] { table_->LockTable(); }).Code, ZELTRA_LOCKED);
        // Refused, the lock held nothing back: the transaction goes on.
        ASSERT_EQ(a.Ask("append Brown -2"), "ok");
        ASSERT_EQ(a.Ask("commit"), "ok");
        table_->LockTable();
        AppendRow(*table_, "Black", 4);
        table_->UnlockTable();
        rows += 2;
        EXPECT_EQ(a.Ask("count"), "ok " + std::to_string(rows));
    }

    TDataSession& other = *GetDataEngine().CreateSession();
    TDataDirectory& otherDatabase = other.OpenDataDirectory("Holvane", folder_.Path(), false, false);
    otherDatabase.OpenTable("Leave", {});
    otherDatabase.StartTransaction({"Leave"});
    EXPECT_EQ(RaisedBy([&] { table_->LockTable(); }).Code, ZELTRA_LOCKED);
    otherDatabase.RollbackTransaction();
    table_->LockTable();
    table_->UnlockTable();
    other.CloseDataDirectory(&otherDatabase);
    GetDataEngine().FreeSession(&other);
}

// Between a commit that failed part-way and its rollback the files hold old
// and new units side by side: the commit keeps the write lock until the
// rollback has put them back, so another process reads the old rows or
// waits (here: refused at once), never the mix. The commit fails at each of
// its writes and flushes in turn.
TEST_F(TableProcesses, AnotherProcessReadsTheOldRowsOrWaitsBetweenAFailedCommitAndItsRollback) {
    HelperProcess& reader = StartUser();
    ASSERT_EQ(reader.Ask("retries 0 1"), "ok");
    const std::string before = reader.Ask("rows");
    faults::TFaultFileSystem faults;
    faults::TFileSystemScope scope(faults);
    const faults::TFault fault = {"write or flush fails", faults::TFileOp::Write | faults::TFileOp::Flush};
    uint32_t failed = 0;
    for (uint32_t step = 1;; ++step) {
        SCOPED_TRACE(testing::Message() << "commit fails at step " << step);
        database_.StartTransaction({"Leave"});
        AppendRow(*table_, "Brown", -2);
        AppendRow(*table_, "Green", 1);
        faults.Arm(fault, step);
        const TRaised raised = RaisedBy([&] { database_.CommitTransaction(false, true); });
        const bool fired = faults.Fired();
        faults.Disarm();
        if (!fired) {
            EXPECT_EQ(raised.Code, 0) << raised.Message;
            break;
        }
        ASSERT_NE(raised.Code, 0);
        ++failed;
        const std::string seen = reader.Ask("rows");
        EXPECT_TRUE(seen == before || seen == Failed(ZELTRA_READLOCK)) << seen;
        database_.RollbackTransaction();
        EXPECT_EQ(reader.Ask("rows"), before);
    }
    EXPECT_GT(failed, 3u);
    EXPECT_EQ(reader.Ask("count"), "ok 3");
}

// A commit that failed keeps what it saved for its next attempt, and its
// journal; another process that takes the write lock meanwhile puts it back
// and commits a row of its own. What the failed commit saved is then older
// than that row: its next attempt fails too, is given up, and must not put
// those bytes over the other process's row.
TEST_F(TableProcesses, AFailedCommitAnotherProcessPutBackNeverGoesOverThatProcesssRows) {
    HelperProcess& other = StartUser();
    faults::TFaultFileSystem faults;
    faults::TFileSystemScope scope(faults);
    // The journal's image is the first write, a table unit the second.
    const auto failingAppend = [&](std::string_view name) {
        faults.Arm({.Name = "a table write fails", .Ops = faults::Op(faults::TFileOp::Write)}, 2);
        const TRaised raised = RaisedBy([&] { AppendRow(*table_, name, 1); });
        EXPECT_TRUE(faults.Fired());
        faults.Disarm();
        EXPECT_NE(raised.Code, 0);
    };
    failingAppend("Brown");
    ASSERT_EQ(other.Ask("append Green 1"), "ok");
    failingAppend("Black");
    table_->DiscardBuffers(true, true, true);
    EXPECT_EQ(other.Ask("count"), "ok 2");
    AppendRow(*table_, "White", 1);
    EXPECT_EQ(other.Ask("count"), "ok 3");
}

TEST_F(TableProcesses, ARollbackLeavesTheThreeFilesByteForByte) {
    TDataTable& notes = database_.CreateTable("Notes", fixtures::NotesDefinition(), false);
    fixtures::AppendNote(notes, "First", std::string(700, 'f'));
    database_.CloseTable(notes, true, {});
    const auto files = [&] {
        return std::array<std::string, 3>{FileBytes(folder_ / "Notes.dat"), FileBytes(folder_ / "Notes.idx"),
                                          FileBytes(folder_ / "Notes.blb")};
    };
    HelperProcess& a = StartUser("Notes");
    for (const char* start : {"start", "startall"}) {
        SCOPED_TRACE(start);
        const auto before = files();
        ASSERT_EQ(a.Ask(start), "ok");
        ASSERT_EQ(a.Ask("note Second 1500"), "ok");
        ASSERT_EQ(a.Ask("note Third 10"), "ok");
        EXPECT_EQ(a.Ask("count"), "ok 3");
        EXPECT_TRUE(files() == before);
        ASSERT_EQ(a.Ask("rollback"), "ok");
        EXPECT_TRUE(files() == before);
        EXPECT_EQ(a.Ask("count"), "ok 1");
    }
    // What a commit writes reaches all three.
    const auto before = files();
    ASSERT_EQ(a.Ask("start"), "ok");
    ASSERT_EQ(a.Ask("note Fourth 900"), "ok");
    ASSERT_EQ(a.Ask("commit"), "ok");
    EXPECT_EQ(a.Ask("count"), "ok 2");
    const auto after = files();
    for (std::size_t file = 0; file < after.size(); ++file) EXPECT_FALSE(after[file] == before[file]) << file;
}

TEST_F(TableProcesses, AContendedRecordIsRetriedThenRefused) {
    HelperProcess& a = StartUser();
    ASSERT_EQ(a.Ask("lockrecord 1"), "ok");
    LowerRetries(2, 5);
    EXPECT_EQ(RaisedBy([&] { table_->LockRecord(1); }).Code, ZELTRA_RECLOCKFAILED);
    EXPECT_FALSE(table_->IsRecordLocked(1));

    // No retries: one try of the record's byte and no sleep, however long the wait.
    faults::TFaultFileSystem faults;
    faults::TFileSystemScope scope(faults);
    session_.SetStrictChangeDetection(true);
    LowerRetries(0, 60000);
    faults.Arm({.Name = "count", .Ops = faults::Op(faults::TFileOp::Lock)}, 1'000'000);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(RaisedBy([&] { table_->LockRecord(1); }).Code, ZELTRA_RECLOCKFAILED);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
    EXPECT_EQ(faults.Steps(), 1u);
    faults.Disarm();

    // A table with a record locked elsewhere cannot be locked either.
    EXPECT_EQ(RaisedBy([&] { table_->LockTable(); }).Code, ZELTRA_LOCKED);
    ASSERT_EQ(a.Ask("unlockrecord 1"), "ok");
    EXPECT_FALSE(table_->LockRecord(1));
    EXPECT_EQ(a.Ask("retries 0 0"), "ok");
    EXPECT_EQ(a.Ask("lockrecord 1"), Failed(ZELTRA_RECLOCKFAILED));
    EXPECT_EQ(a.Ask("locktable"), Failed(ZELTRA_LOCKED));
}

TEST_F(TableProcesses, ReleasesInATransactionWaitForItsEnd) {
    HelperProcess& probe = StartUser();
    ASSERT_EQ(probe.Ask("retries 0 0"), "ok");
    for (const bool tableLock : {false, true}) {
        for (const bool commit : {true, false}) {
            SCOPED_TRACE(std::string(tableLock ? "table" : "record") + (commit ? " commit" : " rollback"));
            database_.StartTransaction({"Leave"});
            if (tableLock) {
                table_->LockTable();
                table_->UnlockTable();
                EXPECT_TRUE(table_->TableUnlockPending());
                EXPECT_FALSE(table_->TableLocked());
            } else {
                table_->LockRecord(1);
                table_->UnlockRecord(1);
                EXPECT_TRUE(table_->IsRecordUnlockPending(1));
                EXPECT_FALSE(table_->IsRecordLocked(1));
                // Locked again by the same transaction: the lock it still holds.
                EXPECT_FALSE(table_->LockRecord(1));
                table_->UnlockRecord(1);
            }
            EXPECT_EQ(probe.Ask("lockrecord 1"), Failed(ZELTRA_RECLOCKFAILED));

            database_.CommitTransaction(false, false);  // an intermediate commit keeps them
            EXPECT_EQ(probe.Ask("lockrecord 1"), Failed(ZELTRA_RECLOCKFAILED));

            if (commit)
                database_.CommitTransaction(false, true);
            else
                database_.RollbackTransaction();
            EXPECT_FALSE(table_->IsRecordUnlockPending(1));
            EXPECT_FALSE(table_->TableUnlockPending());
            EXPECT_EQ(probe.Ask("lockrecord 1"), "ok");
            EXPECT_EQ(probe.Ask("unlockrecord 1"), "ok");
        }
    }
}

TEST_F(TableProcesses, TheLocksATransactionKeepsOnItsNewRecordsAreHeldOnTheFileOnceCommitted) {
    HelperProcess& probe = StartUser();
    ASSERT_EQ(probe.Ask("retries 0 0"), "ok");
    const auto expectHeld = [&](std::initializer_list<int32_t> records) {
        for (const int32_t recordNo : records)
            EXPECT_EQ(probe.Ask("lockrecord " + std::to_string(recordNo)), Failed(ZELTRA_RECLOCKFAILED))
                << recordNo;
    };
    const auto expectFree = [&](std::initializer_list<int32_t> records) {
        for (const int32_t recordNo : records) {
            EXPECT_EQ(probe.Ask("lockrecord " + std::to_string(recordNo)), "ok") << recordNo;
            EXPECT_EQ(probe.Ask("unlockrecord " + std::to_string(recordNo)), "ok");
        }
    };
    for (const bool intermediate : {true, false}) {
        SCOPED_TRACE(intermediate ? "after an intermediate commit" : "at once");
        const int32_t first = static_cast<int32_t>(table_->GetRecordSlotCount()) + 1;
        database_.StartTransaction({"Leave"});
        for (int32_t recordNo = first; recordNo < first + 3; ++recordNo) {
            AppendRow(*table_, "N" + std::to_string(recordNo), recordNo);
            table_->LockRecord(recordNo);
        }
        table_->UnlockRecord(first + 1);  // let go at the end
        if (intermediate) {
            database_.CommitTransaction(false, false);
            expectHeld({first, first + 1, first + 2});
        }
        database_.CommitTransaction(false, true);
        // Kept past the end: held on the file, as another process sees the rows.
        expectHeld({first, first + 2});
        expectFree({first + 1});
        table_->UnlockRecord(first);
        table_->UnlockRecord(first + 2);
        expectFree({first, first + 2});
    }
}

// A transaction's record locks reach the file in one call per run of
// neighbouring records, and its end gives them back in one call, whatever
// lies between them: another process's lock, another session's and one the
// transaction keeps stay where they are. The calls are counted through the
// fault layer against the same transaction with a single record.
TEST_F(TableProcesses, ATransactionsRecordLocksReachTheFileAndGoInOneCallEach) {
    for (int32_t row = 2; row <= 8; ++row) AppendRow(*table_, "R" + std::to_string(row), row);
    HelperProcess& probe = StartUser();
    ASSERT_EQ(probe.Ask("retries 0 0"), "ok");
    LowerRetries(0, 0);
    const auto probeLocks = [&](int32_t recordNo) {
        const std::string answer = probe.Ask("lockrecord " + std::to_string(recordNo));
        if (answer == "ok") {
            EXPECT_EQ(probe.Ask("unlockrecord " + std::to_string(recordNo)), "ok");
        }
        return answer == "ok";
    };
    TDataSession& other = *GetDataEngine().CreateSession();
    TDataDirectory& otherDatabase = other.OpenDataDirectory("Holvane", folder_.Path(), false, false);
    TDataTable& otherTable = otherDatabase.OpenTable("Leave", {});
    faults::TFaultFileSystem faults;
    faults::TFileSystemScope scope(faults);
    // The calls of that kind a commit makes.
    const auto callsOfCommit = [&](faults::TFileOp op, bool endTransaction) {
        faults.Arm({.Name = "count", .Ops = faults::Op(op)}, 1'000'000);
        database_.CommitTransaction(false, endTransaction);
        const uint32_t calls = faults.Steps();
        faults.Disarm();
        return calls;
    };
    const auto callsOfEnd = [&](std::initializer_list<int32_t> released) {
        database_.StartTransaction({"Leave"});
        for (const int32_t recordNo : released) {
            table_->LockRecord(recordNo);
            table_->UnlockRecord(recordNo);
        }
        return callsOfCommit(faults::TFileOp::Unlock, true);
    };
    const uint32_t single = callsOfEnd({1});
    ASSERT_EQ(probe.Ask("lockrecord 2"), "ok");
    // Taken outside a transaction, as a cursor takes them, with the read lock given back.
    otherTable.LockRecord(4);
    otherTable.ReadUnlock();
    table_->LockRecord(7);  // kept past the end
    table_->ReadUnlock();
    EXPECT_EQ(callsOfEnd({1, 3, 5, 6, 8}), single);
    for (const int32_t recordNo : {1, 3, 5, 6, 8}) EXPECT_TRUE(probeLocks(recordNo)) << recordNo;
    EXPECT_FALSE(probeLocks(4));
    EXPECT_FALSE(probeLocks(7));
    EXPECT_EQ(RaisedBy([&] { table_->LockRecord(2); }).Code, ZELTRA_RECLOCKFAILED);
    table_->UnlockRecord(7);
    otherTable.UnlockRecord(4);
    ASSERT_EQ(probe.Ask("unlockrecord 2"), "ok");

    // An intermediate commit makes the new rows visible: their locks go to
    // the file together, and stay there until the end.
    const auto callsOfIntermediate = [&](int32_t rows) {
        const int32_t first = static_cast<int32_t>(table_->GetRecordSlotCount()) + 1;
        database_.StartTransaction({"Leave"});
        for (int32_t recordNo = first; recordNo < first + rows; ++recordNo) {
            AppendRow(*table_, "N" + std::to_string(recordNo), recordNo);
            table_->LockRecord(recordNo);
            table_->UnlockRecord(recordNo);
        }
        const uint32_t calls = callsOfCommit(faults::TFileOp::Lock, false);
        for (int32_t recordNo = first; recordNo < first + rows; ++recordNo)
            EXPECT_FALSE(probeLocks(recordNo)) << recordNo;
        database_.CommitTransaction(false, true);
        for (int32_t recordNo = first; recordNo < first + rows; ++recordNo)
            EXPECT_TRUE(probeLocks(recordNo)) << recordNo;
        return calls;
    };
    EXPECT_EQ(callsOfIntermediate(5), callsOfIntermediate(1));
    other.CloseDataDirectory(&otherDatabase);
    GetDataEngine().FreeSession(&other);
}

TEST_F(TableProcesses, AnotherProcesssWriteIsSeenThroughTheChangeCounter) {
    HelperProcess& other = StartUser();
    EXPECT_FALSE(table_->ReadLock());  // nothing changed since the open
    table_->ReadUnlock();
    const uint32_t counter = table_->DataFile().GetChangeCount();
    ASSERT_EQ(other.Ask("append Brown -2"), "ok");
    EXPECT_TRUE(table_->ReadLock());
    EXPECT_GT(table_->DataFile().GetChangeCount(), counter);
    EXPECT_EQ(table_->DataFile().GetRecordCount(), 2u);
    EXPECT_EQ(fixtures::ReadLeaveRow(table_->DataFile(), 2), "2 Brown -2");
    table_->ReadUnlock();
}

// A writer stops part-way through its commit (every write from a step on
// fails) and is killed there. Another process that had the table open since
// before reads what the table holds for good: never a commit that the next
// open puts back.
TEST_F(TableProcesses, AReaderNeverSeesACommitItsKilledWriterLeftStopped) {
    HelperProcess& reader = StartUser();
    const auto countOfAFreshOpen = [&] {
        TDataSession& session = *GetDataEngine().CreateSession();
        const uint32_t rows = CountRows(
            session.OpenDataDirectory("Holvane", folder_.Path(), false, false).OpenTable("Leave", {}));
        GetDataEngine().FreeSession(&session);
        return rows;
    };
    uint32_t stops = 0;
    for (uint32_t step = 1;; ++step) {
        SCOPED_TRACE(testing::Message() << "the writer stops at step " << step);
        const bool stopped =
            fixtures::KillWriterInCommit({.Folder = folder_.Path()}, {"Brown", "Green"}, step);
        if (!stopped) break;
        ++stops;
        // Read first: the fresh open puts back what the journal holds.
        const std::string seen = reader.Ask("count");
        EXPECT_EQ(seen, "ok " + std::to_string(countOfAFreshOpen()));
    }
    EXPECT_GT(stops, 3u);
}

// A transaction that starts after a writer was killed in its commit goes
// by the headers put back, whoever puts them back: here another process,
// just before this one takes the write lock to look at the journal.
TEST_F(TableProcesses, ATransactionGoesByTheHeadersAnotherProcessPutBackAfterAKilledCommit) {
    HelperProcess& reader = StartUser();
    uint32_t rows = CountRows(*table_);
    uint32_t stops = 0;
    for (uint32_t step = 1;; ++step) {
        SCOPED_TRACE(testing::Message() << "the writer stops at step " << step);
        if (!fixtures::KillWriterInCommit({.Folder = folder_.Path()}, {"Brown", "Green"}, step)) break;
        ++stops;
        // What the table holds for good, found by an open of a copy: a
        // journal left here holds a commit to put back, or one that passed
        // its commit point, which is only cleared.
        {
            const std::string copy = folder_.Path() + "/copy";
            std::filesystem::create_directory(copy);
            for (const char* file : {"Leave.dat", "Leave.idx", "Leave.rjn"}) {
                if (std::filesystem::exists(folder_.Path() + "/" + file))
                    std::filesystem::copy_file(folder_.Path() + "/" + file, copy + "/" + file);
            }
            TDataSession& session = *GetDataEngine().CreateSession();
            rows = CountRows(session.OpenDataDirectory("Copy", copy, false, false).OpenTable("Leave", {}));
            GetDataEngine().FreeSession(&session);
            std::filesystem::remove_all(copy);
        }
        faults::TFaultFileSystem faults;
        faults::TFileSystemScope scope(faults);
        // The transaction lock first, then the write lock over the journal.
        faults.BeforeNth(faults::TFileOp::Lock, 2, [&] { reader.Ask("count"); });
        database_.StartTransaction({"Leave"});
        AppendRow(*table_, "Step" + std::to_string(step), static_cast<int32_t>(step));
        database_.CommitTransaction(false, true);
        ++rows;
        EXPECT_EQ(table_->DataFile().GetRecordCount(), rows);
        EXPECT_EQ(reader.Ask("count"), "ok " + std::to_string(rows));
    }
    EXPECT_GT(stops, 3u);
}

namespace fs = std::filesystem;

// A writer that opened the database by a folder relative to its own working
// folder killed in a commit of two tables at each of its steps, the tables
// made afresh before each kill.
class KilledCommitOfTwoTables : public TableProcesses {
protected:
    void SetUp() override {
        TableProcesses::SetUp();
        fs::create_directory(made_);
        TDataDirectory& database = session_.OpenDataDirectory("Made", made_, false, false);
        for (const char* table : {"Absence", "Leave"}) fixtures::CreateLeaveTable(database, table, 1);
        session_.CloseDataDirectory(&database);
    }
    // Runs check after each kill; the number of kills.
    template <typename Check>
    uint32_t ForEachKill(Check check) {
        const fixtures::TCommitWriter writer{
            .Folder = "data", .Tables = {"Absence", "Leave"}, .WorkingFolder = folder_.Path()};
        for (uint32_t step = 1;; ++step) {
            SCOPED_TRACE(testing::Message() << "the writer killed at step " << step);
            CopyWhole(made_, data_);
            if (!fixtures::KillWriterInCommit(writer, {"Brown", "Green"}, step)) return step - 1;
            check();
        }
    }
    static void CopyWhole(const std::string& from, const std::string& to) {
        fs::remove_all(to);
        fs::copy(from, to, fs::copy_options::recursive);
    }
    static void ExpectNoSuperJournal(const std::string& folder) {
        for (const auto& entry : fs::directory_iterator(folder))
            EXPECT_NE(entry.path().extension(), TCommitJournal::kSuperExtension) << entry.path();
    }
    // Work on the database of folder in a session of this process, which
    // leaves no super journal behind.
    template <typename Work>
    static void InSession(const std::string& folder, const Work& work) {
        TDataSession& session = *GetDataEngine().CreateSession();
        work(session.OpenDataDirectory("Holvane", folder, false, false));
        GetDataEngine().FreeSession(&session);
        ExpectNoSuperJournal(folder);
    }

    const std::string made_ = folder_ / "made";
    const std::string data_ = folder_ / "data";
};

// Other processes reach the folder by its full path, or a copy of the whole
// folder through a symbolic link, and open the tables: both hold the commit
// or neither does, and no super journal is left behind. So too when the
// super journal lists each journal with the folder its writer reached it
// by, as an earlier version wrote it.
TEST_F(KilledCommitOfTwoTables, IsPutBackWholeWhateverPathReachesTheFolder) {
    ostest::TempFolder elsewhere;
    const std::string copy = elsewhere / "copy";
    const std::string earlier = elsewhere / "earlier";
    fs::create_directory_symlink(copy, elsewhere / "link");
    const auto listAsEarlier = [&] {
        for (const auto& entry : fs::directory_iterator(earlier)) {
            if (entry.path().extension() != TCommitJournal::kSuperExtension) continue;
            std::istringstream list(ostest::ReadText(entry.path()));
            std::string listed;
            for (std::string journal; std::getline(list, journal);) listed += "data\\" + journal + "\n";
            ostest::WriteText(entry.path(), listed);
        }
    };
    const auto expectWholeOrNothing = [](const std::string& folder) {
        HelperProcess reader(fixtures::HelperPath("table_user"));
        ASSERT_EQ(reader.Ask("open " + folder), "ok");
        std::vector<std::string> rows;
        for (const char* table : {"Absence", "Leave"}) {
            ASSERT_EQ(reader.Ask(std::string("table ") + table), "ok");
            rows.push_back(reader.Ask("rows"));
            EXPECT_TRUE(rows.back().starts_with("ok ")) << table << ": " << rows.back();
        }
        EXPECT_EQ(rows.front(), rows.back());
        ExpectNoSuperJournal(folder);
    };
    const uint32_t kills = ForEachKill([&] {
        CopyWhole(data_, copy);
        CopyWhole(data_, earlier);
        {
            SCOPED_TRACE("reached by its full path");
            expectWholeOrNothing(data_);
        }
        {
            SCOPED_TRACE("copied whole, reached through a symbolic link");
            expectWholeOrNothing(elsewhere / "link");
        }
        SCOPED_TRACE("listed as an earlier version did, copied whole, reached by its full path");
        listAsEarlier();
        InSession(earlier, [](TDataDirectory& database) {
            const std::string absence = fixtures::TableRows(database.OpenTable("Absence", {}));
            EXPECT_EQ(fixtures::TableRows(database.OpenTable("Leave", {})), absence);
        });
    });
    EXPECT_GT(kills, 3u);
}

// A journal that cannot be found beside its table may be out of reach for a
// moment: the super journal stays, and the table is put back once its
// journal is found again. A dropped table took its journal along once it
// was put back: the super journal goes with the last of the others.
TEST_F(KilledCommitOfTwoTables, ItsSuperJournalStaysWhileAJournalIsOutOfReachAndGoesWithADroppedTable) {
    const std::string journal = data_ + "/Leave" + TCommitJournal::kExtension;
    const std::string away = folder_ / "away";
    const std::string dropped = folder_ / "dropped";
    const uint32_t kills = ForEachKill([&] {
        CopyWhole(data_, dropped);
        InSession(data_, [&](TDataDirectory& database) {
            fs::rename(journal, away);
            const std::string absence = fixtures::TableRows(database.OpenTable("Absence", {}));
            fs::rename(away, journal);
            EXPECT_EQ(fixtures::TableRows(database.OpenTable("Leave", {})), absence);
        });
        InSession(dropped, [](TDataDirectory& database) {
            database.DeleteTable("Leave");
            fixtures::TableRows(database.OpenTable("Absence", {}));
        });
    });
    EXPECT_GT(kills, 3u);
}

}  // namespace
}  // namespace zeltra
