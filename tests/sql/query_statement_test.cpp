// The statement handle as its database keeps it: registered while it lives,
// and released and freed by a database that goes first, together with the
// cursors registered there.
#include <gtest/gtest.h>

#include "engine/foundation/core/data_engine.h"
#include "engine/sql/query_statement.h"
#include "engine/storage/tables/data_directory.h"
#include "engine/storage/tables/data_session.h"
#include "support/temp_folder.h"

namespace zeltra {
namespace {

// Kept outside the counted objects, because the tests read the numbers after those objects have
// been deleted.
struct TCounts {
    int Freed = 0;      // FreeStatement / FreeCursor calls
    int Destroyed = 0;  // objects deleted
    void* Thread = nullptr;
};

// Counts the release and the deletion separately. FreeStatement still forwards to the base class,
// so the counting does not replace the real release.
class TCountedStatement : public TQueryStatement {
public:
    TCountedStatement(TDataDirectory& database, TCounts& counts)
        : TQueryStatement(database), counts_(counts) {}
    ~TCountedStatement() override { ++counts_.Destroyed; }
    void FreeStatement() override {
        ++counts_.Freed;
        TQueryStatement::FreeStatement();
    }

private:
    TCounts& counts_;
};

// Registers itself on construction and unregisters in its destructor, so the database must still
// be able to take RemoveCursor while it deletes its cursors.
class TCountedCursor : public IDatabaseCursor {
public:
    TCountedCursor(TDataDirectory& database, TCounts& counts) : database_(database), counts_(counts) {
        database_.AddCursor(this);
    }
    ~TCountedCursor() override {
        ++counts_.Destroyed;
        database_.RemoveCursor(this);
    }
    // Only counts and does not delete, so Freed and Destroyed can each reach 1 independently.
    void FreeCursor() override { ++counts_.Freed; }
    void SetCallbackThread(void* thread) override { counts_.Thread = thread; }

private:
    TDataDirectory& database_;
    TCounts& counts_;
};

class QueryStatement : public ::testing::Test {
protected:
    void SetUp() override {
        if (!GetDataEngine().Started()) GetDataEngine().Startup("zeltra.lck");
    }
    void TearDown() override { GetDataEngine().FreeSession(&session_); }

    // Members are initialized in declaration order: the directory is opened through session_ on
    // the path of folder_, so both must stay above database_.
    ostest::TempFolder folder_;
    TDataSession& session_ = *GetDataEngine().CreateSession();
    TDataDirectory& database_ = session_.OpenDataDirectory("Holvane", folder_.Path(), false, false);
};

TEST_F(QueryStatement, AStatementIsRegisteredWhileItLives) {
    TCounts counts;
    {
        TCountedStatement statement(database_, counts);
        ASSERT_EQ(database_.Statements().size(), 1u);
        EXPECT_EQ(database_.Statements().front(), &statement);
        // Only the address of this local matters; it serves as a recognizable pointer to find
        // again in the statement.
        int thread = 0;
        database_.SetCallbackThread(&thread);
        EXPECT_EQ(statement.CallbackThread(), &thread);
    }
    EXPECT_TRUE(database_.Statements().empty());
    EXPECT_EQ(counts.Destroyed, 1);
}

TEST_F(QueryStatement, ADatabaseThatGoesReleasesAndFreesWhatIsRegistered) {
    TCounts statements, cursors;
    // Neither object is deleted here: closing the database does that, and a delete in the test
    // would be a second one.
    new TCountedStatement(database_, statements);
    new TCountedCursor(database_, cursors);
    int thread = 0;
    database_.SetCallbackThread(&thread);
    EXPECT_EQ(cursors.Thread, &thread);
    // From here on database_ refers to a closed directory, so the checks use only the session and
    // the counters.
    session_.CloseDataDirectory(&database_);
    EXPECT_TRUE(session_.Databases().empty());
    EXPECT_EQ(statements.Freed, 1);
    EXPECT_EQ(statements.Destroyed, 1);
    EXPECT_EQ(cursors.Freed, 1);
    EXPECT_EQ(cursors.Destroyed, 1);
}

}  // namespace
}  // namespace zeltra
