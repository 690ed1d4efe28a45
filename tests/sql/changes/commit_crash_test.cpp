// Commits cut by the machine going down at each of their steps, and commits
// whose flushes fail: after the next open by a fresh session every table the
// commit touched holds exactly its rows of before or its rows of after,
// memos included, opens without repair and passes verification (every key
// leads to its record, every record is found by its keys, the counts are
// the rows).
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cursor/support/crash_steps.h"
#include "engine/cursor/data_cursor.h"
#include "engine/foundation/core/data_engine.h"
#include "engine/sql/query_statement.h"
#include "engine/storage/tables/commit_journal.h"
#include "engine/storage/tables/data_directory.h"
#include "engine/storage/tables/data_session.h"
#include "faults/fault_file_system.h"
#include "sql/support/select_fixture.h"
#include "support/temp_folder.h"

namespace zeltra {
namespace {

namespace fs = std::filesystem;

// Longer than a BLOB block, so that a memo is a chain of blocks.
std::string Memo(char letter) {
    return std::string(700, letter);
}

// The fixture's reading of a result's rows as text.
struct TRowReader : testing::SelectFixture {
    using SelectFixture::ReadRows;
};

// A session of its own on the database of a folder, as a process that opens it next.
class TFreshSession {
public:
    explicit TFreshSession(const std::string& folder)
        : session_(*GetDataEngine().CreateSession()),
          database_(session_.OpenDataDirectory("Holvane", folder, false, false)) {}
    ~TFreshSession() {
        statements_.clear();
        try {
            GetDataEngine().FreeSession(&session_);
        } catch (const std::exception&) {
            // After the machine went down nothing can be written or closed cleanly.
        }
    }
    TFreshSession(const TFreshSession&) = delete;
    TFreshSession& operator=(const TFreshSession&) = delete;

    TQueryStatement& Run(const std::string& sql) {
        TQueryStatement& statement = *statements_.emplace_back(std::make_unique<TQueryStatement>(database_));
        statement.Prepare(sql, 1, 1);
        TDataCursor* result = nullptr;
        std::string plan;
        statement.Execute(result, {}, false, plan, false, false, false);
        return statement;
    }
    // Runs each statement; false when one raised (the rest are not run).
    bool RunAll(const std::vector<std::string>& sqls) {
        try {
            for (const std::string& sql : sqls) Run(sql);
        } catch (const std::exception&) {
            return false;
        }
        return true;
    }
    std::string Rows(const std::string& sql) {
        std::string text;
        for (const std::string& row : TRowReader::ReadRows(*Run(sql).GetResultCursor())) text += row + "\n";
        statements_.clear();
        return text;
    }
    // Verification of the table, which must open without repair first.
    bool Sound(const std::string& table) {
        std::unique_ptr<TDataCursor> cursor = std::make_unique<TDataCursor>(database_);
        cursor->SetTableName(table);
        cursor->Exclusive = true;
        return cursor->RepairTable(true, false, false, false, false, false);
    }

private:
    TDataSession& session_;
    TDataDirectory& database_;
    std::vector<std::unique_ptr<TQueryStatement>> statements_;
};

const std::vector<std::string> kTables = {"Absence", "Leave"};

// Absence: four rows keyed by Name, an index on Days, memos of several blocks
// and a short one; Leave: three rows keyed by k with memos.
void MakeTables(const std::string& folder) {
    TFreshSession session(folder);
    ASSERT_TRUE(session.RunAll({
        "CREATE TABLE Absence (Name VARCHAR(20), Days INTEGER, Notes MEMO, PRIMARY KEY (Name))",
        "CREATE INDEX ByDays ON Absence (Days)",
        "INSERT INTO Absence VALUES ('Ames', 2, '" + Memo('a') + "')",
        "INSERT INTO Absence VALUES ('Bell', 7, '" + Memo('b') + "')",
        "INSERT INTO Absence VALUES ('Cole', 3, 'short')",
        "INSERT INTO Absence VALUES ('Eads', 4, '" + Memo('e') + "')",
        "CREATE TABLE Leave (k INTEGER, Notes MEMO, UNIQUE PRIMARY KEY (k))",
        "INSERT INTO Leave VALUES (1, '" + Memo('1') + "')",
        "INSERT INTO Leave VALUES (2, '" + Memo('2') + "')",
        "INSERT INTO Leave VALUES (3, 'three')",
    }));
}

// The rows of every table, memos as their length and first letter.
std::string State(TFreshSession& session) {
    return session.Rows(
               "SELECT Name, Days, LENGTH(Notes), SUBSTRING(Notes FROM 1 FOR 1) FROM Absence "
               "ORDER BY Name") +
           "#\n" +
           session.Rows("SELECT k, LENGTH(Notes), SUBSTRING(Notes FROM 1 FOR 1) FROM Leave ORDER BY k");
}

// The step of the last flush of a data file among those made, 0 when none.
uint32_t LastDataFileFlush(const std::vector<faults::TFaultFileSystem::TFlushMade>& flushes) {
    uint32_t step = 0;
    for (const auto& flush : flushes)
        if (fs::path(flush.Path).extension() == ".dat") step = flush.Step;
    return step;
}

void CopyFolder(const std::string& from, const std::string& to) {
    fs::remove_all(to);
    fs::copy(from, to);
}

struct TCommitCase {
    const char* Name;
    // Run before the crash can strike, then the statements it cuts.
    std::vector<std::string> Before;
    std::vector<std::string> Cut;
    // A commit of one table is done once its data file, written last, is
    // flushed; one of several only once its super journal is gone.
    bool OneTable = true;
};

const std::vector<TCommitCase>& CommitCases() {
    static const std::vector<TCommitCase> cases = {
        {"a transaction of two tables with BLOB inserts, a replaced BLOB and deletes",
         {"START TRANSACTION WITH Absence, Leave",
          "INSERT INTO Absence VALUES ('Fray', 5, '" + Memo('f') + "')",
          "UPDATE Absence SET Notes = '" + Memo('n') + "' WHERE Name = 'Ames'",
          "DELETE FROM Absence WHERE Name = 'Bell'", "DELETE FROM Leave WHERE k = 2",
          "INSERT INTO Leave VALUES (4, '" + Memo('4') + "')"},
         {"COMMIT FLUSH"},
         false},
        {"an UPDATE of every memo and a key column",
         {},
         {"UPDATE Absence SET Notes = 'a new note', Days = Days + 1 COMMIT FLUSH"}},
        {"a DELETE statement", {}, {"DELETE FROM Absence WHERE Days < 5 COMMIT FLUSH"}},
    };
    return cases;
}

class CommitCrash : public ::testing::Test {
protected:
    CommitCrash() {
        if (!GetDataEngine().Started()) GetDataEngine().Startup("zeltra.lck");
    }

    // Made once: the tables, then what they hold before and after the case's statements.
    void Prepare(const TCommitCase& test) {
        made_ = root_.Path() + "/made";
        fs::remove_all(made_);
        fs::create_directory(made_);
        MakeTables(made_);
        {
            TFreshSession session(made_);
            before_ = State(session);
        }
        const std::string done = root_.Path() + "/done";
        CopyFolder(made_, done);
        TFreshSession session(done);
        ASSERT_TRUE(session.RunAll(test.Before));
        ASSERT_TRUE(session.RunAll(test.Cut));
        after_ = State(session);
        ASSERT_NE(before_, after_);
    }

    // A fresh session finds the before or the after state, every table
    // sound. The state found.
    std::string CheckWholeOrNothing(const std::string& folder, const std::string& what) {
        TFreshSession session(folder);
        std::string state;
        EXPECT_NO_THROW(state = State(session)) << what;
        EXPECT_TRUE(state == before_ || state == after_) << what << ":\n" << state;
        for (const std::string& table : kTables) EXPECT_TRUE(session.Sound(table)) << what << ": " << table;
        for (const auto& entry : fs::directory_iterator(folder))
            EXPECT_NE(entry.path().extension(), ".sjn") << what << ": " << entry.path();
        for (const std::string& table : kTables)
            EXPECT_FALSE(TCommitJournal(folder + "/", table, false, true).HoldsCommit())
                << what << ": " << table;
        return state;
    }

    // An empty folder for a table Plain of integers keyed by k and no BLOB file.
    std::string PlainFolder() {
        const std::string folder = root_.Path() + "/plain";
        fs::create_directory(folder);
        return folder;
    }
    // Plain made with row 1, then row 2 added in a transaction committed
    // with a flush, the fault layer counting from there on.
    void CommitDurably(TFreshSession& session) {
        ASSERT_TRUE(
            session.RunAll({"CREATE TABLE Plain (k INTEGER, PRIMARY KEY (k))", "INSERT INTO Plain VALUES (1)",
                            "START TRANSACTION WITH Plain", "INSERT INTO Plain VALUES (2)"}));
        faults_.Arm({"never", faults::Op(faults::TFileOp::Flush)}, UINT32_MAX);
        ASSERT_TRUE(session.RunAll({"COMMIT FLUSH"}));
    }

    ostest::TempFolder root_;
    std::string made_;
    std::string before_;
    std::string after_;
    faults::TFaultFileSystem faults_;
};

// The machine goes down before a call that changes the disk: a stop at a
// read or a seek in between leaves the disk as the stop at the next such call.
const faults::TFault kDiskChangeCut{"machine down",
                                    faults::TFileOp::Create | faults::TFileOp::Delete |
                                        faults::TFileOp::Rename | faults::TFileOp::Write |
                                        faults::TFileOp::Truncate | faults::TFileOp::Flush,
                                    false, os::TOSError::IOFailure, true};

// A commit of one table is found done from its data file's flush on: the
// journal's clear after it is not flushed, so the crashes after it meet a
// journal that still holds the commit, done.
TEST_F(CommitCrash, ACommitCutAtAnyStepIsFoundWhollyDoneOrNotAtAll) {
    for (const TCommitCase& test : CommitCases()) {
        SCOPED_TRACE(test.Name);
        Prepare(test);
        faults::TFileSystemScope scope(faults_);
        const std::string work = root_.Path() + "/work";
        bool sawBefore = false;
        std::vector<std::string> states{""};
        uint32_t dataFlushed = 0;
        const uint32_t steps = cursortest::ForEachCrashStep(
            faults_,
            [&](uint32_t step) {
                CopyFolder(made_, work);
                TFreshSession session(work);
                ASSERT_TRUE(session.RunAll(test.Before));
                faults_.Arm(kDiskChangeCut, step);
                session.RunAll(test.Cut);
            },
            [&](uint32_t step) {
                dataFlushed = LastDataFileFlush(faults_.FlushesMade());
                const std::string state = CheckWholeOrNothing(work, "crash at step " + std::to_string(step));
                states.push_back(state);
                sawBefore = sawBefore || state == before_;
            });
        EXPECT_GT(steps, 10u);
        EXPECT_TRUE(sawBefore);
        // The last run completed: its flushes are the whole commit's.
        ASSERT_GT(dataFlushed, 0u);
        if (!test.OneTable) continue;
        for (uint32_t step = dataFlushed + 1; step <= steps; ++step)
            EXPECT_EQ(states[step], after_) << "crash at step " << step << ", after the data file's flush";
    }
}

// The super journals of a folder.
std::vector<std::string> SuperJournals(const std::string& folder) {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().extension() == TCommitJournal::kSuperExtension)
            found.push_back(entry.path().filename());
    return found;
}

// The machine goes down at each step of a commit of two tables; then, before
// any other open, a verification holds each table alone in turn, in either
// order, and closes it. The commit is found whole or not at all, and no
// super journal outlives the two verifications.
TEST_F(CommitCrash, ACutCommitOfTwoTablesVerifiedOneTableAtATimeLeavesNoSuperJournal) {
    const TCommitCase& test = CommitCases().front();
    ASSERT_FALSE(test.OneTable);
    Prepare(test);
    faults::TFileSystemScope scope(faults_);
    const std::string work = root_.Path() + "/work";
    for (const bool leaveFirst : {false, true}) {
        SCOPED_TRACE(leaveFirst ? "Leave verified first" : "Absence verified first");
        uint32_t superJournalsCut = 0;
        cursortest::ForEachCrashStep(
            faults_,
            [&](uint32_t step) {
                CopyFolder(made_, work);
                TFreshSession session(work);
                ASSERT_TRUE(session.RunAll(test.Before));
                faults_.Arm(kDiskChangeCut, step);
                session.RunAll(test.Cut);
            },
            [&](uint32_t step) {
                superJournalsCut += SuperJournals(work).empty() ? 0 : 1;
                {
                    TFreshSession session(work);
                    for (const std::string& table :
                         leaveFirst ? std::vector<std::string>{"Leave", "Absence"} : kTables)
                        EXPECT_TRUE(session.Sound(table)) << table;
                }
                EXPECT_EQ(SuperJournals(work), std::vector<std::string>{});
                CheckWholeOrNothing(work, "crash at step " + std::to_string(step));
            });
        EXPECT_GT(superJournalsCut, 3u);
    }
}

// A commit of two tables whose flushes fail in turn. A commit
// reported failed changed nothing in either table once rolled back, and
// given again it applies once; one reported done is done in both.
TEST_F(CommitCrash, ACommitOfTwoTablesThatFailsChangesNothingAndAppliesOnceWhenRetried) {
    const TCommitCase& test = CommitCases().front();
    Prepare(test);
    faults::TFileSystemScope scope(faults_);
    const std::string work = root_.Path() + "/work";
    const faults::TFault kFlushFails{"flush fails", faults::Op(faults::TFileOp::Flush)};
    for (const bool retry : {false, true}) {
        SCOPED_TRACE(retry ? "commit again" : "roll back");
        uint32_t step = 0;
        const uint32_t met = faults::ForEachFaultStep(faults_, kFlushFails, [&] {
            faults_.Disarm();
            CopyFolder(made_, work);
            bool committed = false;
            {
                TFreshSession session(work);
                ASSERT_TRUE(session.RunAll(test.Before));
                faults_.Arm(kFlushFails, ++step);
                committed = session.RunAll(test.Cut);
                faults_.Disarm();
                if (!committed) {
                    EXPECT_TRUE(session.RunAll({retry ? "COMMIT FLUSH" : "ROLLBACK"})) << "step " << step;
                    committed = retry;
                }
                EXPECT_EQ(State(session), committed ? after_ : before_) << "step " << step;
            }
            CheckWholeOrNothing(work, "flush " + std::to_string(step) + " failed");
            TFreshSession session(work);
            EXPECT_EQ(State(session), committed ? after_ : before_) << "step " << step;
        });
        EXPECT_GT(met, 3u);
    }
}

// The machine goes down as a commit of one table flushes its data file, the
// disk having written the new header but none of the records: the commit is
// put back whole.
TEST_F(CommitCrash, ADataFileThatHoldsTheNewHeaderButOldRecordsIsPutBack) {
    for (const TCommitCase& test : CommitCases()) {
        if (!test.OneTable) continue;
        SCOPED_TRACE(test.Name);
        Prepare(test);
        faults::TFileSystemScope scope(faults_);
        const std::string work = root_.Path() + "/work";
        const auto commit = [&](uint32_t step) {
            CopyFolder(made_, work);
            TFreshSession session(work);
            ASSERT_TRUE(session.RunAll(test.Before));
            faults_.Arm(kDiskChangeCut, step);
            session.RunAll(test.Cut);
        };
        commit(UINT32_MAX);
        const uint32_t dataFlush = LastDataFileFlush(faults_.FlushesMade());
        faults_.Disarm();
        faults_.Crash();
        ASSERT_GT(dataFlush, 0u);
        commit(dataFlush);
        ASSERT_TRUE(faults_.Fired());
        faults_.Disarm();
        faults_.CrashKeeping([](const std::string& path, int64_t offset) {
            return fs::path(path).extension() == ".dat" && offset == 0;
        });
        EXPECT_EQ(CheckWholeOrNothing(work, "the header kept"), before_);
    }
}

// A durable commit of a table with a data and an index file flushes the
// journal, the index file and the data file, and nothing more.
TEST_F(CommitCrash, ADurableCommitOfATableWithoutBlobsFlushesThreeTimes) {
    const std::string folder = PlainFolder();
    faults::TFileSystemScope scope(faults_);
    TFreshSession session(folder);
    ASSERT_NO_FATAL_FAILURE(CommitDurably(session));
    std::vector<std::string> flushed;
    for (const auto& flush : faults_.FlushesMade()) flushed.push_back(fs::path(flush.Path).extension());
    faults_.Disarm();
    EXPECT_EQ(flushed, (std::vector<std::string>{".rjn", ".idx", ".dat"}));
}

// A durable commit's clear is not flushed. Another session then commits
// without a flush, and the machine goes down with that commit's writes to
// the table's files on the disk and none of its journal's: the durable
// commit is not put back over them, and nothing is lost.
TEST_F(CommitCrash, ACommitNotFlushedAfterADurableOneNeverPutsTheDurableOneBack) {
    const std::string folder = PlainFolder();
    faults::TFileSystemScope scope(faults_);
    {
        TFreshSession durable(folder);
        ASSERT_NO_FATAL_FAILURE(CommitDurably(durable));
        TFreshSession other(folder);
        ASSERT_TRUE(other.RunAll({"INSERT INTO Plain VALUES (3)"}));
        faults_.Disarm();
        faults_.CrashKeeping(
            [](const std::string& path, int64_t) { return fs::path(path).extension() != ".rjn"; });
    }
    TFreshSession session(folder);
    EXPECT_EQ(session.Rows("SELECT k FROM Plain ORDER BY k"), "1\n2\n3\n");
    EXPECT_TRUE(session.Sound("Plain"));
}

}  // namespace
}  // namespace zeltra
