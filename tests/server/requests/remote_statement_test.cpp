// The client's statement handle on a remote database against the server
// object on the loopback: the statement runs on the server, its result is
// read through the client's result cursor and compared with the same
// statement run locally on the same folder; parameters, rows affected and
// plans come back; the result cursor and the table counts it shares with
// later cursors; transactions started through SQL; server procedures.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "cursor/support/cursor_fixture.h"
#include "engine/foundation/core/request_codes.h"
#include "engine/sql/remote/remote_procedure.h"
#include "engine/storage/tables/data_directory.h"
#include "engine/storage/tables/data_table.h"
#include "engine/wire/remote_connection.h"
#include "platform/rtl/endian.h"
#include "server/support/procedure_host.h"
#include "server/support/served_tables.h"
#include "server/support/server_fixture.h"
#include "server/support/statement_runs.h"
#include "support/temp_folder.h"

namespace zeltra {
namespace {

using testing::IntParams;
using TRows = std::vector<std::vector<uint8_t>>;

constexpr int32_t kStatementEntries = 60;

TRows RowsOf(TDataCursor& cursor) {
    TRows rows;
    std::vector<uint8_t> record(cursor.RecordSize());
    cursor.SetToBegin();
    while (cursor.GetNextRecord(record.data()) == 0) rows.push_back(record);
    return rows;
}

struct TRun {
    TRows Rows;
    int32_t RowsAffected = 0;
    std::string Plan;
};

class RemoteStatements : public DataServer {
protected:
    void SetUp() override {
        cursortest::StartedEngine();
        for (const std::string& data : {dataFolder, workFolder, localFolder}) {
            testing::MakeServedTables(data);
            testing::MakeEntryTable(data, kStatementEntries);
        }
        // The local mirror's canned results go to a folder of their own.
        std::filesystem::create_directories(folder / "private");
        local.Session().SetPrivateDirectory(rtl::ShortString(folder / "private"));
        Start();
        server->Configuration().AddDatabase("Data", "", dataFolder);
        server->Configuration().AddDatabaseUser("Data", "bob", drRead);
        server->Configuration().AddDatabase("Work", "", workFolder);
        server->Configuration().AddDatabaseUser("Work", "bob", kAllRights);
        LoggedInSession(session, {.Port = Port(), .Requests = &requests});
        data = &session.OpenDataDirectory("Data", "", false, false);
        work = &session.OpenDataDirectory("Work", "", false, false);
    }
    void TearDown() override {
        cursors.clear();
        session.CloseDataDirectory(data);
        session.CloseDataDirectory(work);
        clientEngine.FreeSession(&session);
    }

    // Prepares and executes Sql on Database; a SELECT's rows are read.
    static TRun Run(TQueryStatement& statement, const std::string& sql, TParamBlock params = {}) {
        statement.Prepare(sql, 1, 1);
        TRun run;
        TDataCursor* result = nullptr;
        statement.Execute(result, params.View(), true, run.Plan, false, false, false);
        run.RowsAffected = statement.RowsAffected();
        if (result != nullptr) run.Rows = RowsOf(*result);
        // The time a run took is its own.
        run.Plan = testing::WithoutRunTime(run.Plan);
        return run;
    }
    // The same statement on the local copy of Work's folder.
    TRun RunLocally(const std::string& sql, TParamBlock params = {}, bool live = false) {
        TQueryStatement statement(local.Database());
        statement.RequestLive = live;
        return Run(statement, sql, std::move(params));
    }

    TDataCursor& Open(TDataDirectory& database, const char* table) {
        cursors.push_back(std::make_unique<TDataCursor>(database));
        TDataCursor& cursor = *cursors.back();
        cursor.SetTableName(table);
        cursor.OpenCursor();
        return cursor;
    }
    std::size_t Sent(uint16_t code) const { return std::count(requests.begin(), requests.end(), code); }

    const std::string dataFolder = folder / "data";
    const std::string workFolder = folder / "work";
    const std::string localFolder = folder / "local";
    TDataSession& session = *clientEngine.CreateSession<TDataSession>();
    TDataDirectory* data = nullptr;
    TDataDirectory* work = nullptr;
    std::vector<uint16_t> requests;
    std::vector<std::unique_ptr<TDataCursor>> cursors;
    cursortest::TDatabase local{localFolder};
};

TEST_F(RemoteStatements, StatementsGiveTheRowsCountsAndPlansOfTheLocalRun) {
    const struct {
        const char* Sql;
        std::initializer_list<int32_t> Params;
    } cases[] = {
        {"SELECT * FROM Entry WHERE Days > ? ORDER BY Days", {30}},
        {"SELECT * FROM Entry WHERE Days BETWEEN ? AND ?", {5, 12}},
        {"select sum(Days) as Total, count(*) as Reccount from Entry where Days < ?", {20}},
    };
    TQueryStatement statement(*work);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Sql);
        const TRun remote = Run(statement, c.Sql, IntParams(c.Params));
        const TRun mirror = RunLocally(c.Sql, IntParams(c.Params));
        EXPECT_EQ(statement.ParamCount(), static_cast<int32_t>(c.Params.size()));
        EXPECT_EQ(remote.Rows, mirror.Rows);
        EXPECT_EQ(remote.RowsAffected, mirror.RowsAffected);
        EXPECT_FALSE(remote.Plan.empty());
        EXPECT_EQ(remote.Plan, mirror.Plan);
    }
}

TEST_F(RemoteStatements, AResultCursorKeepsWorkingAcrossExecutesUntilThePrepareAfter) {
    TQueryStatement statement(*work);
    statement.RequestLive = true;
    statement.Prepare("SELECT * FROM Entry WHERE Days = ?", 1, 1);
    EXPECT_TRUE(statement.LiveResult());
    TDataCursor* first = statement.GetResultCursor();
    ASSERT_NE(first, nullptr);
    for (const int32_t days : {4, 24, 99}) {
        TParamBlock params = IntParams({days});
        TDataCursor* result = nullptr;
        std::string plan;
        statement.Execute(result, params.View(), false, plan, false, false, false);
        EXPECT_EQ(result, first);
        EXPECT_EQ(RowsOf(*result),
                  RunLocally("SELECT * FROM Entry WHERE Days = ?", IntParams({days}), true).Rows);
    }
    // The server's result goes with the next prepare, and so does the client's.
    statement.Prepare("DELETE FROM Entry WHERE Days = 1", 1, 1);
    EXPECT_EQ(statement.GetResultCursor(), nullptr);
    EXPECT_EQ(Sent(REQUEST_FREESTMT), 0u);
}

TEST_F(RemoteStatements, CursorsOpenedBesideAStatementsResultGetTheTablePropertiesAsTheServerSendsThem) {
    TQueryStatement statement(*work);
    statement.RequestLive = true;
    statement.Prepare("SELECT * FROM Leave WHERE Days > 3", 1, 1);
    TDataTable* table = statement.GetResultCursor()->Table();
    EXPECT_EQ(table->AccessCount(), 1);
    {
        // The server holds the table for the statement: this open has no properties.
        TDataCursor& beside = Open(*work, "Leave");
        EXPECT_EQ(beside.Table(), table);
        EXPECT_EQ(RowsOf(beside).size(), 3u);
        cursors.clear();
    }
    // A canned result on Leave counts as no user on either side.
    statement.Prepare("SELECT DISTINCT Days FROM Leave", 1, 1);
    TDataCursor& first = Open(*work, "Leave");
    EXPECT_EQ(first.Table()->AccessCount(), 1);
    EXPECT_EQ(first.FieldCount(), 2);
    EXPECT_EQ(RowsOf(first).size(), 3u);
    // Freed with its result: the table's next first user gets the properties again.
    cursors.clear();
    statement.FreeStatement();
    EXPECT_EQ(Sent(REQUEST_FREESTMT), 1u);
    TDataCursor& again = Open(*work, "Leave");
    EXPECT_EQ(again.FieldCount(), 2);
    EXPECT_EQ(RowsOf(again).size(), 3u);
}

TEST_F(RemoteStatements, AResultOnANamedDatabaseHasTheUsersRightsACannedOneAll) {
    TQueryStatement statement(*data);
    statement.RequestLive = true;
    statement.Prepare("SELECT * FROM Entry WHERE Days > 3", 1, 1);
    ASSERT_TRUE(statement.LiveResult());
    EXPECT_TRUE(statement.GetResultCursor()->ReadOnly);
    statement.Prepare("SELECT DISTINCT Days FROM Entry", 1, 1);
    ASSERT_FALSE(statement.LiveResult());
    EXPECT_FALSE(statement.GetResultCursor()->ReadOnly);
    TQueryStatement writable(*work);
    writable.RequestLive = true;
    writable.Prepare("SELECT * FROM Entry WHERE Days > 3", 1, 1);
    EXPECT_FALSE(writable.GetResultCursor()->ReadOnly);
}

TEST_F(RemoteStatements, TransactionsStartedAndEndedThroughSqlKeepTheClientsState) {
    TQueryStatement statement(*work);
    Run(statement, "START TRANSACTION");
    EXPECT_TRUE(work->InTransaction());
    Run(statement, "DELETE FROM Entry");
    Run(statement, "ROLLBACK");
    EXPECT_FALSE(work->InTransaction());
    EXPECT_EQ(Run(statement, "SELECT * FROM Entry").Rows.size(), static_cast<std::size_t>(kStatementEntries));
    Run(statement, "START TRANSACTION");
    Run(statement, "COMMIT");
    EXPECT_FALSE(work->InTransaction());
}

TEST_F(RemoteStatements, ErrorsCountFromTheClientsOffsetsAndAbortedProgressStopsTheStatement) {
    TQueryStatement statement(*work);
    try {
        statement.Prepare("SELECT *\nFRM Entry", 5, 7);
        FAIL() << "prepared";
    } catch (const EZELTRAEngineError& error) {
        EXPECT_EQ(error.ErrorCode, ZELTRA_SQLPARSE);
        EXPECT_EQ(error.Line, 6);
    }
    EXPECT_FALSE(statement.Prepared());
    int reports = 0;
    statement.SetQueryProgressCallback({.Code = [&](void*, int32_t, bool& abort) {
        ++reports;
        abort = true;
    }});
    statement.Prepare("UPDATE Entry SET Days = 0", 1, 1);
    TDataCursor* result = nullptr;
    std::string plan;
    EXPECT_FALSE(statement.Execute(result, {}, false, plan, true, false, false));
    EXPECT_EQ(reports, 1);
    // Without asking, no callback comes, and the statement runs to its end.
    EXPECT_TRUE(statement.Execute(result, {}, false, plan, false, false, false));
    EXPECT_EQ(reports, 1);
}

// The server program with the test's server procedures: the engine
// component's OnServerProcedure handler runs the client's call.
TEST(RemoteProcedures, AServerProcedureTakesInAndGivesOutParametersAndItsProgressIsAnswered) {
    cursortest::StartedEngine();
    ostest::TempFolder folder;
    const testing::TStartedProgram host = testing::StartProcedureHost(folder.Path());
    TDataEngine clientEngine;
    TDataSession& session =
        LoggedInSession(*clientEngine.CreateSession<TDataSession>(), {.Port = host.MainPort});
    std::vector<std::string> statuses;
    session.SetProcedureProgressCallback(
        {.Code = [&](void*, const rtl::ShortString& status, int16_t percent, bool& abort) {
            statuses.push_back(status.str() + " " + std::to_string(percent));
            abort = statuses.size() > 1;
        }});
    TParamBlock in = IntParams({21, -4});
    // The second call's progress is answered with Abort, which the handler sees.
    for (const auto& [first, second] : {std::pair{42, -8}, std::pair{-1, -1}}) {
        TParamBlock out = CallServerProcedure(session, "Double", in.View());
        ASSERT_EQ(out.Definitions.size(), 2u);
        EXPECT_EQ(out.Definitions[0].Name().str(), "p1");
        EXPECT_EQ(rtl::LoadLE<int32_t>(out.Buffer.data() + out.Definitions[0].Offset() + 1), first);
        EXPECT_EQ(rtl::LoadLE<int32_t>(out.Buffer.data() + out.Definitions[1].Offset() + 1), second);
    }
    EXPECT_EQ(statuses, (std::vector<std::string>{"half 50", "half 50"}));
    // A procedure bob may not run is refused as one that is not there.
    for (const char* name : {"Hidden", "Unknown"}) {
        try {
            CallServerProcedure(session, name, in.View());
            ADD_FAILURE() << name;
        } catch (const EZELTRAEngineError& error) {
            EXPECT_EQ(error.ErrorCode, 11300);
            EXPECT_EQ(error.ProcedureName, name);
        }
    }
    clientEngine.FreeSession(&session);
}

// The component the call is run through lives only for the call: the
// server session's own password question must still go to its client.
TEST(RemoteProcedures, APasswordQuestionAfterAProcedureCallStillGoesToTheClient) {
    cursortest::StartedEngine();
    ostest::TempFolder folder;
    testing::MakeServedTables(folder.Path() + "/data");
    const testing::TStartedProgram host = testing::StartProcedureHost(folder.Path());
    TDataEngine clientEngine;
    std::vector<uint16_t> requests;
    TDataSession& session = LoggedInSession(*clientEngine.CreateSession<TDataSession>(),
                                            {.Port = host.MainPort, .Requests = &requests});
    TParamBlock in = IntParams({21});
    CallServerProcedure(session, "Double", in.View());
    TDataDirectory& data = session.OpenDataDirectory("Data", "", false, false);
    {
        TDataCursor cursor(data);
        cursor.SetTableName("Secret");
        requests.clear();
        try {
            cursor.OpenCursor();
            ADD_FAILURE() << "opened without its password";
        } catch (const EZELTRAEngineError& error) {
            EXPECT_EQ(error.ErrorCode, ZELTRA_NOTSUFFTABLERIGHTS) << error.what();
        }
        EXPECT_EQ(std::count(requests.begin(), requests.end(), REQUEST_CALLBACKRESPONSE), 1);
    }
    session.CloseDataDirectory(&data);
    clientEngine.FreeSession(&session);
}

}  // namespace
}  // namespace zeltra
