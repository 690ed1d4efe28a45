// A remote session's databases against the server object on the loopback:
// every request of the databases, their transactions, passwords, backups
// and the server's facts, sent by the client's own operations where it has
// them and by hand where it has none.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <set>
#include <utility>

#include "cursor/support/cursor_fixture.h"
#include "engine/foundation/text/path_names.h"
#include "engine/server/connections/server_thread.h"
#include "engine/storage/backup/backup_file.h"
#include "engine/storage/tables/data_directory.h"
#include "engine/storage/tables/lock_file.h"
#include "engine/wire/remote_connection.h"
#include "platform/os/system_info.h"
#include "server/support/served_tables.h"
#include "server/support/server_fixture.h"

namespace zeltra {
namespace {

using testing::TRemote;

// Runs the action and returns the engine's error code, or 0 when nothing was thrown. Only
// EZELTRAEngineError is caught, so an exception of another type still leaves the helper and fails
// the test.
template <typename Action>
uint16_t ErrorOf(Action action) {
    try {
        action();
    } catch (const EZELTRAEngineError& e) {
        return e.ErrorCode;
    }
    return 0;
}

// Serves three databases from two folders and logs clients in over the loopback. Each right
// withheld here is one that a test relies on being refused, so adding a right for bob changes what
// the tests prove.
class RemoteDatabases : public DataServer {
protected:
    void SetUp() override {
        cursortest::StartedEngine();
        testing::MakeServedTables(dataFolder);
        // The folder starts without tables, so a listing of Empty or Locked is empty until a test
        // restores something into it.
        std::filesystem::create_directories(emptyFolder);
        Start();
        TConfiguration& configuration = server->Configuration();
        configuration.AddDatabase("Data", "the data", dataFolder);
        configuration.AddDatabaseUser("Data", "bob", drRead | drBackup | drRestore);
        configuration.AddDatabase("Empty", "", emptyFolder);
        // Everything except backup: a restore into this database must succeed while a backup from
        // it is refused.
        configuration.AddDatabaseUser("Empty", "bob", kAllRights & ~drBackup);
        // Shares Empty's folder but has no user, so bob's refusal here can come only from his
        // missing rights and not from the folder.
        configuration.AddDatabase("Locked", "", emptyFolder);
        configuration.AddUser("carol", TConfigUser{.Password = "pc", .MaxConnections = 2});
        configuration.AddProcedure("Allowed", "");
        configuration.AddProcedureUser("Allowed", "bob", prExecute);
        // Nobody is given this procedure, so it must be absent from the names bob is told.
        configuration.AddProcedure("Hidden", "");
    }
    void TearDown() override {
        // Frees every session put in the list. A test that creates a session without Client() has
        // to add it to the list itself.
        for (TDataSession* session : sessions) clientEngine.FreeSession(session);
    }

    // A remote session of the user, logged in.
    TDataSession& Client(const std::string& user = "bob", const std::string& password = "pw") {
        TDataSession& session = *clientEngine.CreateSession<TDataSession>();
        // Listed before the login, so that a login that throws still leaves the session to
        // TearDown.
        sessions.push_back(&session);
        return LoggedInSession(session,
                               {.Port = Port(), .User = user, .Password = password, .Encryption = true});
    }

    // A request the client has no operation for, through its connection.
    static void Send(TDataSession& session, uint16_t code, const std::function<void(TMessageWriter&)>& params,
                     const std::function<void(TMessageReader&)>& reply = nullptr) {
        // Both callbacks may be null: params when the request carries nothing, reply when the
        // answer's content does not matter.
        session.RemoteConnection()->Exchange(code, params, reply);
    }

    const std::string dataFolder = folder / "data";
    const std::string emptyFolder = folder / "empty";
    std::vector<TDataSession*> sessions;
};

// Makes listings comparable whatever order the server sends them in. A name listed twice collapses
// into one, so duplicates go unnoticed.
std::set<std::string> Sorted(const std::vector<rtl::ShortString>& names) {
    std::set<std::string> sorted;
    for (const rtl::ShortString& name : names) sorted.insert(name.str());
    return sorted;
}

TEST_F(RemoteDatabases, TablesAreListedAndTestedAndUnknownOrForbiddenDatabasesAreRefusedWith11294) {
    TDataSession& session = Client();
    TDataDirectory& data = session.OpenDataDirectory("Data", "", false, false);
    EXPECT_TRUE(data.IsRemote());
    EXPECT_NE(data.RemoteHandle(), 0u);
    EXPECT_FALSE(data.ReadOnly());
    std::vector<rtl::ShortString> names;
    data.GetTableNames(names);
    EXPECT_EQ(Sorted(names), (std::set<std::string>{"Absence", "Leave", "Secret"}));
    // The table is called Leave; the lower-case name must find it too.
    EXPECT_TRUE(data.TableExists("leave", false, false));
    EXPECT_FALSE(data.TableExists("Missing", false, false));
    // A name that climbs out of the folder is an error, not simply a table that does not exist.
    EXPECT_EQ(ErrorOf([&] { data.TableExists("../Leave", false, false); }), ZELTRA_OSEACCES);
    // A second open of the name is the same database with one more use.
    EXPECT_EQ(&session.OpenDataDirectory("DATA", "", false, false), &data);
    EXPECT_EQ(data.UseCount(), 2);

    // Missing is not configured and Locked is configured without bob. Both must give the same
    // code, so the answer does not tell him which of the two it is.
    for (const char* refused : {"Missing", "Locked"}) {
        try {
            session.OpenDataDirectory(refused, "", false, false);
            // Reached only when the open did not throw.
            ADD_FAILURE() << refused;
        } catch (const EZELTRAEngineError& e) {
            EXPECT_EQ(e.ErrorCode, ZELTRA_REMOTENODB) << refused;
            EXPECT_EQ(e.DatabaseName, refused);
            EXPECT_EQ(e.RemoteName, "127.0.0.1");
        }
    }
    // The two refused opens left no entry behind, and the database opened twice counts once.
    EXPECT_EQ(session.Databases().size(), 1u);
    // What no request serves is refused plainly.
    EXPECT_EQ(ErrorOf([&] { data.RestoreTableBackup("Leave"); }), ZELTRA_REMOTECONNECT);
    // The database's own delete drops only the client's table object: the
    // files are the server's, and a cursor's delete asks the server for it.
    data.DeleteTable("Leave");
    EXPECT_TRUE(data.TableExists("Leave", false, false));
    // Two opens need two closes: the first only lowers the use count from 2 to 1, the second
    // removes the database from the session.
    session.CloseDataDirectory(&data);
    session.CloseDataDirectory(&data);
    EXPECT_TRUE(session.Databases().empty());
}

TEST_F(RemoteDatabases, AnAdministratorOpensAnyConfiguredDatabaseAndARefusedOpenLeavesNothingOpen) {
    TDataSession& admin = Client("Admin", "admin secret");
    // No user was ever added to Locked, so only the administrator's standing opens it.
    TDataDirectory& locked = admin.OpenDataDirectory("Locked", "", false, false);
    std::vector<rtl::ShortString> names;
    locked.GetTableNames(names);
    EXPECT_TRUE(names.empty());
    // A handle once closed names nothing any more.
    const uint32_t handle = locked.RemoteHandle();
    admin.CloseDataDirectory(&locked);
    EXPECT_EQ(ErrorOf([&] {
                  // Sent by hand, since the closed directory can no longer send a request with its
                  // old handle.
                  Send(admin, REQUEST_GETTABLENAMES,
                       [&](TMessageWriter& w) { w.WriteValue<uint32_t>(handle); });
              }),
              ZELTRA_REMOTEINVREQUEST);
}

TEST_F(RemoteDatabases, CommitKeepsTheTransactionUntilItsEndByteEndsIt) {
    TDataSession& session = Client();
    TDataDirectory& data = session.OpenDataDirectory("Data", "", false, false);
    // Opens the same folder directly, without the server, to look at the transaction locks from
    // outside.
    cursortest::TDatabase local(dataFolder);
    TDataEngine& engine = GetDataEngine();
    // A low retry count keeps each refused probe short. The engine is shared by the whole process,
    // so the old value is kept and put back at the end.
    const uint16_t retries = std::exchange(engine.TableTransLockRetryCount, 1);
    // The server's transaction holds transaction locks of the database:
    // another session's over all tables cannot start while it runs.
    auto otherCanStart = [&] {
        // Any error counts as refused. A probe that does start is rolled back at once, or its own
        // locks would block the next step's StartTransaction.
        if (ErrorOf([&] { local.Database().StartTransaction(); }) != 0) return false;
        local.Database().RollbackTransaction();
        return true;
    };
    // One flag carries both expectations: the client's InTransaction() must equal it, and the
    // outside session must be able to start exactly when it is false.
    struct Step {
        const char* what;
        std::function<void()> action;
        bool inTransaction;
    };
    // The steps build on each other and must run in this order. The intermediate commit passes
    // false as its second argument, so the transaction and its locks stay; the next commit passes
    // true and both are gone.
    const Step steps[] = {
        {"start", [&] { data.StartTransaction(); }, true},
        {"intermediate commit", [&] { data.CommitTransaction(true, false); }, true},
        {"commit", [&] { data.CommitTransaction(true, true); }, false},
        {"start again", [&] { data.StartTransaction(); }, true},
        {"rollback", [&] { data.RollbackTransaction(); }, false},
        {"restricted",
         [&] {
             // Only two of the three tables are named, yet the probe over all tables is still
             // refused, because it needs those two as well.
             data.StartTransaction({"Leave", "Absence"});
         },
         true},
    };
    for (const Step& step : steps) {
        step.action();
        EXPECT_EQ(data.InTransaction(), step.inTransaction) << step.what;
        EXPECT_EQ(otherCanStart(), !step.inTransaction) << step.what;
    }
    // The last step left its transaction open, so these checks still look at the restricted one.
    EXPECT_TRUE(data.RestrictedTransaction());
    // With the first argument false the transaction ends all the same: the second argument alone
    // decides that.
    data.CommitTransaction(false, true);
    EXPECT_FALSE(data.InTransaction());
    engine.TableTransLockRetryCount = retries;
}

TEST_F(RemoteDatabases, AClientOf405StartsATransactionWithoutAList) {
    TRemote remote(clientEngine, Port());
    ASSERT_EQ(remote.Connect(40500).Code, 0);
    ASSERT_EQ(remote.Login("bob", "pw"), 0);
    // This open sends the name alone, while the other hand-made opens in these tests follow it
    // with a boolean.
    testing::TReply opened =
        remote.Exchange(REQUEST_OPENDATADIR, [](TMessageWriter& w) { w.WriteText("Data"); });
    ASSERT_EQ(opened.Code, 0);
    const auto handle = opened.Params.ReadValue<uint32_t>();
    // Writes the handle and nothing after it. The start request is therefore sent without a table
    // list, and the rollback uses the same form.
    auto withHandle = [&](TMessageWriter& w) { w.WriteValue<uint32_t>(handle); };
    // A list would be read past the end of the request: 15002.
    ASSERT_EQ(remote.Exchange(REQUEST_STARTTRANS, withHandle).Code, 0);
    // Over all tables: another session cannot take even one table the
    // server's transaction did not open.
    cursortest::TDatabase local(dataFolder);
    const uint16_t retries = std::exchange(GetDataEngine().TableTransLockRetryCount, 1);
    EXPECT_NE(ErrorOf([&] { local.Database().StartTransaction({"Absence"}); }), 0);
    EXPECT_EQ(remote.Exchange(REQUEST_ROLLBACKTRANS, withHandle).Code, 0);
    // The same start now succeeds, which shows that the refusal before came from the server's
    // transaction and not from the table or the folder.
    EXPECT_EQ(ErrorOf([&] { local.Database().StartTransaction({"Absence"}); }), 0);
    local.Database().RollbackTransaction();
    GetDataEngine().TableTransLockRetryCount = retries;
}

TEST_F(RemoteDatabases, AnEncryptedTableOpensOnlyWhileTheServerHoldsItsPassword) {
    TDataSession& session = Client();
    TDataDirectory& data = session.OpenDataDirectory("Data", "", false, false);
    std::vector<std::string> lines;
    // Collects the backup's log. A backup that fails on a table returns false instead of throwing,
    // so the reason has to be read from these lines.
    data.SetMessageCallback({.Code = [&](void*, const std::string& text) { lines.push_back(text); }});
    auto backupSecret = [&] {
        // Cleared on each run, so that the last line belongs to the latest backup.
        lines.clear();
        return data.Backup("secret.zbk", "", {"Secret"}, 0);
    };
    EXPECT_FALSE(backupSecret());
    ASSERT_FALSE(lines.empty());
    // The error number of the encrypted table stands in the last line of the log.
    EXPECT_NE(lines.back().find("10498"), std::string::npos) << lines.back();
    session.AddPassword(testing::kSecretPassword);
    EXPECT_TRUE(session.ActivePasswords().empty()) << "the server keeps them";
    EXPECT_TRUE(backupSecret()) << lines.back();
    // Removing a password that was never added must pass without an error.
    session.RemovePassword("other");
    session.RemoveAllPasswords();
    EXPECT_FALSE(backupSecret());
    // Added once more so that removal by name is proved on its own, apart from the removal of all
    // passwords.
    session.AddPassword(testing::kSecretPassword);
    session.RemovePassword(testing::kSecretPassword);
    EXPECT_FALSE(backupSecret());
    // The password must not turn up in any message the fixture collected.
    for (const std::string& message : messages)
        EXPECT_EQ(message.find(testing::kSecretPassword), std::string::npos);
}

TEST_F(RemoteDatabases, BackupReportsProgressAndMessagesOnlyWhenAskedAndRestoreNeedsItsRight) {
    TDataSession& session = Client();
    TDataDirectory& data = session.OpenDataDirectory("Data", "", false, false);
    std::vector<std::string> seen;
    // Both callbacks append to one list, so the order between the two kinds can be checked: "4 "
    // and a label for progress, "5" for a log line.
    data.SetProgressCallback({.Code = [&](void*, const rtl::ShortString& label, uint16_t) {
        seen.push_back("4 " + label.str());
    }});
    data.SetMessageCallback({.Code = [&](void*, const std::string&) { seen.push_back("5"); }});
    // Without the password one encrypted table is enough to make the whole backup return false.
    ASSERT_TRUE(data.Backup("all.zbk", "three tables", {"Leave", "Absence", "Secret"}, 6) == false);
    session.AddPassword(testing::kSecretPassword);
    // Drops what the failed run reported, which could otherwise satisfy the checks below.
    seen.clear();
    ASSERT_TRUE(data.Backup("all.zbk", "three tables", {"Leave", "Absence", "Secret"}, 6));
    EXPECT_NE(std::find(seen.begin(), seen.end(), "4 Absence (BLOBs)"), seen.end());
    // front() on an empty vector is undefined, so the test must stop here if nothing was reported.
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front(), "5") << "the log's first line comes before any progress";

    TBackupHeader info;
    ASSERT_TRUE(data.GetBackupInfo("all.zbk", info));
    EXPECT_EQ(info.Description, "three tables");
    EXPECT_EQ(Sorted(info.Tables), (std::set<std::string>{"Absence", "Leave", "Secret"}));

    // Without callbacks the server sends none: the first answer is the result.
    TRemote remote(clientEngine, Port());
    ASSERT_EQ(remote.Connect().Code, 0);
    ASSERT_EQ(remote.Login("bob", "pw"), 0);
    testing::TReply opened = remote.Exchange(REQUEST_OPENDATADIR, [](TMessageWriter& w) {
        w.WriteText("Data");
        w.WriteBool(false);
    });
    const auto handle = opened.Params.ReadValue<uint32_t>();
    // The plain request has to go first: the one with callbacks leaves its reply unfinished, and
    // the connection cannot be used for another exchange.
    for (bool asked : {false, true}) {
        testing::TReply reply = remote.Exchange(REQUEST_BACKUP, [&](TMessageWriter& w) {
            w.WriteValue<uint32_t>(handle);
            w.WriteText("leave.zbk");
            w.WriteText("");
            w.WriteValue<uint8_t>(0);
            // The table list goes as a count followed by that many names, here one.
            w.WriteValue<int32_t>(1);
            w.WriteText("Leave");
            // The last two booleans ask for the callbacks. They are set together, so the loop
            // covers neither or both.
            w.WriteBool(asked);
            w.WriteBool(asked);
        });
        EXPECT_EQ(reply.Code, asked ? ZELTRA_REMOTECALLBACK : 0) << asked;
        if (asked) break;  // the connection is left mid-reply
        // With code 0 the first value of the reply is the backup's own result.
        EXPECT_TRUE(reply.Params.ReadBool());
    }

    // Restoring into Empty: right 10 held, backup (9) not.
    std::filesystem::copy_file(dataFolder + "/all.zbk", emptyFolder + "/all.zbk");
    TDataDirectory& empty = session.OpenDataDirectory("Empty", "", false, false);
    EXPECT_EQ(ErrorOf([&] { empty.Backup("x.zbk", "", {"Leave"}, 0); }), ZELTRA_REMOTENOTAUTH);
    EXPECT_TRUE(empty.Restore("all.zbk", {"Leave", "Absence", "Secret"}));
    std::vector<rtl::ShortString> names;
    empty.GetTableNames(names);
    EXPECT_EQ(Sorted(names), (std::set<std::string>{"Absence", "Leave", "Secret"}));
    // The restored files must match the originals byte for byte, indexes and BLOBs included.
    for (const char* file :
         {"Leave.dat", "Leave.idx", "Absence.dat", "Absence.idx", "Absence.blb", "Secret.dat"})
        EXPECT_EQ(ostest::ReadText(emptyFolder + "/" + file), ostest::ReadText(dataFolder + "/" + file))
            << file;
}

TEST_F(RemoteDatabases, BackupNamesArePlainNamesInTheDatabasesFolderAndARefusedOneTouchesNoFile) {
    TDataSession& session = Client();
    TDataDirectory& data = session.OpenDataDirectory("Data", "", false, false);
    const std::string outside = folder / "outside.zbk";
    // The refused names are a climb to the parent folder, an absolute path, a table's data file,
    // an index extension in capitals, the lock file and an empty name. Backup, info and restore
    // must each refuse all of them with the same code.
    for (const std::string& name : {std::string("../outside.zbk"), outside, std::string("Leave.dat"),
                                    std::string("copy.IDX"), std::string("zeltra.lck"), std::string("")}) {
        EXPECT_EQ(ErrorOf([&] { data.Backup(name, "", {"Leave"}, 0); }), ZELTRA_OSEACCES) << name;
        TBackupHeader info;
        EXPECT_EQ(ErrorOf([&] { data.GetBackupInfo(name, info); }), ZELTRA_OSEACCES) << name;
        EXPECT_EQ(ErrorOf([&] { data.Restore(name, {"Leave"}); }), ZELTRA_OSEACCES) << name;
    }
    EXPECT_FALSE(std::filesystem::exists(outside));
    EXPECT_EQ(ostest::ReadText(dataFolder + "/Leave.dat").size(),
              std::filesystem::file_size(dataFolder + "/Leave.dat"));
    // The in-memory database has no folder on disk to hold one.
    TDataDirectory& memory = session.OpenDataDirectory("Memory", "", false, false);
    EXPECT_EQ(ErrorOf([&] { memory.Backup("m.zbk", "", {"Leave"}, 0); }), ZELTRA_OSEACCES);
}

// Two clients as the wire tells them apart: identification and tag.
TEST_F(RemoteDatabases, EveryClientHasItsOwnMemoryAndDeletesOnlyItsOwnTables) {
    // Hides the fixture's Client() inside this test. The connection is held by a unique_ptr, so a
    // Client can be moved but not copied.
    struct Client {
        std::unique_ptr<TRemote> Remote;
        uint32_t Handle = 0;
    };
    auto connect = [&](uint32_t tag) {
        // Both clients give the same identification and user, so only the tag can keep their
        // memory databases apart.
        Client client{std::make_unique<TRemote>(clientEngine, Port(), tag, "HOST4242"), 0};
        EXPECT_EQ(client.Remote->Connect().Code, 0);
        EXPECT_EQ(client.Remote->Login("bob", "pw"), 0);
        testing::TReply opened = client.Remote->Exchange(REQUEST_OPENDATADIR, [](TMessageWriter& w) {
            // SetUp configures no such database, so it is there without being configured, and its
            // name is matched in any case.
            w.WriteText("MEMORY");
            w.WriteBool(false);
        });
        EXPECT_EQ(opened.Code, 0);
        client.Handle = opened.Params.ReadValue<uint32_t>();
        return client;
    };
    auto tableNames = [](Client& client) {
        testing::TReply reply = client.Remote->Exchange(
            REQUEST_GETTABLENAMES, [&](TMessageWriter& w) { w.WriteValue<uint32_t>(client.Handle); });
        std::set<std::string> names;
        // The reply is a count followed by that many names; with a count of 0 nothing more is
        // read.
        for (auto count = reply.Params.ReadValue<int32_t>(); count > 0; --count)
            names.insert(reply.Params.ReadText());
        return names;
    };
    // The request answers 0 even when it deletes nothing, so only a new listing shows its effect.
    auto deleteMemoryTables = [](Client& client, const char* named) {
        EXPECT_EQ(
            client.Remote->Exchange(REQUEST_DELALLMEMTABLES, [&](TMessageWriter& w) { w.WriteText(named); })
                .Code,
            0);
    };
    Client first = connect(1);
    Client second = connect(2);
    // The server's memory tables of the first client, made as its cursors would.
    {
        // A session of the engine in this process, which shares the server's memory tables because
        // the server runs here too.
        TDataSession& local = *GetDataEngine().CreateSession();
        TDataDirectory& memory =
            local.OpenDataDirectory("Memory", InMemoryFolder("HOST4242", 1, "bob"), false, false);
        auto cursor = std::make_unique<TDataCursor>(memory);
        cursor->SetTableName("Work");
        cursor->Exclusive = true;
        TTableDesign design = cursortest::LeaveDesign();
        cursor->CreateTable(design, true);
        // The cursor was built on the directory, so it goes before the directory is closed and the
        // session freed. The table outlives all three, as the next listing shows.
        cursor.reset();
        local.CloseDataDirectory(&memory);
        GetDataEngine().FreeSession(&local);
    }
    EXPECT_EQ(tableNames(first), std::set<std::string>{"Work"});
    EXPECT_TRUE(tableNames(second).empty());
    // The second client names the right identification but carries tag 2, and the first names a
    // wrong one. Neither may remove Work; only the first client with its own identification does,
    // in any case.
    deleteMemoryTables(second, "HOST4242");
    deleteMemoryTables(first, "OTHER");
    EXPECT_EQ(tableNames(first), std::set<std::string>{"Work"});
    deleteMemoryTables(first, "host4242");
    EXPECT_TRUE(tableNames(first).empty());
}

TEST_F(RemoteDatabases, TheUserLearnsOnlyWhatIsItsOwn) {
    TDataSession& session = Client();
    auto names = [&](uint16_t code) {
        std::set<std::string> seen;
        Send(session, code, nullptr, [&](TMessageReader& reply) {
            for (auto count = reply.ReadValue<int32_t>(); count > 0; --count) seen.insert(reply.ReadText());
        });
        return seen;
    };
    EXPECT_EQ(names(REQUEST_GETDBNAMES), (std::set<std::string>{"Data", "Empty"}));
    EXPECT_EQ(names(REQUEST_GETPROCNAMES), std::set<std::string>{"Allowed"});

    auto rightsOf = [&](const char* database, const char* user) {
        // Neither a set of rights nor a negated error code of the engine, so a reply that never
        // came would show.
        int32_t rights = -1;
        const uint16_t error = ErrorOf([&] {
            Send(
                session, REQUEST_GETDBUSER,
                [&](TMessageWriter& w) {
                    w.WriteText(database);
                    w.WriteText(user);
                },
                [&](TMessageReader& reply) { rights = reply.ReadValue<int32_t>(); });
        });
        // Errors come back negated, so one comparison covers both outcomes: rights are positive,
        // refusals negative.
        return error != 0 ? -static_cast<int32_t>(error) : rights;
    };
    EXPECT_EQ(rightsOf("data", "BOB"), static_cast<int32_t>(drRead | drBackup | drRestore));
    // Carol is a known user of the server but not of this database, which is what the code says.
    EXPECT_EQ(rightsOf("Data", "carol"), -ZELTRA_REMOTENODBUSER);
    EXPECT_EQ(rightsOf("Locked", "bob"), -ZELTRA_REMOTENODBUSER);
    EXPECT_EQ(rightsOf("Missing", "bob"), -ZELTRA_REMOTENODB);

    auto changePassword = [&](const char* user, const char* password) {
        return ErrorOf([&] {
            Send(session, kChangeOwnPasswordRequest, [&](TMessageWriter& w) {
                w.WriteText(user);
                w.WriteText(password);
            });
        });
    };
    // Carol exists, yet bob is told there is no such user, and the check that follows shows her
    // old password still works.
    EXPECT_EQ(changePassword("carol", "stolen"), ZELTRA_REMOTENOUSER);
    EXPECT_TRUE(server->Configuration().CheckLogin("carol", "pc"));
    // Written with a capital, the name still counts as the user's own.
    EXPECT_EQ(changePassword("Bob", "new secret"), 0);
    EXPECT_TRUE(server->Configuration().CheckLogin("bob", "new secret"));
    // Neither the refused password nor the accepted one may appear in the messages.
    for (const std::string& message : messages) {
        EXPECT_EQ(message.find("stolen"), std::string::npos) << message;
        EXPECT_EQ(message.find("new secret"), std::string::npos) << message;
    }
}

TEST_F(RemoteDatabases, TheServerTellsItsNameDescriptionAndClocks) {
    settings.ServerName = "Holvane server";
    settings.ServerDescription = "The one in the basement";
    // The old server goes first, and the settings are changed before Start() so that the new one
    // comes up with them.
    server.reset();
    Start();
    TDataSession& session = Client("Admin", "admin secret");
    auto text = [&](uint16_t code) {
        std::string value;
        Send(session, code, nullptr, [&](TMessageReader& reply) { value = reply.ReadText(); });
        return value;
    };
    auto dateTime = [&](uint16_t code) {
        double value = 0;
        Send(session, code, nullptr, [&](TMessageReader& reply) { value = reply.ReadValue<double>(); });
        return value;
    };
    EXPECT_EQ(text(REQUEST_GETSERVERNAME), "Holvane server");
    EXPECT_EQ(text(REQUEST_GETSERVERDESC), "The one in the basement");
    // Date values count in days, so one second is 1/86400. That much difference is allowed for the
    // time between the server's reading and the one made here.
    constexpr double kSecond = 1.0 / 86400;
    EXPECT_LE(std::fabs(dateTime(REQUEST_GETDATETIME) - clock.Now()), kSecond);
    EXPECT_LE(std::fabs(dateTime(REQUEST_GETUTCDATETIME) - os::NowUTC()), kSecond);
}

TEST_F(RemoteDatabases, ALostConnectionAsksTheSessionsReconnectHandler) {
    TDataSession& session = Client();
    TDataDirectory& data = session.OpenDataDirectory("Data", "", false, false);
    int asked = 0;
    // Ends the asking after the first call; the second flag is left as it came.
    session.SetRemoteReconnectEvent([&](bool& continueAsking, bool&) {
        ++asked;
        continueAsking = false;
    });
    server->StopServer();
    // Any exception will do: the test is about the handler being called, not about which error
    // ends the request.
    EXPECT_ANY_THROW(data.TableExists("Leave", false, false));
    EXPECT_GE(asked, 1);
}

TEST_F(RemoteDatabases, ChangedSessionSettingsReachTheServerWhileLoggedInAndTheTraceSeesThem) {
    std::vector<uint16_t> requests;
    // Created by hand instead of with Client(), because a setting has to change before the login.
    TDataSession& session = *clientEngine.CreateSession<TDataSession>();
    sessions.push_back(&session);
    session.SetLockRetryCount(3);  // not remote yet: nothing to send
    LoggedInSession(session, {.Port = Port(), .Requests = &requests});
    // Counts over the whole recording, so a single change is measured as the difference before and
    // after it.
    auto sessionParams = [&] { return std::count(requests.begin(), requests.end(), REQUEST_SESSIONPARAMS); };
    EXPECT_EQ(sessionParams(), 1) << "the login sends them once";
    struct Change {
        const char* what;
        std::function<void()> set;
        bool sends;
    };
    // The cases run in order against the values already set. The retry count is 3 from before the
    // login, so setting 3 sends nothing and 4 sends one request. Buffer flushing is already off,
    // so turning it off sends nothing either.
    const Change changes[] = {
        {"same retry count", [&] { session.SetLockRetryCount(3); }, false},
        {"retry count", [&] { session.SetLockRetryCount(4); }, true},
        {"wait time", [&] { session.SetLockWaitTime(20); }, true},
        {"progress steps", [&] { session.SetProgressSteps(7); }, true},
        {"same flush", [&] { session.SetForceBufferFlush(false); }, false},
        {"protocol", [&] { session.SetLockProtocol(lpOptimistic); }, true},
        {"change detection", [&] { session.SetStrictChangeDetection(true); }, true},
    };
    for (const Change& change : changes) {
        const auto before = sessionParams();
        change.set();
        EXPECT_EQ(sessionParams() - before, change.sends ? 1 : 0) << change.what;
    }
}

}  // namespace
}  // namespace zeltra
