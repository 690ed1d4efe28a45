// A table's commit under injected faults: each call of the file layer fails
// (or comes back short) in turn while a transaction's rows are written. A
// failure is always reported and the commit can be given again; after a crash
// the table either verifies, holding the rows from before or from after the
// commit, or its verification names what a repair then mends. A write whose
// caches are too small for it, and so write units in its middle, is one
// commit all the same: after a crash the table is whole as before or after.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/foundation/core/data_engine.h"
#include "engine/foundation/files/buffer.h"
#include "engine/foundation/values/field_types.h"
#include "engine/storage/files/data_header.h"
#include "engine/storage/tables/data_directory.h"
#include "engine/storage/tables/data_session.h"
#include "engine/storage/tables/data_table.h"
#include "faults/fault_file_system.h"
#include "foundation/support/raised_error.h"
#include "platform/rtl/endian.h"
#include "storage/support/blob_fixture.h"
#include "storage/support/data_file_fixture.h"
#include "storage/support/table_fixture.h"
#include "storage/support/table_rows.h"
#include "support/temp_folder.h"

namespace zeltra {
namespace {

using faults::EveryFileFault;
using faults::ForEachFaultStep;
using faults::MustFail;
using faults::TFault;

// The machine stops at a write, flush or truncation of a write: that call
// and every later one fail, and what no flush made durable is gone.
constexpr TFault kCrash = {"crash",
                           faults::TFileOp::Write | faults::TFileOp::Flush | faults::TFileOp::Truncate, false,
                           os::TOSError::IOFailure, true};

// Caches of a few units each while it lasts: a write of some kilobytes then
// fills them several times over, and has to write units in its middle.
class TSmallCaches {
public:
    TSmallCaches(int32_t indexPages, int32_t indexPageSize, int32_t blobBlocks, int32_t blobBlockSize)
        : index_(std::exchange(GetDataEngine().MaxTableIndexBufferSize, Budget(indexPages, indexPageSize))),
          blob_(std::exchange(GetDataEngine().MaxTableBlobBufferSize, Budget(blobBlocks, blobBlockSize))) {}
    ~TSmallCaches() {
        GetDataEngine().MaxTableIndexBufferSize = index_;
        GetDataEngine().MaxTableBlobBufferSize = blob_;
    }
    TSmallCaches(const TSmallCaches&) = delete;
    TSmallCaches& operator=(const TSmallCaches&) = delete;

private:
    // Room for Units units of UnitSize bytes: a unit's data is a little smaller.
    static int32_t Budget(int32_t units, int32_t unitSize) {
        return units * (unitSize + static_cast<int32_t>(sizeof(TBuffer)));
    }
    int32_t index_;
    int32_t blob_;
};

class TableFaults : public ::testing::Test {
protected:
    void SetUp() override { fixtures::StartedEngine(); }
    void TearDown() override { fixtures::SetSlotLockRetries(kDefaultRetries, kDefaultWait); }
    // The lock-slot locks of the engine as it starts.
    static constexpr uint16_t kDefaultRetries = 32768;
    static constexpr uint16_t kDefaultWait = 3;

    // A new session on the folder's database.
    TDataDirectory& OpenDatabase(const std::string& folder) {
        session_ = GetDataEngine().CreateSession();
        return session_->OpenDataDirectory("Holvane", folder, false, false);
    }
    // A fresh folder for the next attempt, made with the fault disarmed.
    std::string NextFolder() {
        faults_.Disarm();
        const std::string folder = folder_ / std::to_string(++attempt_);
        std::filesystem::create_directory(folder);
        return folder;
    }
    // Runs attempt at every step of every fault among ops, each time on a
    // fresh database with Leave open holding three rows; attempt arms the
    // fault at the step it is given.
    using TLeaveAttempt = std::function<void(const TFault& fault, uint32_t step, const std::string& folder,
                                             TDataDirectory& database, TDataTable& table)>;
    void ForEachLeaveFault(faults::TFileOps ops, const TLeaveAttempt& attempt) {
        for (const TFault& fault : EveryFileFault()) {
            if ((fault.Ops & ~ops) != 0) continue;
            uint32_t step = 0;
            ForEachFaultStep(faults_, fault, [&] {
                const std::string folder = NextFolder();
                TDataDirectory& database = OpenDatabase(folder);
                fixtures::CreateLeaveTable(database, "Leave", 3);
                attempt(fault, ++step, folder, database, database.OpenTable("Leave", {}));
            });
        }
    }
    // What another session of this process meets when it opens Leave, writes
    // a row and locks the table, each lock tried once: 0 when this session
    // left nothing held.
    int AnotherSessionWrites(const std::string& folder) {
        fixtures::SetSlotLockRetries(0, kDefaultWait);
        TDataSession* other = GetDataEngine().CreateSession();
        other->SetLockRetryCount(0);
        const int code =
            RaisedBy([&] {
                TDataTable& seen =
                    other->OpenDataDirectory("Holvane", folder, false, false).OpenTable("Leave", {});
                fixtures::AppendRow(seen, "White", 1);
                seen.LockTable();
            }).Code;
        GetDataEngine().FreeSession(other);
        fixtures::SetSlotLockRetries(kDefaultRetries, kDefaultWait);
        return code;
    }
    // Whether the rollback of a transaction that added a row to Leave failed
    // with the fault armed at step.
    bool RollbackOfARowFails(const TFault& fault, uint32_t step, TDataDirectory& database,
                             TDataTable& table) {
        database.StartTransaction({"Leave"});
        fixtures::AppendRow(table, "Green", 7);
        faults_.Arm(fault, step);
        const bool failed = RaisedBy([&] { database.RollbackTransaction(); }).Code != 0;
        faults_.Disarm();
        return failed;
    }
    void FreeSession() {
        GetDataEngine().FreeSession(session_);
        session_ = nullptr;
    }
    // The machine stops: what no flush made durable is gone, and the session
    // ends on dead handles, trying each lock once. The machine then starts
    // again: the next session's writes (a stopped commit put back) succeed.
    void CrashAndEndSession() {
        faults_.Crash();
        fixtures::SetSlotLockRetries(0, kDefaultWait);
        FreeSession();
        fixtures::SetSlotLockRetries(kDefaultRetries, kDefaultWait);
        faults_.Disarm();
    }
    // Notes in a fresh folder with First and Second on disk, open, and a
    // transaction of this session that added Third and Fourth.
    TDataTable& NotesInTransaction(const std::string& folder) {
        TDataDirectory& database = OpenDatabase(folder);
        session_->SetForceBufferFlush(true);  // the rows before the transaction are on disk
        TDataTable& created = database.CreateTable("Notes", fixtures::NotesDefinition(), false);
        fixtures::AppendNote(created, "First", std::string(600, 'f'));
        fixtures::AppendNote(created, "Second", "s");
        database.CloseTable(created, true, {});
        session_->SetForceBufferFlush(false);
        TDataTable& table = database.OpenTable("Notes", {});
        database.StartTransaction({"Notes"});
        fixtures::AppendNote(table, "Third", std::string(1200, 't'));
        fixtures::AppendNote(table, "Fourth", "f");
        return table;
    }
    // After the crash: the rows from before or after the commit, or findings
    // that a repair mends; First and Second are whole in any case.
    // With recommitted, the second commit went to disk whole.
    void ExpectSoundOrRepairable(const std::string& folder, bool recommitted) {
        TDataTable& table = OpenDatabase(folder).OpenTable("Notes", {.Verify = false});
        const bool sound = RaisedBy([&] { table.VerifyFiles(); }).Code == 0;
        EXPECT_TRUE(sound || !recommitted);
        if (sound) {
            const uint32_t rows = fixtures::CountRows(table);
            EXPECT_TRUE(rows == 4 || (rows == 2 && !recommitted)) << rows;
        } else {
            fixtures::TTestCursor cursor;
            const TRepairResult repaired = table.RepairFiles(cursor, false);
            EXPECT_FALSE(repaired.DataOK && repaired.IndexOK && repaired.BlobOK)
                << "verification failed, repair found nothing";
            EXPECT_FALSE(cursor.Lines.empty());
            EXPECT_EQ(RaisedBy([&] { table.VerifyFiles(); }).Code, 0);
        }
        // Only the rows before the transaction: a repair may also bring back
        // a row of the commit whose BLOB the crash cut off.
        EXPECT_EQ(fixtures::TableRow(table, 1), "First " + fixtures::MD5Hex(std::string(600, 'f')));
        EXPECT_EQ(fixtures::TableRow(table, 2), "Second " + fixtures::MD5Hex("s"));
        FreeSession();
    }

    // A fresh folder holding a copy of the files in source, made with the fault disarmed.
    std::string CopyOf(const std::string& source) {
        const std::string folder = NextFolder();
        for (const auto& entry : std::filesystem::directory_iterator(source))
            std::filesystem::copy_file(entry.path(), std::filesystem::path(folder) / entry.path().filename());
        return folder;
    }
    // Notes in a fresh folder with the rows of these bodies, titled by their
    // slots, on disk and closed; the folder. Copied for every attempt: a
    // few rows of long bodies cost more to write than to copy.
    std::string NotesWithBodies(const std::vector<std::string>& bodies, const TTableDefinition& definition) {
        const std::string folder = NextFolder();
        TDataDirectory& database = OpenDatabase(folder);
        session_->SetForceBufferFlush(true);
        TDataTable& table = database.CreateTable("Notes", definition, false);
        for (std::size_t row = 0; row < bodies.size(); ++row)
            fixtures::AppendNote(table, Title(row), bodies[row]);
        database.CloseTable(table, true, {});
        FreeSession();
        return folder;
    }
    // Notes of the folder open, every write flushed.
    TDataTable& OpenNotes(const std::string& folder, const TTableOpenOptions& options = {}) {
        TDataDirectory& database = OpenDatabase(folder);
        session_->SetForceBufferFlush(true);
        return database.OpenTable("Notes", options);
    }
    // Notes of the folder opened without its checks, then verified whole.
    TDataTable& OpenVerified(const std::string& folder) {
        TDataTable& table = OpenDatabase(folder).OpenTable("Notes", {.Verify = false});
        EXPECT_EQ(RaisedBy([&] { table.VerifyFiles(); }).Code, 0);
        return table;
    }
    // Runs write on a fresh copy of source with Notes open, the machine
    // stopping at each step of it in turn, then check on the folder after the
    // crash, which tells whether it found the write done; the number of
    // crashes. A write reported done must be found done: a crash may also
    // strike past its commit point, unreported.
    uint32_t ForEachCrashOfAWrite(const std::string& source, const TTableOpenOptions& options,
                                  const std::function<void(TDataTable& table)>& write,
                                  const std::function<bool(const std::string& folder)>& check) {
        uint32_t step = 0;
        return ForEachFaultStep(faults_, kCrash, [&] {
            const std::string folder = CopyOf(source);
            TDataTable& table = OpenNotes(folder, options);
            faults_.Arm(kCrash, ++step);
            const TRaised raised = RaisedBy([&] { write(table); });
            EXPECT_TRUE(raised.Code == 0 || faults_.Fired()) << raised.Code;
            CrashAndEndSession();
            const bool done = check(folder);
            EXPECT_TRUE(raised.Code != 0 || done) << "crash at step " << step << ", the write reported done";
        });
    }
    static std::string Title(std::size_t row) { return "Row " + std::to_string(row); }
    // After a crash: Notes verifies, holds its rows, and each has one of the
    // bodies given for it, whole; for each row, which one (their count when
    // neither).
    std::vector<std::size_t> BodiesAfterCrash(const std::string& folder,
                                              const std::vector<std::vector<std::string>>& bodies) {
        TDataTable& table = OpenDatabase(folder).OpenTable("Notes", {.Verify = false});
        EXPECT_EQ(RaisedBy([&] { table.VerifyFiles(); }).Code, 0);
        EXPECT_EQ(fixtures::CountRows(table), bodies.size());
        EXPECT_TRUE(fixtures::TTableCursor(table).PrimaryIndexHolds(static_cast<int32_t>(bodies.size())));
        std::vector<std::size_t> found;
        for (std::size_t row = 0; row < bodies.size(); ++row) {
            const std::string text = fixtures::TableRow(table, static_cast<int32_t>(row + 1));
            const auto& choices = bodies[row];
            const auto match = std::find_if(choices.begin(), choices.end(), [&](const std::string& body) {
                return text == Title(row) + " " + fixtures::MD5Hex(body);
            });
            EXPECT_NE(match, choices.end()) << "row " << row + 1 << " holds neither body whole";
            found.push_back(static_cast<std::size_t>(match - choices.begin()));
        }
        FreeSession();
        return found;
    }

    ostest::TempFolder folder_;
    faults::TFaultFileSystem faults_;
    faults::TFileSystemScope scope_{faults_};
    TDataSession* session_ = nullptr;
    int attempt_ = 0;
};

TEST_F(TableFaults, ACommitReportsEveryFailureAndACrashLeavesWhatRepairMends) {
    for (const TFault& fault : EveryFileFault()) {
        uint32_t step = 0;
        ForEachFaultStep(faults_, fault, [&] {
            const std::string folder = NextFolder();
            TDataDirectory& database = NotesInTransaction(folder).Database();

            faults_.Arm(fault, ++step);
            const TRaised raised = RaisedBy([&] { database.CommitTransaction(false, true); });
            const bool fired = faults_.Fired();
            faults_.Disarm();
            // A lock the system refused once is simply tried again.
            if (MustFail(fault, fired) && fault.Ops != faults::Op(faults::TFileOp::Lock)) {
                EXPECT_NE(raised.Code, 0) << fault.Name;
            }
            // A commit that failed can be given again, and then holds.
            const bool committed =
                raised.Code == 0 || RaisedBy([&] { database.CommitTransaction(false, true); }).Code == 0;
            EXPECT_TRUE(committed) << fault.Name;
            EXPECT_FALSE(database.InTransaction());
            faults_.Crash();
            FreeSession();
            ExpectSoundOrRepairable(folder, raised.Code != 0);
        });
    }
}

// A flush of the commit fails and drops what it could not make durable, as
// Linux's fdatasync may; the next flush alone would then succeed without it.
// The commit given again writes it all again first, and after the machine
// stops the table holds the transaction's rows.
TEST_F(TableFaults, ACommitGivenAgainAfterAFlushThatDroppedTheWritesHoldsAfterACrash) {
    uint32_t step = 0;
    const uint32_t met = ForEachFaultStep(faults_, faults::kFlushDropsWrites, [&] {
        const std::string folder = NextFolder();
        TDataDirectory& database = NotesInTransaction(folder).Database();
        faults_.Arm(faults::kFlushDropsWrites, ++step);
        const TRaised raised = RaisedBy([&] { database.CommitTransaction(false, true); });
        faults_.Disarm();
        EXPECT_EQ(raised.Code != 0, faults_.Fired());
        if (raised.Code != 0) {
            const TRaised again = RaisedBy([&] { database.CommitTransaction(false, true); });
            EXPECT_EQ(again.Code, 0) << again.Message;
        }
        CrashAndEndSession();
        ExpectSoundOrRepairable(folder, true);
    });
    EXPECT_GT(met, 3u);
}

TEST_F(TableFaults, ACrashAtEveryStepOfACommitLosesNoCommittedRow) {
    uint32_t step = 0;
    const uint32_t crashes = ForEachFaultStep(faults_, kCrash, [&] {
        const std::string folder = NextFolder();
        TDataDirectory& database = NotesInTransaction(folder).Database();
        faults_.Arm(kCrash, ++step);
        const TRaised raised = RaisedBy([&] { database.CommitTransaction(false, true); });
        EXPECT_EQ(raised.Code != 0, faults_.Fired());
        CrashAndEndSession();
        ExpectSoundOrRepairable(folder, false);
    });
    EXPECT_GT(crashes, 3u);
}

// A commit saves for its rollback what the disk holds under its lock: of
// the index pages, what this session read or wrote before, as its cache
// kept them, unless another session committed in between, changing the data
// header and the pages this one read, which it then reads anew. A crash at
// each step of this session's next commit loses no row of either.
TEST_F(TableFaults, ACrashAtEveryStepOfACommitAfterAnotherLosesNoRow) {
    const std::vector<std::string> bodies = {"a", "b", "c", "d", "e"};
    const std::string source = NotesWithBodies({bodies[0], bodies[1]}, fixtures::NotesDefinition());
    for (const bool otherSession : {true, false}) {
        SCOPED_TRACE(otherSession ? "another session wrote in between" : "this session wrote before");
        uint32_t step = 0;
        const uint32_t crashes = ForEachFaultStep(faults_, kCrash, [&] {
            const std::string folder = CopyOf(source);
            TDataTable& table = OpenNotes(folder);
            fixtures::AppendNote(table, Title(2), bodies[2]);
            if (otherSession) {
                TDataSession* other = GetDataEngine().CreateSession();
                other->SetForceBufferFlush(true);
                fixtures::AppendNote(
                    other->OpenDataDirectory("Holvane", folder, false, false).OpenTable("Notes", {}),
                    Title(3), bodies[3]);
                GetDataEngine().FreeSession(other);
            } else {
                fixtures::AppendNote(table, Title(3), bodies[3]);
            }
            faults_.Arm(kCrash, ++step);
            const TRaised raised = RaisedBy([&] { fixtures::AppendNote(table, Title(4), bodies[4]); });
            EXPECT_TRUE(raised.Code == 0 || faults_.Fired()) << raised.Code;
            CrashAndEndSession();
            TDataTable& after = OpenVerified(folder);
            const uint32_t rows = fixtures::CountRows(after);
            EXPECT_TRUE(rows == 5 || (rows == 4 && raised.Code != 0))
                << "crash at step " << step << ": " << rows;
            EXPECT_TRUE(fixtures::TTableCursor(after).PrimaryIndexHolds(static_cast<int32_t>(rows)));
            for (uint32_t row = 0; row < rows && row < bodies.size(); ++row)
                EXPECT_EQ(fixtures::TableRow(after, static_cast<int32_t>(row + 1)),
                          Title(row) + " " + fixtures::MD5Hex(bodies[row]))
                    << "crash at step " << step;
            FreeSession();
        });
        EXPECT_GT(crashes, 3u);
    }
}

// A text of Size bytes that differs in every block from those of other seeds.
std::string LongBody(std::size_t size, char seed) {
    std::string body(size, ' ');
    for (std::size_t n = 0; n < size; ++n) body[n] = static_cast<char>('a' + (n / 7 + n * seed) % 26);
    return body;
}

// The machine stops at each step of a change that writes a long BLOB value
// over the blocks its row holds through a cache of two blocks, so that the
// change writes blocks before its commit: the row then holds its old value
// or its new one, whole, and the other row is untouched.
TEST_F(TableFaults, ACrashAtEveryStepOfAChangeThatSpillsLeavesTheOldValueOrTheNew) {
    const std::vector<std::string> first{LongBody(8000, 1), LongBody(8000, 2)};
    const std::string source = NotesWithBodies({first[0], "s"}, fixtures::NotesDefinition());
    const TSmallCaches caches(4, 4096, 2, 512);
    uint32_t changed = 0;
    const uint32_t crashes = ForEachCrashOfAWrite(
        source, {}, [&](TDataTable& table) { fixtures::ChangeNoteBody(table, 1, first[1]); },
        [&](const std::string& folder) {
            const bool done = BodiesAfterCrash(folder, {first, {"s"}})[0] == 1;
            changed += done ? 1 : 0;
            return done;
        });
    EXPECT_GT(crashes, 20u);
    EXPECT_GT(changed, 0u);
}

// Notes whose primary index is on the title, in pages of 1024 bytes: a few
// dozen rows fill a page.
TTableDefinition NotesByTitle() {
    TTableDefinition definition = fixtures::NotesDefinition();
    definition.Header.IndexPageSize = 1024;
    TIndexDescriptor byTitle;
    byTitle.SetUnique(true);
    byTitle.SetKeyFieldCount(1);
    byTitle.SetKeyFieldNo(1, fixtures::kTitleField);
    // The null flag and the title's key bytes.
    byTitle.SetKeyLength(static_cast<uint16_t>(FieldKeySize(fixtures::NotesFields()[0]) + 1));
    definition.Indexes = {byTitle};
    return definition;
}

constexpr int32_t kRowsBefore = 120;
constexpr int32_t kRowsAdded = 30;

// Adds kRowsAdded rows to Notes by title in one write, their titles in no
// order, so that they land on every page; then, in the same write, more.
void AddRowsAllOverTheIndex(TDataTable& table, const std::function<void()>& more = {}) {
    fixtures::WriteUnderLock(table, [&](fixtures::TTableCursor& cursor) {
        for (int32_t n = 0; n < kRowsAdded; ++n) {
            char title[16];
            std::snprintf(title, sizeof title, "T%05d", (n * 7919) % 10007);
            fixtures::InsertPrimaryKey(table, cursor,
                                       fixtures::PostNewNote(cursor, table.DataFile(), title, "a"));
        }
        if (more) more();
    });
}

// The machine stops at each step of one write that adds rows all over an
// index of several pages through a cache of two pages, so that pages split
// and are written before the commit: the table then holds the rows of
// before or all of them, and its index finds every row.
TEST_F(TableFaults, ACrashAtEveryStepOfInsertsThatSpillIndexPagesLeavesAWholeIndex) {
    const std::string source = NotesWithBodies(std::vector<std::string>(kRowsBefore, "b"), NotesByTitle());
    const TSmallCaches caches(2, 1024, 4, 512);
    uint32_t added = 0;
    const uint32_t crashes = ForEachCrashOfAWrite(
        source, {}, [&](TDataTable& table) { AddRowsAllOverTheIndex(table); },
        [&](const std::string& folder) {
            TDataTable& reopened = OpenVerified(folder);
            const auto rows = static_cast<int32_t>(fixtures::CountRows(reopened));
            EXPECT_TRUE(rows == kRowsBefore || rows == kRowsBefore + kRowsAdded) << rows;
            EXPECT_TRUE(fixtures::TTableCursor(reopened).PrimaryIndexHolds(rows));
            added += rows == kRowsBefore + kRowsAdded ? 1 : 0;
            FreeSession();
            return rows == kRowsBefore + kRowsAdded;
        });
    EXPECT_GT(crashes, 20u);
    EXPECT_GT(added, 0u);
}

// The machine stops at each step of one write that splits index pages
// through a cache of two pages and then renames an index: the pages it
// wrote before the rename went to the journal without the index
// definitions, which must follow before the commit writes them. The table
// then holds the rows and the name of before, or all the rows and the new name.
TEST_F(TableFaults, ACrashAtEveryStepOfInsertsThatSpillAndThenRenameAnIndexLeavesOneStateOrTheOther) {
    TTableDefinition definition = NotesByTitle();
    TIndexDescriptor second = definition.Indexes.front();
    second.SetName("Second");
    second.SetUnique(false);
    definition.Indexes.push_back(second);
    const std::string source = NotesWithBodies(std::vector<std::string>(kRowsBefore, "b"), definition);
    const TSmallCaches caches(2, 1024, 4, 512);
    uint32_t renamed = 0;
    const uint32_t crashes = ForEachCrashOfAWrite(
        source, {},
        [&](TDataTable& table) {
            AddRowsAllOverTheIndex(table, [&] {
                TIndexDescriptor named = table.IndexFile().GetIndexDesc(1);
                named.SetName("ByTitle");
                table.IndexFile().SetIndexNameAndFields(1, named);
            });
        },
        [&](const std::string& folder) {
            TDataTable& reopened = OpenVerified(folder);
            const auto rows = static_cast<int32_t>(fixtures::CountRows(reopened));
            const bool named = reopened.IndexFile().GetIndexDesc(1).Name() == "ByTitle";
            EXPECT_EQ(rows, named ? kRowsBefore + kRowsAdded : kRowsBefore) << (named ? "renamed" : "");
            renamed += named ? 1 : 0;
            FreeSession();
            return named;
        });
    EXPECT_GT(crashes, 20u);
    EXPECT_GT(renamed, 0u);
}

// A change that writes blocks before its commit and then fails (each call
// of the file layer in turn, while the change fills the caches) puts them
// back at once: the files are as before, but for the data header, whose
// counter moves on, and the row holds its old value.
TEST_F(TableFaults, AChangeThatSpilledAndFailedLeavesTheFilesAsTheyWere) {
    const auto files = [](const std::string& folder) {
        return fixtures::FileBytes(folder + "/Notes.dat").substr(TDataHeader::kSize) + "|" +
               fixtures::FileBytes(folder + "/Notes.idx") + "|" + fixtures::FileBytes(folder + "/Notes.blb");
    };
    const std::vector<std::string> first{LongBody(6000, 1), LongBody(6000, 2)};
    const std::string source = NotesWithBodies({first[0], "s"}, fixtures::NotesDefinition());
    const std::string before = files(source);
    const TSmallCaches caches(4, 4096, 2, 512);
    uint32_t failures = 0;
    faults::ForEachRecoverableFaultStep(faults_, [&](const TFault& fault, uint32_t step) {
        const std::string folder = CopyOf(source);
        TDataTable& table = OpenNotes(folder);
        const TRaised raised = RaisedBy([&] {
            fixtures::WriteUnderLock(table, [&](fixtures::TTableCursor& cursor) {
                faults_.Arm(fault, step);
                try {
                    fixtures::PostNoteChange(cursor, table.DataFile(), 1, [&](std::vector<uint8_t>& edited) {
                        fixtures::PutNoteBody(cursor, edited, first[1]);
                    });
                } catch (...) {
                    faults_.Disarm();
                    throw;
                }
                faults_.Disarm();
            });
        });
        const bool failed = raised.Code != 0;
        failures += failed ? 1 : 0;
        if (failed) {
            EXPECT_TRUE(files(folder) == before) << fault.Name;
        }
        EXPECT_EQ(fixtures::TableRow(table, 1), Title(0) + " " + fixtures::MD5Hex(first[failed ? 0 : 1]))
            << fault.Name;
        FreeSession();
    });
    EXPECT_GT(failures, 10u);
}

// Changes to a table held exclusively stay in its caches across writes,
// until a write finds a cache full of them and they are committed first, or
// the table closes: the machine stops at each step of three changes and the
// close, and the rows then hold the first few changes, each whole.
TEST_F(TableFaults, ACrashAtEveryStepOfWritesToATableHeldAloneLeavesTheFirstFewWhole) {
    std::vector<std::vector<std::string>> bodies;
    for (char row = 0; row < 3; ++row)
        bodies.push_back({LongBody(2500, 2 * row + 1), LongBody(2500, 2 * row + 2)});
    const std::string source =
        NotesWithBodies({bodies[0][0], bodies[1][0], bodies[2][0]}, fixtures::NotesDefinition());
    const TSmallCaches caches(4, 4096, 2, 512);
    std::vector<uint32_t> changedRows(4, 0);
    const uint32_t crashes = ForEachCrashOfAWrite(
        source, {.Exclusive = true},
        [&](TDataTable& table) {
            // As an exclusive cursor writes: its undo kept, the headers left for the close.
            for (int32_t row = 1; row <= 3; ++row) {
                table.KeepWriteUndo();
                fixtures::TTableCursor cursor(table);
                fixtures::PostNoteChange(cursor, table.DataFile(), row, [&](std::vector<uint8_t>& edited) {
                    fixtures::PutNoteBody(cursor, edited, bodies[static_cast<std::size_t>(row - 1)][1]);
                });
                table.DropWriteUndo();
                table.MarkHeadersChanged(true, false, true);
            }
            table.Database().CloseTable(table, true, {});
        },
        [&](const std::string& folder) {
            const std::vector<std::size_t> found = BodiesAfterCrash(folder, bodies);
            // Whole writes, in order: a row changed only after the rows before it.
            const auto changed = static_cast<std::size_t>(std::ranges::count(found, 1));
            EXPECT_TRUE(std::all_of(found.begin(), found.begin() + static_cast<std::ptrdiff_t>(changed),
                                    [](std::size_t body) { return body == 1; }));
            ++changedRows[changed];
            return changed == bodies.size();
        });
    EXPECT_GT(crashes, 20u);
    // Commits at a full cache, not only at the close.
    EXPECT_GT(changedRows[1] + changedRows[2], 0u);
    EXPECT_GT(changedRows[3], 0u);
}

// A rollback after a commit that failed part-way puts back every byte the
// commit wrote, the data header with a counter moved on; when it cannot, it
// says so, and no commit may follow it.
TEST_F(TableFaults, ARollbackAfterACommitThatFailedPartWayPutsTheFilesBack) {
    // All but the data header, whose counter moves on (below).
    const auto files = [](const std::string& folder) {
        return fixtures::FileBytes(folder + "/Notes.dat").substr(TDataHeader::kSize) + "|" +
               fixtures::FileBytes(folder + "/Notes.idx") + "|" + fixtures::FileBytes(folder + "/Notes.blb");
    };
    const auto changeCount = [](const std::string& folder) {
        return rtl::LoadLE<uint32_t>(
            reinterpret_cast<const uint8_t*>(fixtures::FileBytes(folder + "/Notes.dat").data()));
    };
    for (const TFault& fault : EveryFileFault()) {
        if ((fault.Ops & (faults::TFileOp::Write | faults::TFileOp::Flush | faults::TFileOp::Truncate)) == 0)
            continue;
        uint32_t step = 0;
        ForEachFaultStep(faults_, fault, [&] {
            const std::string folder = NextFolder();
            TDataTable& table = NotesInTransaction(folder);
            TDataDirectory& database = table.Database();
            const std::string before = files(folder);
            const uint32_t counted = changeCount(folder);
            faults_.Arm(fault, ++step);
            const bool failed = RaisedBy([&] { database.CommitTransaction(false, true); }).Code != 0;
            const uint32_t shown = changeCount(folder);
            const bool fired = faults_.Fired();
            if (!failed) {
                faults_.Disarm();
                FreeSession();
                return;
            }
            // A device that went away fails the rollback too; otherwise it succeeds.
            if (!fault.FailsAfter) faults_.Disarm();
            const TRaised rolledBack = RaisedBy([&] { database.RollbackTransaction(); });
            faults_.Disarm();
            EXPECT_TRUE(fired);
            if (fault.FailsAfter) {
                EXPECT_NE(rolledBack.Code, 0) << fault.Name;
                EXPECT_TRUE(database.InTransaction()) << fault.Name;
                EXPECT_NE(RaisedBy([&] { database.CommitTransaction(false, true); }).Code, 0) << fault.Name;
                CrashAndEndSession();
                ExpectSoundOrRepairable(folder, false);
                return;
            }
            EXPECT_EQ(rolledBack.Code, 0) << fault.Name << ": " << rolledBack.Message;
            EXPECT_FALSE(database.InTransaction()) << fault.Name;
            EXPECT_TRUE(files(folder) == before) << fault.Name;
            // Past any counter the failed commit showed other processes.
            EXPECT_GT(changeCount(folder), std::max(counted, shown)) << fault.Name;
            EXPECT_EQ(fixtures::CountRows(table), 2u) << fault.Name;
            FreeSession();
            TDataTable& reopened = OpenDatabase(folder).OpenTable("Notes", {});
            EXPECT_EQ(RaisedBy([&] { reopened.VerifyFiles(); }).Code, 0) << fault.Name;
            EXPECT_EQ(fixtures::CountRows(reopened), 2u) << fault.Name;
            FreeSession();
        });
    }
}

// A commit that failed part-way, then a rollback that the machine stops at
// each of its writes, flushes and truncations in turn.
TEST_F(TableFaults, ACrashAtEveryStepOfARollbackAfterAFailedCommitLosesNoCommittedRow) {
    const TFault commitFault = {"write fails", faults::Op(faults::TFileOp::Write), false,
                                os::TOSError::NoSpace};
    for (uint32_t commitStep = 1;; ++commitStep) {
        SCOPED_TRACE(testing::Message() << "commit fails at write " << commitStep);
        bool commitFailed = false;
        uint32_t step = 0;
        ForEachFaultStep(faults_, kCrash, [&] {
            const std::string folder = NextFolder();
            TDataDirectory& database = NotesInTransaction(folder).Database();
            faults_.Arm(commitFault, commitStep);
            commitFailed = RaisedBy([&] { database.CommitTransaction(false, true); }).Code != 0;
            // Without a failed commit there is no rollback to stop: the crash never comes.
            faults_.Arm(kCrash, ++step);
            if (commitFailed) (void)RaisedBy([&] { database.RollbackTransaction(); });
            CrashAndEndSession();
            ExpectSoundOrRepairable(folder, false);
        });
        if (!commitFailed) break;
    }
}

// Outside a transaction a row is written at once; when writing it fails,
// the next write under the table's write lock completes it rather than
// laying a second row over the first. (Undoing a post that failed before it
// was whole is the cursor's business: only writes and flushes fail here.)
TEST_F(TableFaults, AWriteThatFailedIsCompletedByTheNext) {
    ForEachLeaveFault(faults::TFileOp::Write | faults::TFileOp::Flush,
                      [&](const TFault& fault, uint32_t step, const std::string& folder,
                          TDataDirectory& database, TDataTable& table) {
                          faults_.Arm(fault, step);
                          (void)RaisedBy([&] { fixtures::AppendRow(table, "Green", 7); });
                          faults_.Disarm();
                          fixtures::AppendRow(table, "White", 1);
                          database.CloseTable(table, true, {});
                          FreeSession();

                          TDataTable& reopened = OpenDatabase(folder).OpenTable("Leave", {});
                          EXPECT_EQ(RaisedBy([&] { reopened.VerifyFiles(); }).Code, 0) << fault.Name;
                          const uint32_t rows = fixtures::CountRows(reopened);
                          EXPECT_TRUE(rows == 4 || rows == 5) << fault.Name << " " << rows;
                          fixtures::TTableCursor cursor(reopened);
                          EXPECT_TRUE(cursor.PrimaryIndexHolds(static_cast<int32_t>(rows))) << fault.Name;
                          FreeSession();
                      });
}

// A row's write that fails (each write of the file layer in turn, on a
// device that stays usable) and is given up puts the files back as they
// were, but for the data header, whose counter moves on: the index pages its
// journal took from memory, as the rows written before it left them, too.
TEST_F(TableFaults, AWriteThatFailedAndIsGivenUpLeavesTheFilesAsTheyWere) {
    const auto files = [](const std::string& folder) {
        return fixtures::FileBytes(folder + "/Leave.dat").substr(TDataHeader::kSize) + "|" +
               fixtures::FileBytes(folder + "/Leave.idx");
    };
    uint32_t failures = 0;
    ForEachLeaveFault(
        faults::Op(faults::TFileOp::Write), [&](const TFault& fault, uint32_t step, const std::string& folder,
                                                TDataDirectory& database, TDataTable& table) {
            if (fault.FailsAfter) return;
            fixtures::AppendRow(table, "White", 1);
            fixtures::AppendRow(table, "Black", 2);
            const std::string before = files(folder);
            faults_.Arm(fault, step);
            const bool failed = RaisedBy([&] { fixtures::AppendRow(table, "Green", 7); }).Code != 0;
            faults_.Disarm();
            if (!failed) return;
            ++failures;
            table.DiscardBuffers(false, true, false);
            EXPECT_TRUE(files(folder) == before) << fault.Name;
            database.CloseTable(table, true, {});
            FreeSession();
            TDataTable& reopened = OpenDatabase(folder).OpenTable("Leave", {});
            EXPECT_EQ(RaisedBy([&] { reopened.VerifyFiles(); }).Code, 0) << fault.Name;
            EXPECT_EQ(fixtures::CountRows(reopened), 5u) << fault.Name;
            EXPECT_TRUE(fixtures::TTableCursor(reopened).PrimaryIndexHolds(5)) << fault.Name;
            FreeSession();
        });
    EXPECT_GT(failures, 3u);
}

// A rollback whose re-reading fails keeps its transaction and locks, so it
// can be given again; once it ended, another session writes at once.
TEST_F(TableFaults, ARollbackThatFailedCanBeGivenAgainAndLeavesNoLock) {
    ForEachLeaveFault(faults::TFileOp::Read | faults::TFileOp::Seek,
                      [&](const TFault& fault, uint32_t step, const std::string& folder,
                          TDataDirectory& database, TDataTable& table) {
                          const bool failed = RollbackOfARowFails(fault, step, database, table);
                          EXPECT_EQ(database.InTransaction(), failed) << fault.Name;
                          if (failed) database.RollbackTransaction();
                          EXPECT_FALSE(table.InTransaction()) << fault.Name;
                          EXPECT_EQ(fixtures::CountRows(table), 3u) << fault.Name;

                          EXPECT_EQ(AnotherSessionWrites(folder), 0) << fault.Name;
                          EXPECT_EQ(fixtures::CountRows(table), 4u) << fault.Name;
                          FreeSession();
                      });
}

// A rollback that failed after dropping the transaction's units leaves a
// transaction that only a rollback ends: a commit writes nothing, where it
// would have written headers that count units no longer there.
TEST_F(TableFaults, ACommitAfterAFailedRollbackWritesNothing) {
    ForEachLeaveFault(faults::TFileOp::Read | faults::TFileOp::Seek,
                      [&](const TFault& fault, uint32_t step, const std::string& folder,
                          TDataDirectory& database, TDataTable& table) {
                          const bool failed = RollbackOfARowFails(fault, step, database, table);
                          if (failed) {
                              EXPECT_NE(RaisedBy([&] { database.CommitTransaction(false, true); }).Code, 0)
                                  << fault.Name;
                              EXPECT_TRUE(database.InTransaction()) << fault.Name;
                              database.RollbackTransaction();
                          }
                          EXPECT_FALSE(database.InTransaction()) << fault.Name;
                          database.CloseTable(table, true, {});
                          FreeSession();

                          TDataTable& reopened = OpenDatabase(folder).OpenTable("Leave", {.Verify = false});
                          EXPECT_EQ(RaisedBy([&] { reopened.VerifyFiles(); }).Code, 0) << fault.Name;
                          EXPECT_EQ(fixtures::CountRows(reopened), 3u) << fault.Name;
                          EXPECT_TRUE(fixtures::TTableCursor(reopened).PrimaryIndexHolds(3)) << fault.Name;
                          FreeSession();
                      });
}

// A lock whose re-reading of the headers fails is let go again (a
// transaction that cannot start takes none): nobody
// else would wait for it until this session happens to write or close.
TEST_F(TableFaults, ALockWhoseRereadFailsIsReleased) {
    struct TCase {
        const char* Lock;
        std::function<void(TDataDirectory&, TDataTable&)> Take;
    };
    const TCase cases[] = {
        {"read lock", [](TDataDirectory&, TDataTable& table) { table.ReadLock(); }},
        {"write lock", [](TDataDirectory&, TDataTable& table) { table.WriteLock(); }},
        {"table lock", [](TDataDirectory&, TDataTable& table) { table.LockTable(); }},
        {"transaction lock",
         [](TDataDirectory& database, TDataTable&) { database.StartTransaction({"Leave"}); }},
        {"transaction of all tables",
         [](TDataDirectory& database, TDataTable&) { database.StartTransaction({}); }},
    };
    for (const TCase& lock : cases) {
        const std::string folder = NextFolder();
        TDataDirectory& database = OpenDatabase(folder);
        fixtures::CreateLeaveTable(database, "Leave", 3);
        TDataTable& table = database.OpenTable("Leave", {});
        faults_.Arm({.Name = "read fails", .Ops = faults::Op(faults::TFileOp::Read)}, 1);
        EXPECT_NE(RaisedBy([&] { lock.Take(database, table); }).Code, 0) << lock.Lock;
        EXPECT_FALSE(database.InTransaction()) << lock.Lock;
        faults_.Disarm();

        EXPECT_EQ(AnotherSessionWrites(folder), 0) << lock.Lock;
        FreeSession();
    }
}

// Another session's row is seen in full once a re-reading of the headers
// that failed part-way is given again: the data header read alone must not
// pass for the whole table.
TEST_F(TableFaults, ARereadThatFailedPartWayIsGivenAgainInFull) {
    const std::string folder = NextFolder();
    TDataDirectory& database = OpenDatabase(folder);
    fixtures::CreateLeaveTable(database, "Leave", 3);
    TDataTable& table = database.OpenTable("Leave", {});
    fixtures::TTableCursor cursor(table);
    table.ReadLock();
    EXPECT_TRUE(cursor.PrimaryIndexHolds(3));  // its pages now cached
    table.ReadUnlock();

    TDataSession* other = GetDataEngine().CreateSession();
    fixtures::AppendRow(other->OpenDataDirectory("Holvane", folder, false, false).OpenTable("Leave", {}),
                        "White", 1);
    GetDataEngine().FreeSession(other);

    faults_.Arm({.Name = "read fails", .Ops = faults::Op(faults::TFileOp::Read)}, 2);  // the index header
    EXPECT_NE(RaisedBy([&] { table.ReadLock(); }).Code, 0);
    faults_.Disarm();
    EXPECT_EQ(fixtures::CountRows(table), 4u);
    table.ReadLock();
    EXPECT_TRUE(cursor.PrimaryIndexHolds(4));
    table.ReadUnlock();
    FreeSession();
}

}  // namespace
}  // namespace zeltra
