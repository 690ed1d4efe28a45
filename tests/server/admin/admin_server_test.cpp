// The admin server on 127.0.0.1 driven by the test administration client:
// its connect and login rules, the requests on users, databases,
// procedures, events and settings with their error texts, the log, the main
// listener and the main server's sessions.
#include <gtest/gtest.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "cursor/support/cursor_fixture.h"
#include "engine/server/data_server.h"
#include "faults/fault_file_system.h"
#include "server/support/admin_client.h"
#include "server/support/served_tables.h"
#include "server/support/server_fixture.h"

namespace zeltra {
namespace {

using testing::TAdminClient;
using testing::TRemote;
using testing::TReply;

// Has to match the password that the fixture's configuration holds for the user Admin, or the
// logins made through it fail.
constexpr const char* kAdminPassword = "admin secret";

// Runs the main server and the admin server in one server object, each on its own port. The tests
// can therefore change something through an admin client and watch the effect on a main client, or
// read the same configuration directly.
class AdminServer : public DataServer {
protected:
    // Start has to come first, since the admin server is started on the server object that is set
    // up there. The settings are moved on to Start, and a test that passes none gets the defaults.
    void StartBoth(TConfigSettings configSettings = {}) {
        Start(std::move(configSettings));
        server->StartAdminServer();
    }
    uint16_t AdminPort() { return server->BoundAdminPort(); }
    // The result of GetUser is dereferenced unchecked, so the user must exist. The count covers
    // admin logins too, which is what the tests on a user's limit wait for.
    int Connections(const std::string& user) { return server->Configuration().GetUser(user)->Connections; }
    // Returns a client that is already connected and logged in. The default version is one the
    // server accepts; 40800 selects the older message layout, which has no connection limit in the
    // user requests.
    std::unique_ptr<TAdminClient> Admin(int64_t version = 43000) {
        auto admin = std::make_unique<TAdminClient>(clientEngine, AdminPort(), version);
        admin->Open("Admin", kAdminPassword);
        return admin;
    }
    // A main client of the user, logged in.
    std::unique_ptr<TRemote> MainClient(const std::string& user, const std::string& password,
                                        uint32_t tag = 4711) {
        auto remote = std::make_unique<TRemote>(clientEngine, Port(), tag);
        // These are expectations rather than assertions, because an assertion cannot leave a
        // function that returns a value. After a failed login the caller still gets the client,
        // and the test is marked as failed.
        EXPECT_EQ(remote->Connect().Code, 0);
        EXPECT_EQ(remote->Login(user, password), 0);
        return remote;
    }
};

TEST_F(AdminServer, ConnectsOnlyEncryptedVersionFourClients) {
    StartBoth({.MaxConnections = 1});
    struct Case {
        int64_t version;
        bool encrypted;
        uint16_t code;
        const char* entry;
    };
    // The version is judged before the encryption: 50000 without encryption is refused for its
    // version, while 43000 without it is refused for the missing encryption. The values 39999 and
    // 50000 lie just outside the accepted major version, and 40800 lies inside it.
    const Case cases[] = {
        {39999, true, ZELTRA_REMOTEVERSION, "Connection rejected, incorrect client version"},
        {50000, false, ZELTRA_REMOTEVERSION, "Connection rejected, incorrect client version"},
        {43000, false, ZELTRA_REMOTEENCRYPTREQ, "Admin connection rejected, encrypted connection required"},
        {40800, true, 0, "Admin connection accepted"},
    };
    for (const Case& c : cases) {
        TAdminClient admin(clientEngine, AdminPort(), c.version);
        const TReply reply = admin.Connect(c.encrypted);
        EXPECT_EQ(reply.Code, c.code) << c.version;
        // Waiting for the entry keeps the check independent of whether the reply or the log
        // message comes first.
        EXPECT_TRUE(WaitForMessage(c.entry)) << c.entry;
        if (c.code != 0) {
            EXPECT_TRUE(admin.ClosedByServer()) << c.version;
        }
    }
    // The main server's connection limit is not the admin server's.
    auto main = MainClient("bob", "pw");
    TAdminClient admin(clientEngine, AdminPort());
    EXPECT_EQ(admin.Connect().Code, 0);
}

TEST_F(AdminServer, OnlyAdministratorsLogInAndThreeRefusalsClose) {
    StartBoth();
    {
        TAdminClient admin(clientEngine, AdminPort());
        ASSERT_EQ(admin.Connect().Code, 0);
        // bob's password is right, so the refusal names the missing administrator right. A wrong
        // password and an unknown name share one code, which does not tell the client whether the
        // user exists. All three kinds count towards the limit of three.
        EXPECT_EQ(admin.Login("bob", "pw"), ZELTRA_REMOTENOTADMIN);
        EXPECT_EQ(admin.Login("Admin", "wrong"), ZELTRA_REMOTEINVLOGIN);
        EXPECT_EQ(admin.Login("nobody", "pw"), ZELTRA_REMOTEINVLOGIN);
        EXPECT_TRUE(admin.ClosedByServer());
    }
    // The server's threads add to the messages as well, so the list is read under its lock.
    std::lock_guard guard(lock);
    EXPECT_EQ(std::count(messages.begin(), messages.end(), "Invalid admin login"), 3);
}

TEST_F(AdminServer, TheLoginBlockIsReadInBothShapes) {
    StartBoth();
    // The flag chooses whether the login block carries a length. The request after the login shows
    // that the session is usable and that the rest of the stream is still read in step.
    for (const bool withLength : {false, true}) {
        TAdminClient admin(clientEngine, AdminPort());
        ASSERT_EQ(admin.Connect().Code, 0);
        EXPECT_EQ(admin.Login("Admin", kAdminPassword, withLength), 0) << withLength;
        EXPECT_EQ(admin.Request(REQUEST_GETUSERNAMES).Code, 0);
    }
}

TEST_F(AdminServer, AnAdministratorAtTheUsersLimitIsRefused) {
    StartBoth();
    auto admin = Admin();
    // The last argument is the user's connection limit, here 1, so the first login uses it up.
    ASSERT_EQ(admin->AddUser("ann", "a", true, 1), 0);
    TAdminClient first(clientEngine, AdminPort());
    first.Open("ann", "a");
    TAdminClient second(clientEngine, AdminPort());
    ASSERT_EQ(second.Connect().Code, 0);
    // A refusal at the limit leaves this connection open, and the same client can log in further
    // down without connecting again.
    EXPECT_EQ(second.Login("ann", "a"), ZELTRA_REMOTEMAXCONNECT);
    first.Drop();
    // The server notices the dropped connection in its own time. Logging in before the count is
    // back at 0 could be refused again.
    ASSERT_TRUE(WaitUntil([&] { return Connections("ann") == 0; }));
    EXPECT_EQ(second.Login("ann", "a"), 0);
}

TEST_F(AdminServer, AnAdminReconnectRefusedAtTheUsersLimitLeavesNoCountToRelease) {
    StartBoth();
    auto admin = Admin();
    ASSERT_EQ(admin->AddUser("ann", "a", true, 1), 0);
    // The tag 77 is used again by the reconnecting clients below. With another tag they would be
    // refused as strangers before the user's limit came into play.
    TAdminClient lost(clientEngine, AdminPort(), 43000, 77);
    lost.Open("ann", "a");
    lost.Drop();
    ASSERT_TRUE(WaitUntil([&] { return Connections("ann") == 0; }));
    TAdminClient holder(clientEngine, AdminPort());
    // Takes ann's single connection while the lost session still exists without one. A reconnect
    // of that session has to count a connection again and finds none free.
    holder.Open("ann", "a");
    // The second reconnect waits until the first one's connection has let
    // the session go, so everything that connection's end did is done.
    for (int n = 0; n < 2; ++n) {
        TAdminClient again(clientEngine, AdminPort(), 43000, 77);
        EXPECT_EQ(again.Remote().Reconnect(lost.SessionID(), true).Code, ZELTRA_REMOTEMAXCONNECT);
        EXPECT_TRUE(again.ClosedByServer());
    }
    // The remaining connection is the holder's. If a refused reconnect released a count that it
    // had never taken, this would read 0, and ann could then log in beyond her limit.
    EXPECT_EQ(Connections("ann"), 1);
}

TEST_F(AdminServer, ALoggedInAdminSessionIsTakenBackByAReconnect) {
    StartBoth();
    TAdminClient lost(clientEngine, AdminPort(), 43000, 78);
    lost.Open("Admin", kAdminPassword);
    lost.Drop();
    // The old connection must have ended before the session is claimed, or the attempts below
    // would race with its close.
    ASSERT_TRUE(WaitForMessage("Admin connection closed"));
    TAdminClient again(clientEngine, AdminPort(), 43000, 78);
    // The attempts go from refused to accepted on purpose: first without encryption, then with a
    // foreign tag, then with the right tag and encryption. The last one succeeding shows that the
    // refusals left the session in place.
    EXPECT_EQ(again.Remote().Reconnect(lost.SessionID(), false).Code, ZELTRA_REMOTEENCRYPTREQ);
    TAdminClient other(clientEngine, AdminPort(), 43000, 79);
    EXPECT_EQ(other.Remote().Reconnect(lost.SessionID(), true).Code, ZELTRA_REMOTECONNECT);
    TAdminClient same(clientEngine, AdminPort(), 43000, 78);
    ASSERT_EQ(same.Remote().Reconnect(lost.SessionID(), true).Code, 0);
    EXPECT_EQ(same.Request(REQUEST_GETUSERNAMES).Code, 0);
}

TEST_F(AdminServer, AUserNoLongerAnAdministratorIsRefusedAtTheNextRequest) {
    StartBoth();
    auto admin = Admin();
    // The right is lost in two ways, by changing the user and by deleting it, and both must give
    // the same refusal. ann stays logged in meanwhile, so the check cannot rest on what was true
    // at login.
    for (const bool deleteUser : {false, true}) {
        ASSERT_EQ(admin->AddUser("ann", "a", true), 0);
        TAdminClient ann(clientEngine, AdminPort());
        ann.Open("ann", "a");
        ASSERT_EQ(ann.Request(REQUEST_GETUSERNAMES).Code, 0);
        if (deleteUser) {
            ASSERT_EQ(admin->Request(REQUEST_DELETEUSER, {"ann"}).Code, 0);
        } else {
            ASSERT_EQ(admin
                          ->Request(REQUEST_MODIFYUSER,
                                    [](TMessageWriter& w) {
                                        w.WriteText("ann");
                                        w.WriteText("a");
                                        w.WriteText("");
                                        // This flag is what takes the administrator right away;
                                        // the user itself stays.
                                        w.WriteBool(false);
                                        w.WriteValue<uint16_t>(100);
                                    })
                          .Code,
                      0);
        }
        TReply refused = ann.Request(REQUEST_GETUSERNAMES);
        EXPECT_EQ(refused.Code, ZELTRA_REMOTENOTADMIN) << deleteUser;
        EXPECT_EQ(TAdminClient::ErrorMessage(refused),
                  "The user 'ann' is not authorized to perform administration functions on the database "
                  "server at '127.0.0.1'");
        // Clears the user away so that the next pass can add ann again; otherwise AddUser would
        // fail as a duplicate.
        if (!deleteUser) {
            ASSERT_EQ(admin->Request(REQUEST_DELETEUSER, {"ann"}).Code, 0);
        }
    }
}

TEST_F(AdminServer, UsersAreManagedAndNoStoredPasswordIsEverReturned) {
    StartBoth();
    auto admin = Admin();
    ASSERT_EQ(admin->AddUser("carol", "secret", false, 7), 0);
    // The user was added as "carol", so this lookup also shows that names are found regardless of
    // case.
    TReply user = admin->Request(REQUEST_GETUSER, {"CAROL"});
    ASSERT_EQ(user.Code, 0);
    // The replies are read strictly in order, and each read moves on to the next value. carol was
    // added with a password, yet both texts come back empty, followed by the administrator flag
    // and the limit.
    EXPECT_EQ(user.Params.ReadText(), "");
    EXPECT_EQ(user.Params.ReadText(), "");
    EXPECT_FALSE(user.Params.ReadBool());
    EXPECT_EQ(user.Params.ReadValue<uint16_t>(), 7);
    EXPECT_TRUE(user.Params.AtEnd());

    // A 4.08 client sends no limit (the user gets 100) and gets none back.
    auto old = Admin(40800);
    ASSERT_EQ(old->AddUser("dave", "d", false), 0);
    EXPECT_EQ(server->Configuration().GetUser("dave")->MaxConnections, 100);
    TReply oldUser = old->Request(REQUEST_GETUSER, {"dave"});
    ASSERT_EQ(oldUser.Code, 0);
    EXPECT_EQ(oldUser.Params.ReadText(), "");
    oldUser.Params.ReadText();
    oldUser.Params.ReadBool();
    // Being at the end here proves that the limit is left out for the older client. An extra value
    // would put such a client out of step.
    EXPECT_TRUE(oldUser.Params.AtEnd());

    TReply names = admin->Request(REQUEST_GETUSERNAMES);
    EXPECT_EQ(TAdminClient::ReadList(names.Params),
              (std::vector<std::string>{"Admin", "bob", "carol", "dave"}));
}

TEST_F(AdminServer, RefusedNamesAnswerTheirErrorsWordForWord) {
    StartBoth();
    auto admin = Admin();
    const std::string sales = folder / "sales";
    // These requests set up one database, one procedure, one event and their users, so that the
    // duplicate cases in the table have something to collide with. Each must succeed, or the later
    // refusals would come for other reasons.
    ASSERT_EQ(admin->Request(REQUEST_ADDDB, {"Sales", "", sales}).Code, 0);
    ASSERT_EQ(admin->SetRights(REQUEST_ADDDBUSER, "Sales", "bob", drRead), 0);
    ASSERT_EQ(admin->Request(REQUEST_ADDPROC, {"Nightly", ""}).Code, 0);
    ASSERT_EQ(admin->SetRights(REQUEST_ADDPROCUSER, "Nightly", "bob", prExecute), 0);
    // Writes a complete event even though the cases vary just the name, since the server reads the
    // fields by position and a missing one would shift those after it. Zeros are acceptable
    // values, as the addition of "Backup" below shows.
    const auto event = [](const char* name) {
        return [name](TMessageWriter& w) {
            w.WriteText(name);
            w.WriteText("");
            w.WriteValue<uint8_t>(0);
            for (int n = 0; n < 4; ++n) w.WriteValue<double>(0);
            w.WriteValue<uint16_t>(0);
            w.WriteParam(std::array<uint8_t, 7>{});
            w.WriteValue<uint8_t>(0);
            w.WriteValue<uint8_t>(0);
            w.WriteParam(std::array<uint8_t, 12>{});
        };
    };
    ASSERT_EQ(admin->Request(REQUEST_ADDEVENT, event("Backup")).Code, 0);
    const auto rights = [](const char* owner, const char* user) {
        // The writer runs after this function has returned, so it captures the two pointers by
        // value. They point to string literals, which outlive it.
        return [=](TMessageWriter& w) {
            w.WriteText(owner);
            w.WriteText(user);
            w.WriteValue<uint32_t>(1);
        };
    };
    const auto texts = [](std::vector<std::string> values) {
        // The capture copies the vector, because the parameter is gone by the time the writer
        // runs.
        return [=](TMessageWriter& w) {
            for (const std::string& value : values) w.WriteText(value);
        };
    };
    // Adding and modifying a user take the same fields, so one writer serves both requests.
    const auto user = [](const char* name) {
        return [=](TMessageWriter& w) {
            w.WriteText(name);
            w.WriteText("p");
            w.WriteText("");
            w.WriteBool(false);
            w.WriteValue<uint16_t>(1);
        };
    };
    struct Case {
        uint16_t request;
        std::function<void(TMessageWriter&)> params;
        uint16_t code;
        std::string message;
    };
    // The messages repeat the name as the client spelled it: adding "BOB" is refused because of
    // bob, but the text says 'BOB'. The names "memory" and "remote_QUERY" are refused like a blank
    // one although a good directory is given. "Other" is refused for its directory, since nothing
    // can be created below /proc.
    const std::vector<Case> cases = {
        {REQUEST_ADDUSER, user(""), 11290, "The user name is either invalid or blank"},
        {REQUEST_MODIFYUSER, user("zed"), 11291,
         "The user 'zed' does not exist on the database server at '127.0.0.1'"},
        {REQUEST_ADDUSER, user("BOB"), 11292,
         "The user 'BOB' already exists on the database server at '127.0.0.1'"},
        {REQUEST_ADDDB, texts({"memory", "", sales}), 11293,
         "The database name or directory is either invalid or blank"},
        {REQUEST_ADDDB, texts({"remote_QUERY", "", sales}), 11293,
         "The database name or directory is either invalid or blank"},
        {REQUEST_ADDDB, texts({"", "", sales}), 11293,
         "The database name or directory is either invalid or blank"},
        {REQUEST_ADDDB, texts({"Other", "", "/proc/no/such"}), 11293,
         "The database name or directory is either invalid or blank"},
        {REQUEST_GETDB, texts({"Nope"}), 11294,
         "The database 'Nope' does not exist on the database server at '127.0.0.1'"},
        {REQUEST_ADDDB, texts({"sales", "", sales}), 11295,
         "The database 'sales' already exists on the database server at '127.0.0.1'"},
        {REQUEST_ADDDBUSER, rights("Sales", ""), 11296, "The database user name is either invalid or blank"},
        {REQUEST_ADDDBUSER, rights("Nope", "bob"), 11294,
         "The database 'Nope' does not exist on the database server at '127.0.0.1'"},
        {REQUEST_MODIFYDBUSER, rights("Sales", "zed"), 11297,
         "The database user 'zed' does not exist for the database 'Sales' on the database server at "
         "'127.0.0.1'"},
        {REQUEST_ADDDBUSER, rights("Sales", "bob"), 11298,
         "The database user 'bob' already exists for the database 'Sales' on the database server at "
         "'127.0.0.1'"},
        {REQUEST_ADDPROC, texts({"", ""}), 11299, "The procedure name is either invalid or blank"},
        {REQUEST_GETPROC, texts({"Nope"}), 11300,
         "The procedure 'Nope' does not exist on the database server at '127.0.0.1'"},
        {REQUEST_ADDPROC, texts({"NIGHTLY", ""}), 11301,
         "The procedure 'NIGHTLY' already exists on the database server at '127.0.0.1'"},
        {REQUEST_ADDPROCUSER, rights("Nightly", ""), 11302,
         "The procedure user name is either invalid or blank"},
        {REQUEST_DELETEPROCUSER, texts({"Nightly", "zed"}), 11303,
         "The procedure user 'zed' does not exist for the database 'Nightly' on the database server at "
         "'127.0.0.1'"},
        {REQUEST_ADDPROCUSER, rights("Nightly", "bob"), 11304,
         "The procedure user 'bob' already exists for the database 'Nightly' on the database server at "
         "'127.0.0.1'"},
        {REQUEST_ADDEVENT, event(""), 11305, "The event name is either invalid or blank"},
        {REQUEST_GETEVENT, texts({"Nope"}), 11306,
         "The event 'Nope' does not exist on the database server at '127.0.0.1'"},
        {REQUEST_ADDEVENT, event("backup"), 11307,
         "The event 'backup' already exists on the database server at '127.0.0.1'"},
    };
    for (const Case& c : cases) {
        TReply reply = admin->Request(c.request, c.params);
        EXPECT_EQ(reply.Code, c.code) << c.message;
        // The text is compared along with the code because the server composes it from the names
        // in the request and its own address.
        EXPECT_EQ(TAdminClient::ErrorMessage(reply), c.message) << c.code;
    }
    // Nothing was changed by a refused request.
    EXPECT_EQ(server->Configuration().GetDatabaseNames("Admin", false), std::vector<std::string>{"Sales"});
    EXPECT_EQ(*server->Configuration().GetDatabaseUserNames("Sales"), std::vector<std::string>{"bob"});
}

TEST_F(AdminServer, RightsGivenChangedOrTakenApplyToAMainClientAtItsNextRequest) {
    StartBoth();
    auto admin = Admin();
    ASSERT_EQ(admin->AddUser("dora", "d", false), 0);
    ASSERT_EQ(admin->Request(REQUEST_ADDDB, {"Sales", "the sales", folder / "sales"}).Code, 0);
    // dora starts with the restore right, and the steps below take it away and give it back in
    // turn. She logs in once and opens the database once, so each answer depends on the rights
    // held at that moment and not on those at opening.
    ASSERT_EQ(admin->SetRights(REQUEST_ADDDBUSER, "Sales", "dora", drRead | drRestore), 0);
    TReply database = admin->Request(REQUEST_GETDB, {"sales"});
    ASSERT_EQ(database.Code, 0);
    EXPECT_EQ(database.Params.ReadText(), "the sales");
    EXPECT_EQ(database.Params.ReadText(), server->Configuration().GetDatabaseInfo("Sales")->Directory);

    auto dora = MainClient("dora", "d");
    TReply opened = dora->Exchange(REQUEST_OPENDATADIR, [](TMessageWriter& w) {
        w.WriteText("Sales");
        w.WriteBool(false);
    });
    ASSERT_EQ(opened.Code, 0);
    const auto handle = opened.Params.ReadValue<uint32_t>();
    // Reading a backup's facts needs the restore right on the open database.
    auto backupInfo = [&] {
        return dora
            ->Exchange(REQUEST_BACKUPINFO,
                       [&](TMessageWriter& w) {
                           w.WriteValue(handle);
                           // The test does not create this file. The request still answers 0 when
                           // the right is there, so the code reflects the right alone.
                           w.WriteText("none.zbk");
                       })
            .Code;
    };
    EXPECT_EQ(backupInfo(), 0);
    ASSERT_EQ(admin->SetRights(REQUEST_MODIFYDBUSER, "Sales", "dora", drRead), 0);
    EXPECT_EQ(backupInfo(), ZELTRA_REMOTENOTAUTH);
    ASSERT_EQ(admin->SetRights(REQUEST_MODIFYDBUSER, "Sales", "DORA", drRead | drRestore), 0);
    TReply rights = admin->Request(REQUEST_GETDBUSER, {"Sales", "dora"});
    EXPECT_EQ(rights.Params.ReadValue<uint32_t>(), drRead | drRestore);
    EXPECT_EQ(backupInfo(), 0);
    ASSERT_EQ(admin->Request(REQUEST_DELETEDBUSER, {"Sales", "dora"}).Code, 0);
    EXPECT_EQ(backupInfo(), ZELTRA_REMOTENOTAUTH);
    // Restore without the read right is enough for this request on the handle opened earlier.
    // Deleting the database user did not close that handle.
    ASSERT_EQ(admin->SetRights(REQUEST_ADDDBUSER, "Sales", "dora", drRestore), 0);
    EXPECT_EQ(backupInfo(), 0);
}

TEST_F(AdminServer, SettingsKeepTheirFloorAndTheSweepFollowsItsInterval) {
    StartBoth();
    auto admin = Admin();
    // The values go out in a fixed order, and each address list is preceded by its count: 2 for
    // the first and 1 for the second. A count that did not match its texts would put everything
    // after it out of step.
    auto modify = [&](uint16_t timeout, uint16_t interval) {
        return admin
            ->Request(REQUEST_MODIFYCONFIG,
                      [&](TMessageWriter& w) {
                          w.WriteBool(false);
                          w.WriteValue<uint16_t>(50);
                          w.WriteValue<uint16_t>(timeout);
                          w.WriteValue<uint16_t>(interval);
                          w.WriteValue<uint16_t>(0);
                          w.WriteValue<uint16_t>(0);
                          w.WriteText(folder.Path());
                          w.WriteValue<int32_t>(2);
                          w.WriteText("127.*");
                          w.WriteText("10.*");
                          w.WriteValue<int32_t>(1);
                          w.WriteText("10.1.*");
                      })
            .Code;
    };
    // A timeout of 10 is accepted and not refused, but the settings read back below show 60, the
    // lowest value kept. The interval of 0 comes back unchanged.
    ASSERT_EQ(modify(10, 0), 0);
    TReply settings = admin->Request(REQUEST_GETCONFIG);
    ASSERT_EQ(settings.Code, 0);
    EXPECT_FALSE(settings.Params.ReadBool());
    EXPECT_EQ(settings.Params.ReadValue<uint16_t>(), 50);
    EXPECT_EQ(settings.Params.ReadValue<uint16_t>(), 60);
    EXPECT_EQ(settings.Params.ReadValue<uint16_t>(), 0);
    // Read without a check, just to reach the value behind it.
    settings.Params.ReadValue<uint16_t>();
    EXPECT_EQ(settings.Params.ReadValue<uint16_t>(), 0);
    EXPECT_EQ(settings.Params.ReadText(), folder.Path());
    EXPECT_EQ(TAdminClient::ReadList(settings.Params), (std::vector<std::string>{"127.*", "10.*"}));
    EXPECT_EQ(TAdminClient::ReadList(settings.Params), std::vector<std::string>{"10.1.*"});

    // A dead session beyond MaxDeadSessions 0 goes at the first sweep the
    // new interval brings.
    DeadSession("bob", "pw");
    // The session is still counted while the interval is 0. The change to 1 therefore has to reach
    // the server while it is running.
    ASSERT_EQ(server->GetSessionCount(), 1);
    ASSERT_EQ(modify(60, 1), 0);
    EXPECT_TRUE(WaitUntil([&] { return server->GetSessionCount() == 0; }));
}

TEST_F(AdminServer, MainSessionsAreListedDisconnectedAndRemoved) {
    StartBoth();
    auto admin = Admin();
    auto live = MainClient("bob", "pw", 1);
    // The client is a temporary and is destroyed at the end of this statement, which drops its
    // connection without a logout. The session stays behind dead, and its number is taken before
    // that happens.
    const uint32_t dead = MainClient("bob", "pw", 2)->SessionID;
    // The drop is noticed asynchronously. Without this wait the connected count below could still
    // include the dead session.
    ASSERT_TRUE(WaitUntil([&] { return server->GetConnectedSessionCount() == 1; }));
    auto count = [&](uint16_t code) { return admin->Request(code).Params.ReadValue<int32_t>(); };
    EXPECT_EQ(count(REQUEST_GETSESSIONS), 2);
    EXPECT_EQ(count(REQUEST_GETCONNECTEDSESSIONS), 1);
    // Sessions are numbered from 1, so with two of them 0, -1 and 3 all lie outside. The answer is
    // then a single false with nothing behind it, and a client must read that flag before
    // expecting any details.
    for (const int32_t number : {0, -1, 3}) {
        TReply none =
            admin->Request(REQUEST_GETSESSIONINFO, [&](TMessageWriter& w) { w.WriteValue(number); });
        EXPECT_FALSE(none.Params.ReadBool()) << number;
        EXPECT_TRUE(none.Params.AtEnd()) << number;
    }
    TReply first =
        admin->Request(REQUEST_GETSESSIONINFO, [](TMessageWriter& w) { w.WriteValue<int32_t>(1); });
    ASSERT_TRUE(first.Params.ReadBool());
    // The live client logged in first and is therefore number 1.
    EXPECT_EQ(first.Params.ReadValue<uint32_t>(), live->SessionID);
    first.Params.ReadValue<double>();
    first.Params.ReadValue<double>();
    EXPECT_EQ(first.Params.ReadText(), "bob");
    EXPECT_EQ(first.Params.ReadText(), "127.0.0.1");
    EXPECT_FALSE(first.Params.ReadBool());
    EXPECT_EQ(first.Params.ReadText(), "127.0.0.1");

    auto act = [&](uint16_t code, uint32_t id) {
        // The reply carries a flag that says whether the session was found, as the repeated
        // removal below shows: the first gives true, the second false.
        return admin->Request(code, [&](TMessageWriter& w) { w.WriteValue(id); }).Params.ReadBool();
    };
    // Disconnecting a live session closes its connection and keeps it; its
    // user's connection is given back (bob's limit is 2).
    EXPECT_TRUE(act(REQUEST_DISCONNECTSESSION, live->SessionID));
    EXPECT_TRUE(live->ClosedByServer());
    EXPECT_EQ(count(REQUEST_GETSESSIONS), 2);
    EXPECT_EQ(count(REQUEST_GETCONNECTEDSESSIONS), 0);
    // A dead one stays as it is.
    EXPECT_TRUE(act(REQUEST_DISCONNECTSESSION, dead));
    EXPECT_EQ(count(REQUEST_GETSESSIONS), 2);
    EXPECT_TRUE(act(REQUEST_REMOVESESSION, dead));
    EXPECT_FALSE(act(REQUEST_REMOVESESSION, dead));
    EXPECT_EQ(SessionIDs(), std::vector<uint32_t>{live->SessionID});
    // Disconnecting the first client freed its connection, so these two logins bring bob to
    // exactly 2. MainClient checks the login code, so a count that had not been released would
    // fail here.
    auto two = MainClient("bob", "pw", 3);
    auto three = MainClient("bob", "pw", 4);
    EXPECT_TRUE(act(REQUEST_REMOVESESSION, three->SessionID));
    EXPECT_TRUE(three->ClosedByServer());
    EXPECT_EQ(count(REQUEST_GETCONNECTEDSESSIONS), 1);
    // Removing a connected session has to free the user's connection as well. One of the two is
    // left, and this login makes it 2 again; without the release it would be refused.
    auto four = MainClient("bob", "pw", 5);
}

TEST_F(AdminServer, DisconnectingABusySessionWaitsForItsRequestToEnd) {
    cursortest::StartedEngine();
    const std::string data = folder / "data";
    testing::MakeServedTables(data);
    StartBoth();
    ASSERT_TRUE(server->Configuration().AddDatabase("Data", "", data));
    ASSERT_TRUE(server->Configuration().AddDatabaseUser("Data", "bob", drRead | drBackup));
    auto admin = Admin();
    auto bob = MainClient("bob", "pw");
    TReply opened = bob->Exchange(REQUEST_OPENDATADIR, [](TMessageWriter& w) {
        w.WriteText("Data");
        w.WriteBool(false);
    });
    ASSERT_EQ(opened.Code, 0);
    const auto handle = opened.Params.ReadValue<uint32_t>();
    // The backup of the encrypted table asks the client for its password and
    // holds the session until the answer comes.
    std::mutex gateLock;
    std::condition_variable gateChanged;
    bool asked = false;
    bool open = false;
    // Called on the thread that sent the request, in the middle of the exchange. It reports that
    // the server is waiting and then blocks until the test opens the gate, which keeps the session
    // busy for as long as needed. It returns false, and the backup still ends with code 0.
    bob->Client().Events().Password = [&] {
        std::unique_lock guard(gateLock);
        asked = true;
        gateChanged.notify_all();
        // The condition is checked under the lock, so neither a spurious wake-up nor an early
        // notification lets the callback through at the wrong time.
        gateChanged.wait(guard, [&] { return open; });
        return false;
    };
    std::optional<uint16_t> backupCode;
    // The exchange does not return until the backup is over, so it needs a thread of its own; the
    // test has to go on and open the gate.
    std::thread request([&] {
        try {
            backupCode = bob->Exchange(REQUEST_BACKUP,
                                       [&](TMessageWriter& w) {
                                           w.WriteValue(handle);
                                           w.WriteText("secret.zbk");
                                           w.WriteText("");
                                           w.WriteValue<uint8_t>(0);
                                           w.WriteValue<int32_t>(1);
                                           w.WriteText("Secret");
                                           w.WriteBool(false);
                                           w.WriteBool(false);
                                       })
                             .Code;
        } catch (const std::exception&) {
            // The connection was taken away in the middle of the request.
        }
    });
    {
        std::unique_lock guard(gateLock);
        // The disconnect must not be sent before the backup is really under way, or it would find
        // an idle session and prove nothing. The time limit keeps a missing password question from
        // hanging the test.
        ASSERT_TRUE(gateChanged.wait_for(guard, std::chrono::minutes(1), [&] { return asked; }));
    }
    bool disconnected = false;
    // This request is answered after the backup has ended. Sent from the main thread, it would
    // wait for a gate that the same thread has yet to open.
    std::thread disconnect([&] {
        disconnected =
            admin
                ->Request(REQUEST_DISCONNECTSESSION, [&](TMessageWriter& w) { w.WriteValue(bob->SessionID); })
                .Params.ReadBool();
    });
    {
        // The flag changes under the lock, so the callback cannot test it, find it false and then
        // miss the notification.
        std::lock_guard guard(gateLock);
        open = true;
    }
    gateChanged.notify_all();
    // Both results are written by the threads and read here, which is sound only after the joins.
    request.join();
    disconnect.join();
    // A code of 0 means that the backup's own reply still reached the client before the connection
    // was closed. An empty value would mean that it was cut off.
    EXPECT_EQ(backupCode, std::optional<uint16_t>(0));
    EXPECT_TRUE(disconnected);
    EXPECT_TRUE(bob->ClosedByServer());
}

TEST_F(AdminServer, TheMainListenerCyclesWhileTheAdminServerStaysUp) {
    StartBoth();
    auto admin = Admin();
    // The uptime follows the test's clock, so the advance by 3 gives exactly 3. It is -1 while the
    // main listener is stopped and starts from 0 again after a restart, with no memory of the
    // earlier run.
    auto uptime = [&] { return admin->Request(REQUEST_GETUPTIME).Params.ReadValue<int64_t>(); };
    clock.Advance(3);
    EXPECT_EQ(uptime(), 3);
    ASSERT_EQ(admin->Request(REQUEST_STOPSERVER).Code, 0);
    EXPECT_EQ(uptime(), -1);
    EXPECT_EQ(Port(), 0);
    ASSERT_EQ(admin->Request(REQUEST_STARTSERVER).Code, 0);
    EXPECT_EQ(uptime(), 0);
    // The checks inside MainClient are the test here: they show that the restarted listener
    // accepts connections and logins again. The port is asked for anew at this call.
    MainClient("bob", "pw");
}

TEST_F(AdminServer, LogRecordsComeBackByteForByte) {
    std::vector<TServerLogRecord> records;
    // Both hooks refer to the local vector, so it must live as long as requests can come in. It is
    // filled before the servers start, and no thread reads it while it changes.
    engine.SetServerLogCountHook([&](int32_t& count) { count = static_cast<int32_t>(records.size()); });
    engine.SetServerLogRecordHook([&](int32_t number, TServerLogRecord& record) {
        // A number outside the list leaves the record as it was handed in. The check for number 5
        // below expects zeros, so the record must arrive here cleared.
        if (number >= 0 && number < static_cast<int32_t>(records.size())) record = records[number];
    });
    TServerLogRecord sample{};
    // Gives 1, 8, 15 and so on, wrapping past 255: n = 36 gives 253 and n = 37 gives 4.
    // Neighbouring bytes differ, so a shifted or swapped part of the record shows up.
    for (std::size_t n = 0; n < sample.size(); ++n) sample[n] = static_cast<uint8_t>(n * 7 + 1);
    records = {sample, TServerLogRecord{}};
    StartBoth();
    auto admin = Admin();
    EXPECT_EQ(admin->Request(REQUEST_GETLOGCOUNT).Params.ReadValue<int32_t>(), 2);
    for (const int32_t number : {0, 1, 5}) {
        TReply reply = admin->Request(REQUEST_GETLOGRECORD, [&](TMessageWriter& w) { w.WriteValue(number); });
        const std::span<const uint8_t> bytes = reply.Params.ReadParam();
        const TServerLogRecord expected = number == 0 ? sample : TServerLogRecord{};
        // The form with both end iterators compares the lengths too, so a shortened record would
        // not pass.
        EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), expected.begin(), expected.end())) << number;
    }
}

TEST_F(AdminServer, UnservedCodesGet11308AndLogoutClosesWithoutReply) {
    StartBoth();
    auto admin = Admin();
    // The casts give the list a single element type. The refusals do not end the session, as the
    // request for the server name right after them shows.
    for (const uint16_t code : {uint16_t{1171}, uint16_t{1181}, REQUEST_OPENCURSOR})
        EXPECT_EQ(admin->Request(code).Code, ZELTRA_REMOTEINVREQUEST) << code;
    EXPECT_EQ(admin->Request(REQUEST_GETSERVERNAME).Code, 0);
    // The result is dropped because no reply comes; the closed connection is the answer.
    admin->Request(REQUEST_LOGOUT);
    EXPECT_TRUE(admin->ClosedByServer());
    EXPECT_TRUE(WaitForMessage("Logout"));
}

TEST_F(AdminServer, AFailedSaveAnswers9218NamingTheFileAndTheChangeIsServed) {
    StartBoth();
    auto admin = Admin();
    faults::TFaultFileSystem faults;
    // Declared after the fault object, so it is destroyed before it and the file system in use
    // never refers to a dead object. Both come after the servers have started, which keeps the
    // start itself free of faults.
    faults::TFileSystemScope scope(faults);
    // Arms a single failure of a file creation, which hits the save caused by the next request. It
    // is disarmed straight afterwards so that the later save can succeed.
    faults.Arm({"create", faults::Op(faults::TFileOp::Create)}, 1);
    TReply refused = admin->Request(REQUEST_ADDPROC, {"Nightly", ""});
    faults.Disarm();
    EXPECT_EQ(refused.Code, ZELTRA_WRITEERR);
    const std::string file = server->ConfigFileName();
    EXPECT_EQ(TAdminClient::ErrorMessage(refused),
              "Error writing to the table or backup file '" + file + "'");
    // The new procedure is listed although its save failed: the change is made in memory first and
    // is not taken back.
    TReply names = admin->Request(REQUEST_GETPROCNAMES);
    EXPECT_EQ(TAdminClient::ReadList(names.Params), std::vector<std::string>{"Nightly"});
    // The next change saves both.
    ASSERT_EQ(admin->Request(REQUEST_ADDPROC, {"Weekly", ""}).Code, 0);
    // A second configuration reads the file from disk, so the check does not rest on what the
    // server holds in memory. The file name and the password have to be set before Load, which
    // needs both.
    TConfiguration reread(server->ServerLog(), engine);
    reread.SetFileName(file);
    reread.SetPassword("config secret");
    reread.Load();
    EXPECT_EQ(reread.GetProcedureNames("Admin", false), (std::vector<std::string>{"Nightly", "Weekly"}));
}

}  // namespace
}  // namespace zeltra
