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

void CopyFolder(const std::string& from, const std::string& to) {
    fs::remove_all(to);
    fs::copy(from, to);
}

struct TCommitCase {
    const char* Name;
    // Run before the crash can strike, then the statements it cuts.
    std::vector<std::string> Before;
    std::vector<std::string> Cut;
};

const std::vector<TCommitCase>& CommitCases() {
    static const std::vector<TCommitCase> cases = {
        {"a transaction of two tables with BLOB inserts, a replaced BLOB and deletes",
         {"START TRANSACTION WITH Absence, Leave",
          "INSERT INTO Absence VALUES ('Fray', 5, '" + Memo('f') + "')",
          "UPDATE Absence SET Notes = '" + Memo('n') + "' WHERE Name = 'Ames'",
          "DELETE FROM Absence WHERE Name = 'Bell'", "DELETE FROM Leave WHERE k = 2",
          "INSERT INTO Leave VALUES (4, '" + Memo('4') + "')"},
         {"COMMIT FLUSH"}},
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

TEST_F(CommitCrash, ACommitCutAtAnyStepIsFoundWhollyDoneOrNotAtAll) {
    for (const TCommitCase& test : CommitCases()) {
        SCOPED_TRACE(test.Name);
        Prepare(test);
        faults::TFileSystemScope scope(faults_);
        const std::string work = root_.Path() + "/work";
        bool sawBefore = false;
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
                const std::string state = CheckWholeOrNothing(work, "crash at step " + std::to_string(step));
                sawBefore = sawBefore || state == before_;
            });
        EXPECT_GT(steps, 10u);
        EXPECT_TRUE(sawBefore);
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

}  // namespace
}  // namespace zeltra
