// SQL statements and server procedures sent by hand to the server object on
// the loopback: what each reply holds at the client versions where it
// changed, the rights of result cursors, parameter blocks from outside, the
// callbacks asked for, and what the log may show.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "cursor/support/cursor_fixture.h"
#include "engine/sql/query_statement.h"
#include "engine/storage/tables/data_directory.h"
#include "engine/storage/tables/data_session.h"
#include "engine/wire/error_fields.h"
#include "platform/rtl/endian.h"
#include "server/support/callback_exchange.h"
#include "server/support/served_data.h"

namespace zeltra {
namespace {

using testing::TRemote;
using testing::TReply;

// Reply bytes before the result cursor: kind, live, source cursor, "*", parameter count.
struct TPrepared {
    // Zero means the prepare succeeded. With another code Prepare returns early, so Kind and Live
    // stay 0 and false and say nothing about the statement.
    uint16_t Code = 0;
    uint8_t Kind = 0;
    bool Live = false;
    // Stands where Prepare stopped reading. After a success that is the start of the result
    // cursor's fields; after an error it is the first of the error fields, which ReadErrorFields
    // can take from here.
    TMessageReader Rest;
};

// Sends raw requests so that a test controls each byte a client of a given version would write.
// The helpers build on each other: Connect opens a database, CreateStatement makes a statement in
// it, Prepare and Execute drive that statement, and Run does the last three in one call.
// LocalCount then looks at the folder without going through the server.
class ServedStatements : public ServedData {
protected:
    void SetUp() override {
        // Has to come first, since the lines below change the configuration of the server it
        // brings up.
        ServeData();
        std::filesystem::create_directories(targetFolder);
        TConfiguration& configuration = server->Configuration();
        configuration.AddDatabase("Target", "", targetFolder);
        // Reading alone on Target lets a test tell a refused write there from a database that does
        // not exist.
        configuration.AddDatabaseUser("Target", "bob", drRead);
        // Two connections are needed because one test keeps two clients of carol open at the same
        // time.
        configuration.AddUser("carol", TConfigUser{.Password = "pc", .MaxConnections = 2});
        configuration.AddDatabaseUser("Data", "carol", drRead);
        configuration.AddDatabaseUser("Target", "carol", kAllRights);
        configuration.AddProcedure("Double", "");
        // Hidden gets no such entry for bob, which makes it the procedure that exists but that he
        // may not run.
        configuration.AddProcedureUser("Double", "bob", prExecute);
        configuration.AddProcedure("Hidden", "");
    }

    // A logged-in raw client of the user with a database open.
    struct TClient {
        std::unique_ptr<TRemote> Remote;
        uint32_t Database = 0;
        // Decides which optional fields the helpers write and expect, so it must be the version
        // the client connected with.
        int64_t Version = 43000;
    };
    // A failed step is recorded but does not end the test. If the open is refused, Database stays
    // 0 and the client still comes back, so look at the first failure reported and not at those
    // that follow from it.
    TClient Connect(const std::string& user, const std::string& password, const std::string& database,
                    int64_t version = 43000) {
        TClient client{std::make_unique<TRemote>(clientEngine, Port()), 0, version};
        EXPECT_EQ(client.Remote->Connect(version).Code, 0);
        // Frames as a client of that version does.
        client.Remote->Client().SetServerVersion(version);
        EXPECT_EQ(client.Remote->Login(user, password), 0);
        TReply opened = client.Remote->Exchange(REQUEST_OPENDATADIR, [&](TMessageWriter& w) {
            w.WriteText(database);
            // Clients from 4.15 send one more flag after the name. An older version must leave it
            // out, as its request ends with the name.
            if (version >= 41500) w.WriteBool(false);
        });
        EXPECT_EQ(opened.Code, 0) << database;
        if (opened.Code == 0) client.Database = opened.Params.ReadValue<uint32_t>();
        return client;
    }

    // Returns 0 after a failed request, so the caller goes on with a handle that no reply gave it.
    static uint32_t CreateStatement(TClient& client) {
        TReply made = client.Remote->Exchange(
            REQUEST_CREATESTMT, [&](TMessageWriter& w) { w.WriteValue<uint32_t>(client.Database); });
        EXPECT_EQ(made.Code, 0);
        return made.Code == 0 ? made.Params.ReadValue<uint32_t>() : 0;
    }

    // Sends the request in the layout of the client's version and reads the reply up to the result
    // cursor. The offsets say where the text starts in the caller's source, so error positions can
    // be counted from there; they are dropped without notice for clients before 4.09.
    static TPrepared Prepare(TClient& client, uint32_t statement, const std::string& sql, bool live = true,
                             int32_t lineOffset = 1, int32_t columnOffset = 1) {
        TReply reply = client.Remote->Exchange(REQUEST_PREPARESTMT, [&](TMessageWriter& w) {
            w.WriteValue<uint32_t>(statement);
            // The length travels twice, here and within the parameter that follows, and the two
            // must agree. A test below sends a pair that does not.
            w.WriteValue<int32_t>(static_cast<int32_t>(sql.size()));
            w.WriteParam({reinterpret_cast<const uint8_t*>(sql.data()), sql.size()});
            w.WriteBool(live);
            w.WriteValue<int32_t>(-1);
            if (client.Version >= 40900) {
                w.WriteValue<int32_t>(lineOffset);
                w.WriteValue<int32_t>(columnOffset);
            }
        });
        // Rest is filled before the code is checked, so that a refused prepare hands its error
        // fields on unread.
        TPrepared prepared{reply.Code, 0, false, reply.Params};
        if (reply.Code != 0) return prepared;
        prepared.Kind = prepared.Rest.ReadValue<uint8_t>();
        prepared.Live = prepared.Rest.ReadBool();
        // These two flags are read only to move past them. Skipping one would shift each later
        // field by a byte.
        prepared.Rest.ReadBool();
        prepared.Rest.ReadBool();
        // The comparison is strict: at exactly 4.03 there is no count to read, and above it there
        // is.
        if (client.Version > 40300) prepared.Rest.ReadValue<int32_t>();
        return prepared;
    }

    // Executes without parameters and callbacks; the rows affected, or -code for an error.
    static int32_t Execute(TClient& client, uint32_t statement,
                           const std::function<void(TMessageWriter&)>& params = nullptr) {
        // A params function must write the parameter count itself as well as the blocks, because
        // the zero count is written only in its absence. The four flags at the end are all off, so
        // no callbacks are asked for.
        TReply reply = client.Remote->Exchange(REQUEST_EXECUTESTMT, [&](TMessageWriter& w) {
            w.WriteValue<uint32_t>(statement);
            if (params)
                params(w);
            else
                w.WriteValue<int16_t>(0);
            for (int flag = 0; flag < 4; ++flag) w.WriteBool(false);
        });
        // Negating the code keeps errors apart from row counts in a single number: 0 or more is a
        // success, less than 0 a refusal.
        if (reply.Code != 0) return -reply.Code;
        // A double stands before the row count and must be read to reach it.
        reply.Params.ReadValue<double>();
        return reply.Params.ReadValue<int32_t>();
    }

    // Prepares without a live result and executes on a statement of its own. A refusal at either
    // step comes back as the negative code, so a caller who needs to know which step failed must
    // call Prepare and Execute separately.
    int32_t Run(TClient& client, const std::string& sql) {
        const uint32_t statement = CreateStatement(client);
        const TPrepared prepared = Prepare(client, statement, sql, false);
        if (prepared.Code != 0) return -prepared.Code;
        return Execute(client, statement);
    }

    // The rows of Leave as a local session of the server's folder sees them.
    int32_t LocalCount(const std::string& table = "Leave") {
        // Opens the tables directly, so the count shows what the server really stored and not what
        // a reply claimed.
        cursortest::TDatabase database(dataFolder);
        std::unique_ptr<TDataCursor> cursor = database.NewCursor(table, false);
        cursor->OpenCursor();
        return cursor->GetRecordCount();
    }

    // Built from the base class's folder, which is already constructed when this member is
    // initialised.
    const std::string targetFolder = folder / "target";
};

// The expected counts come from running the same SQL on a local copy of the tables, so no number
// has to be kept in step with the data by hand.
TEST_F(ServedStatements, StatementsAffectTheRowsTheyAffectLocally) {
    const std::string localFolder = folder / "local";
    testing::MakeServedTables(localFolder);
    // The order matters, as each statement works on what the earlier ones left. Eve comes in with
    // 4 days, is passed over by the update because 4 is not above 4, and is then found by the
    // select.
    const std::vector<std::string> statements{
        "INSERT INTO Leave (Name, Days) VALUES ('Eve', 4)",
        "UPDATE Leave SET Days = Days + 1 WHERE Days > 4",
        "DELETE FROM Leave WHERE Name = 'Ann'",
        "SELECT Name FROM Leave WHERE Days > 3",
    };
    TClient client = Connect("bob", "pw", "Data");
    cursortest::TDatabase local(localFolder);
    for (const std::string& sql : statements) {
        TQueryStatement statement(local.Database());
        statement.Prepare(sql, 1, 1);
        TDataCursor* result = nullptr;
        std::string plan;
        statement.Execute(result, {}, false, plan, false, false, false);
        // Both sides run the statement once per round, which keeps the two copies equal for the
        // next one.
        EXPECT_EQ(Run(client, sql), statement.RowsAffected()) << sql;
    }
    // Three rows at the start, plus Eve, less Ann.
    EXPECT_EQ(LocalCount(), 3);
}

TEST_F(ServedStatements, ALiveResultCarriesTheDatabaseHandleFromClients424On) {
    // The two versions lie on either side of the change, so the same reads show the layout with
    // and without the handle.
    for (const int64_t version : {42300, 42400}) {
        TClient client = Connect("bob", "pw", "Data", version);
        const uint32_t statement = CreateStatement(client);
        TPrepared prepared = Prepare(client, statement, "SELECT * FROM Leave");
        ASSERT_EQ(prepared.Code, 0) << version;
        EXPECT_EQ(prepared.Kind, 1);
        ASSERT_TRUE(prepared.Live);
        EXPECT_EQ(prepared.Rest.ReadText(), "Data");
        // The handle sits between the database name and the cursor's handle. Reading it for 4.23
        // would swallow the cursor's handle and misplace the table name after it.
        if (version >= 42400) {
            EXPECT_EQ(prepared.Rest.ReadValue<uint32_t>(), client.Database);
        }
        EXPECT_NE(prepared.Rest.ReadValue<uint32_t>(), 0u) << "the result cursor's handle";
        EXPECT_EQ(prepared.Rest.ReadText(), "Leave") << version;
    }
}

TEST_F(ServedStatements, AResultOnMemoryHasEveryRightAndOnANamedDatabaseTheUsers) {
    // The first byte of the table properties: the table is read-only to the client.
    auto readOnlyOf = [&](TClient& client, const std::string& sql) {
        // Walks the reply of a 4.30 client in order: database name, database handle, cursor
        // handle, table name, four flags, and then the flag wanted. At a version before 4.24 the
        // walk would be one handle too long.
        const uint32_t statement = CreateStatement(client);
        TPrepared prepared = Prepare(client, statement, sql);
        EXPECT_EQ(prepared.Code, 0) << sql;
        EXPECT_TRUE(prepared.Live) << sql;
        prepared.Rest.ReadText();
        prepared.Rest.ReadValue<uint32_t>();
        prepared.Rest.ReadValue<uint32_t>();
        prepared.Rest.ReadText();
        for (int flag = 0; flag < 4; ++flag) prepared.Rest.ReadBool();
        return prepared.Rest.ReadBool();
    };
    TClient carolOnData = Connect("carol", "pc", "Data");
    EXPECT_TRUE(readOnlyOf(carolOnData, "SELECT * FROM Leave")) << "carol may only read Data";
    TClient bobOnData = Connect("bob", "pw", "Data");
    EXPECT_FALSE(readOnlyOf(bobOnData, "SELECT * FROM Absence"));
    // SetUp gives carol no entry for Memory, and the first carol client is still open here, which
    // uses up her two connections.
    TClient carolInMemory = Connect("carol", "pc", "Memory");
    // Creating a table affects no rows, so success is exactly 0.
    ASSERT_EQ(Run(carolInMemory, "CREATE TABLE Work (Name VARCHAR(20))"), 0);
    EXPECT_FALSE(readOnlyOf(carolInMemory, "SELECT * FROM Work"));
}

TEST_F(ServedStatements, ErrorPositionsCountFromTheClientsOffsetsAndFromLineOneBefore409) {
    // The error's message and, for clients from 4.09, its line.
    auto errorOf = [&](int64_t version, int32_t lineOffset) {
        // Each call connects anew, because the version is fixed when the client connects.
        TClient client = Connect("bob", "pw", "Data", version);
        const uint32_t statement = CreateStatement(client);
        TPrepared prepared = Prepare(client, statement, "SELECT\nFROM Leave", true, lineOffset, 1);
        EXPECT_NE(prepared.Code, 0);
        // Prepare read nothing from a failed reply, so the error fields are still complete in
        // Rest.
        const TWireErrorFields fields = ReadErrorFields(prepared.Rest, version);
        return std::make_pair(fields.Message, fields.Line);
    };
    const auto [message, line] = errorOf(40900, 1);
    EXPECT_GT(line, 0);
    // Prepare never writes the 7 for this version. The message has to equal the one a 4.09 client
    // gets with offset 1, so the server must count from line one by itself.
    EXPECT_EQ(errorOf(40800, 7).first, message) << "a 4.08 client sends no offsets";
    EXPECT_EQ(errorOf(40900, 7).second, line + 6);
}

TEST_F(ServedStatements, ParametersArriveInTheirSlotsAndABlockPointingPastItsBufferIsRefused) {
    TClient client = Connect("bob", "pw", "Data");
    const uint32_t statement = CreateStatement(client);
    // Prepared once and executed three times below, which also shows that a refused block leaves
    // the connection able to carry the next request.
    ASSERT_EQ(Prepare(client, statement, "INSERT INTO Leave (Name, Days) VALUES (?, ?)", false).Code, 0);
    // Builds a valid two-parameter block in which only the second offset varies. The first slot
    // takes 22 bytes, a leading byte and 21 of storage, so 22 is the right offset for Days and
    // 60000 lies far beyond the 27 bytes sent.
    auto block = [](uint16_t daysOffset) {
        return [daysOffset](TMessageWriter& w) {
            TFieldDefinition name;
            name.SetFieldNumber(1);
            name.SetFieldType(fieldtype::String);
            name.SetStorageSize(21);
            name.SetOffset(0);
            TFieldDefinition days;
            days.SetFieldNumber(2);
            days.SetFieldType(fieldtype::Integer);
            days.SetStorageSize(4);
            days.SetOffset(daysOffset);
            // The count comes first, then both definitions, and each slot goes out as a parameter
            // of its own.
            w.WriteValue<int16_t>(2);
            w.WriteParam(name.bytes);
            w.WriteParam(days.bytes);
            std::vector<uint8_t> nameSlot(22, 0);
            nameSlot[0] = 1;
            std::copy_n("Fay", 3, nameSlot.begin() + 1);
            w.WriteParam(nameSlot);
            std::vector<uint8_t> daysSlot(5, 0);
            // The leading byte is set to 1 and the value starts right after it, which is why the
            // slot has 5 bytes for an integer of 4.
            daysSlot[0] = 1;
            rtl::StoreLE<int32_t>(daysSlot.data() + 1, 6);
            w.WriteParam(daysSlot);
        };
    };
    EXPECT_EQ(Execute(client, statement, block(22)), 1);
    EXPECT_EQ(Execute(client, statement, block(60000)), -ZELTRA_REMOTEUNKNOWN);
    // Only the count is written, with no definitions behind it.
    EXPECT_EQ(Execute(client, statement, [](TMessageWriter& w) { w.WriteValue<int16_t>(1024); }),
              -ZELTRA_REMOTEUNKNOWN)
        << "more than 1023 parameters";
    EXPECT_EQ(LocalCount(), 4) << "only the first block inserted";
    TClient same = Connect("bob", "pw", "Data");
    // Searching for both values shows that each reached its own column; the row count alone would
    // not.
    EXPECT_EQ(Run(same, "SELECT * FROM Leave WHERE Name = 'Fay' AND Days = 6"), 1) << "one row found";
}

TEST_F(ServedStatements, AnSqlLengthOtherThanItsTextsIsRefused) {
    TClient client = Connect("bob", "pw", "Data");
    const uint32_t statement = CreateStatement(client);
    const std::string sql = "DELETE FROM Leave";
    // Written out by hand because Prepare always sends the true length. The text has 17 characters
    // and the request claims 117.
    TReply reply = client.Remote->Exchange(REQUEST_PREPARESTMT, [&](TMessageWriter& w) {
        w.WriteValue<uint32_t>(statement);
        w.WriteValue<int32_t>(static_cast<int32_t>(sql.size()) + 100);
        w.WriteParam({reinterpret_cast<const uint8_t*>(sql.data()), sql.size()});
        w.WriteBool(false);
        w.WriteValue<int32_t>(-1);
        // The client is at 4.30, so both offsets must be present; the length is then the only
        // thing wrong with the request.
        w.WriteValue<int32_t>(1);
        w.WriteValue<int32_t>(1);
    });
    EXPECT_EQ(reply.Code, ZELTRA_REMOTEUNKNOWN);
    EXPECT_EQ(LocalCount(), 3);
}

TEST_F(ServedStatements, CallbacksComeOnlyWhenAskedFor) {
    TClient client = Connect("bob", "pw", "Data");
    const uint32_t statement = CreateStatement(client);
    ASSERT_EQ(Prepare(client, statement, "SELECT Name, Days * 2 AS Twice FROM Leave ORDER BY Twice").Code, 0);
    // The same statement runs twice and only the flags differ, so asking for callbacks belongs to
    // one execution and not to the prepared statement.
    for (const bool asked : {false, true}) {
        const testing::TCollected executed =
            testing::ExchangeCollecting(*client.Remote, REQUEST_EXECUTESTMT, [&](TMessageWriter& w) {
                w.WriteValue<uint32_t>(statement);
                w.WriteValue<int16_t>(0);
                // The first of the four flags stays off in both rounds; the other three are the
                // ones that ask for callbacks.
                w.WriteBool(false);
                for (int flag = 0; flag < 3; ++flag) w.WriteBool(asked);
            });
        EXPECT_EQ(executed.Reply.Code, 0);
        EXPECT_EQ(executed.Callbacks.empty(), !asked) << asked;
    }
}

TEST_F(ServedStatements, AFailingStatementLeavesItsPasswordOutOfTheLog) {
    TClient client = Connect("bob", "pw", "Data");
    // Leave already exists, so this text fails although its syntax is complete.
    EXPECT_LT(Run(client, "CREATE TABLE Leave (Name VARCHAR(10)) ENCRYPTED WITH 'secret'"), 0);
    // The column list is never closed, so this one fails while it is being parsed, with the
    // password already in the text.
    EXPECT_LT(Run(client, "CREATE TABLE Odd (Name VARCHAR(10) ENCRYPTED WITH 'secret'"), 0);
    // The messages are shared with the code that collects them, so they are read under its lock.
    std::lock_guard guard(lock);
    bool logged = false;
    for (const std::string& message : messages) {
        EXPECT_EQ(message.find("secret"), std::string::npos) << message;
        // Without this the test would also pass on a log that never mentions the statements, where
        // no password could appear anyway.
        logged = logged || message.find("ENCRYPTED WITH") != std::string::npos;
    }
    EXPECT_TRUE(logged) << "the failed prepare names its statement";
}

TEST_F(ServedStatements, ExportNeedsAWritingRightBesideReadingAndNamesAPlainFile) {
    TClient carol = Connect("carol", "pc", "Data");
    // Reading is all that carol has on Data, and the missing file shows she was stopped before
    // anything was written.
    EXPECT_EQ(Run(carol, "EXPORT TABLE Leave TO \"carol.txt\""), -ZELTRA_REMOTENOTAUTH);
    EXPECT_FALSE(std::filesystem::exists(dataFolder + "/carol.txt"));
    TClient bob = Connect("bob", "pw", "Data");
    EXPECT_GE(Run(bob, "EXPORT TABLE Leave TO \"bob.txt\""), 0);
    EXPECT_TRUE(std::filesystem::exists(dataFolder + "/bob.txt"));
    EXPECT_LT(Run(bob, "EXPORT TABLE Leave TO \"../bob.txt\""), 0);
    // Looks one level above the data folder, where the name with the two dots would have led.
    EXPECT_FALSE(std::filesystem::exists(folder / "bob.txt"));
}

TEST_F(ServedStatements, AResultIsSavedOnlyIntoADatabaseTheUserMayCreateTablesIn) {
    // Folder is where the table's file would appear. For the missing database it is Target's
    // folder, since there is none of its own to look in.
    struct Case {
        const char* User;
        const char* Password;
        const char* Database;
        const char* Folder;
        uint16_t Code;
    };
    // The cases hold bare pointers into these two strings, so both must live as long as the loop.
    const std::string data = dataFolder;
    const std::string target = targetFolder;
    for (const Case& c : {Case{"bob", "pw", "Data", data.c_str(), 0},
                          // bob may only read Target.
                          Case{"bob", "pw", "Target", target.c_str(), ZELTRA_REMOTENOTAUTH},
                          // carol may not create tables in Data, the statement's database.
                          Case{"carol", "pc", "Target", target.c_str(), ZELTRA_REMOTENOTAUTH},
                          Case{"bob", "pw", "Missing", target.c_str(), ZELTRA_REMOTENODB}}) {
        TClient client = Connect(c.User, c.Password, "Data");
        const uint32_t statement = CreateStatement(client);
        ASSERT_EQ(Prepare(client, statement, "SELECT * FROM Leave WHERE Days > 3", false).Code, 0);
        // The statement is executed first so that there is a result to save.
        ASSERT_GE(Execute(client, statement), 0);
        // User and database make up the name, so a file left by one case cannot be taken for that
        // of another.
        const std::string table = std::string("Saved_") + c.User + "_" + c.Database;
        TReply saved = client.Remote->Exchange(REQUEST_SAVERESULT, [&](TMessageWriter& w) {
            w.WriteValue<uint32_t>(statement);
            w.WriteText(c.Database);
            w.WriteText(table);
            w.WriteBool(false);
        });
        EXPECT_EQ(saved.Code, c.Code) << table;
        // The file must exist exactly when the code is 0, which catches a save that is refused yet
        // still leaves a table behind.
        EXPECT_EQ(std::filesystem::exists(std::string(c.Folder) + "/" + table + ".dat"), c.Code == 0)
            << table;
    }
}

TEST_F(ServedStatements, AProcedureRunsWithItsParametersAndProgressOnlyWhenTheUserMayRunIt) {
    // Stands in for the procedures themselves. It reports progress once, hands the input back as
    // output so that the definitions and slots are complete, and then overwrites the value.
    engine.SetServerProcedureHook([](IEngineSession& session, const rtl::ShortString& name,
                                     const TServerProcedureParams& input, TServerProcedureParams& output) {
        bool abort = false;
        static_cast<TDataSession&>(session).DoProcedureProgress("Doubling", 50, abort);
        output = input;
        // Five bytes are the leading byte and the four of the integer; a shorter buffer is
        // returned as it came.
        if (name.str() == "Double" && output.Values.size() >= 5)
            rtl::StoreLE<int32_t>(output.Values.data() + 1,
                                  2 * rtl::LoadLE<int32_t>(input.Values.data() + 1));
    });
    TClient client = Connect("bob", "pw", "Data");
    std::vector<std::string> progress;
    client.Remote->Client().Events().ProcedureProgress = [&](const rtl::ShortString& status, int16_t percent,
                                                             bool&) {
        progress.push_back(status.str() + " " + std::to_string(percent));
    };
    // Sends one integer parameter of 21 under whichever name is given, so the three calls differ
    // in the name alone.
    auto call = [&](const std::string& name) {
        return client.Remote->Exchange(REQUEST_PROCEDURE, [&](TMessageWriter& w) {
            w.WriteText(name);
            TFieldDefinition value;
            value.SetFieldNumber(1);
            value.SetFieldType(fieldtype::Integer);
            value.SetStorageSize(4);
            w.WriteValue<int16_t>(1);
            w.WriteParam(value.bytes);
            std::vector<uint8_t> slot(5, 0);
            slot[0] = 1;
            rtl::StoreLE<int32_t>(slot.data() + 1, 21);
            w.WriteParam(slot);
        });
    };
    TReply doubled = call("Double");
    ASSERT_EQ(doubled.Code, 0);
    EXPECT_EQ(doubled.Params.ReadValue<int16_t>(), 1);
    // The definition comes before the slot and is read only to get past it.
    doubled.Params.ReadParam();
    const std::span<const uint8_t> slot = doubled.Params.ReadParam();
    ASSERT_EQ(slot.size(), 5u);
    EXPECT_EQ(rtl::LoadLE<int32_t>(slot.data() + 1), 42);
    // Exactly one entry is expected, checked before the two refused calls are made.
    EXPECT_EQ(progress, std::vector<std::string>{"Doubling 50"});
    EXPECT_EQ(call("Hidden").Code, 11300) << "no execute right";
    // The code is the same as for Hidden, so a client cannot learn from it whether a procedure
    // exists.
    EXPECT_EQ(call("Missing").Code, 11300) << "no such procedure";
}

}  // namespace
}  // namespace zeltra
