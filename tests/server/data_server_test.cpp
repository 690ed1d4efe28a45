// The server object and its dispatcher on 127.0.0.1: connect, login, logout,
// reconnect and session parameters from real client connections, and the
// session lists with the dead-session sweep under an injected clock.
#include "engine/server/data_server.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <set>

#include "engine/server/connections/server_thread.h"
#include "platform/rtl/clock.h"
#include "server/support/remote_client.h"
#include "server/support/server_fixture.h"
#include "support/temp_folder.h"

namespace zeltra {
namespace {

using namespace std::chrono_literals;
using testing::kWirePassword;
using testing::TRemote;
using testing::TReply;

// Checks a data server from outside, through real TCP clients, and from inside, through its
// counts, session list and log messages. The usual test adjusts the settings, calls Start, drives
// TRemote clients and compares their reply codes with what the server object reports. A logged-in
// session outlives a connection that is lost without a logout, which the reconnect and sweep tests
// build on with DeadSession. The server handles the end of a connection in its own time, so counts
// that follow one are polled with WaitUntil, whereas uptime and session age move by clock.Advance.
TEST(ServerConfigFileName, TakesTheScfExtensionInLowerCaseOrAppendsIt) {
    // Blanks around the name are dropped, and an empty name gets the default. Server.SCF keeps its
    // stem and only the ending turns to lower case, while server.cfg keeps its own ending and gets
    // .scf added. The dot in /data/my.server/x belongs to a folder and does not count as an
    // extension.
    const std::pair<const char*, const char*> cases[] = {{"", "dbsrvr.scf"},
                                                         {"  ", "dbsrvr.scf"},
                                                         {"Server.SCF", "Server.scf"},
                                                         {"server.cfg", "server.cfg.scf"},
                                                         {" /data/my.server/x ", "/data/my.server/x.scf"}};
    for (const auto& [given, expected] : cases) EXPECT_EQ(ServerConfigFileName(given), expected) << given;
}

TEST_F(DataServer, UptimeIsMinusOneWhileStoppedAndAStopTwiceWritesOneEntry) {
    Start({}, false);
    EXPECT_EQ(server->GetUptime(), -1);
    server->StartServer();
    EXPECT_EQ(server->GetUptime(), 0);
    clock.Advance(5);
    EXPECT_EQ(server->GetUptime(), 5);
    const std::string stopping = "Stopping server on address 127.0.0.1 and port 0";
    server->StopServer();
    server->StopServer();
    EXPECT_EQ(server->GetUptime(), -1);
    EXPECT_EQ(Count(stopping), 1u);
    EXPECT_EQ(Count("Starting server on address 127.0.0.1 and port 0"), 1u);
}

TEST_F(DataServer, DefaultSecretsGiveWarningsAtStartWithoutShowingThem) {
    settings.Administrator = {};
    settings.EncryptionPassword = "";
    settings.ConfigFileName = folder / "defaults";
    server = std::make_unique<TDataServer>(engine, settings);
    EXPECT_EQ(Count("The wire encryption password is empty or the default one"), 1u);
    EXPECT_EQ(Count("The configuration password is empty or the default one"), 1u);
    EXPECT_EQ(Count("The administrator \"Admin\" still has the default password"), 1u);
    for (const std::string& message : messages) {
        EXPECT_EQ(message.find("Plinvet"), std::string::npos) << message;
        EXPECT_EQ(message.find("quintorbale"), std::string::npos) << message;
    }
}

TEST_F(DataServer, SecretsOfTheirOwnGiveNoWarning) {
    Start();
    // Each of the three warnings in the test above has the word default in its text, so its
    // absence from every message rules out all three.
    for (const std::string& message : messages)
        EXPECT_EQ(message.find("default"), std::string::npos) << message;
}

TEST_F(DataServer, ClientVersionsAndTheConnectReply) {
    Start();
    {
        TRemote remote(clientEngine, Port());
        EXPECT_EQ(remote.Connect(50000).Code, ZELTRA_REMOTEVERSION);
        EXPECT_TRUE(remote.ClosedByServer());
    }
    // 42200 and 42300 lie on either side of a format change: from 42300 on, the reply has a 32-bit
    // value between the 64-bit 43000 and the edition tag. AtEnd below catches a field sent to a
    // client that does not know it.
    for (int64_t version : {40000, 42200, 42300}) {
        TRemote remote(clientEngine, Port());
        TReply reply = remote.Connect(version);
        ASSERT_EQ(reply.Code, 0) << version;
        EXPECT_NE(remote.SessionID, 0u);
        EXPECT_EQ(reply.Params.ReadValue<int64_t>(), 43000);
        if (version >= 42300) {
            EXPECT_EQ(reply.Params.ReadValue<int32_t>(), 2);
        }
        EXPECT_EQ(reply.Params.ReadText(), kEditionTag) << version;
        EXPECT_TRUE(reply.Params.AtEnd());
    }
}

TEST_F(DataServer, RequestsBeforeLoginAndWithoutHandlerGet11308AndKeepTheConnection) {
    Start();
    TRemote remote(clientEngine, Port());
    EXPECT_EQ(remote.Exchange(60).Code, ZELTRA_REMOTEINVREQUEST) << "no session yet";
    ASSERT_EQ(remote.Connect().Code, 0);
    EXPECT_EQ(remote.Exchange(60).Code, ZELTRA_REMOTEINVREQUEST);
    // A refused connect must leave the session as it was: the login that follows still works, and
    // the count of 1 at the end shows that no second session was made.
    EXPECT_EQ(remote.Connect().Code, ZELTRA_REMOTEINVREQUEST) << "a second connect changes nothing";
    ASSERT_EQ(remote.Login("Admin", "admin secret"), 0);
    EXPECT_EQ(remote.Login("Admin", "admin secret"), ZELTRA_REMOTEINVREQUEST) << "already logged in";
    EXPECT_EQ(remote.Exchange(770).Code, ZELTRA_REMOTEINVREQUEST);
    // A connection that already has a session cannot take one back, not even its own.
    EXPECT_EQ(remote.Reconnect(remote.SessionID).Code, ZELTRA_REMOTEINVREQUEST);
    remote.Exchange(REQUEST_PING);
    const TReply params = remote.Exchange(REQUEST_SESSIONPARAMS, [](TMessageWriter& w) {
        w.WriteBool(true);
        w.WriteBool(true);
        w.WriteValue<uint8_t>(5);
        w.WriteValue<uint16_t>(200);
        w.WriteValue<uint8_t>(1);
        w.WriteValue<uint16_t>(10);
    });
    EXPECT_EQ(params.Code, 0);
    EXPECT_EQ(server->GetSessionCount(), 1);
}

TEST_F(DataServer, EncryptedConnectionsLogInAndAnEncryptedOnlyServerRefusesClearOnes) {
    settings.EncryptedOnly = true;
    Start();
    {
        TRemote clear(clientEngine, Port());
        EXPECT_EQ(clear.Connect(43000, false).Code, ZELTRA_REMOTEENCRYPTREQ);
        EXPECT_TRUE(clear.ClosedByServer());
    }
    TRemote remote(clientEngine, Port());
    ASSERT_EQ(remote.Connect(43000, true).Code, 0);
    EXPECT_EQ(remote.Login("bob", "pw"), 0);
    EXPECT_EQ(remote.Exchange(770).Code, ZELTRA_REMOTEINVREQUEST);
}

TEST_F(DataServer, ThreeRefusedLoginsEndTheConnection) {
    Start();
    TRemote remote(clientEngine, Port());
    ASSERT_EQ(remote.Connect().Code, 0);
    // Three different names are used, so the limit belongs to the connection and not to a user. An
    // unknown name gets the same code as a wrong password.
    EXPECT_EQ(remote.Login("bob", "wrong"), ZELTRA_REMOTEINVLOGIN);
    EXPECT_EQ(remote.Login("Admin", "Plinvet"), ZELTRA_REMOTEINVLOGIN)
        << "the built-in password is a setting";
    EXPECT_EQ(remote.Login("nobody", "pw"), ZELTRA_REMOTEINVLOGIN);
    EXPECT_TRUE(remote.ClosedByServer());
    // The client can see the close before the server has dropped the session, hence the wait
    // instead of a plain comparison.
    EXPECT_TRUE(WaitUntil([&] { return server->GetSessionCount() == 0; }))
        << "a session that never logged in goes with its connection";
}

TEST_F(DataServer, TheUsersConnectionLimitRefusesALoginUntilAConnectionEnds) {
    Start();
    TRemote first(clientEngine, Port());
    TRemote second(clientEngine, Port());
    TRemote third(clientEngine, Port());
    // All three connect before anyone logs in: the limit, two for bob here, is applied at the
    // login, so a mere connection takes no place.
    for (TRemote* remote : {&first, &second, &third}) ASSERT_EQ(remote->Connect().Code, 0);
    EXPECT_EQ(first.Login("bob", "pw"), 0);
    EXPECT_EQ(second.Login("bob", "pw"), 0);
    EXPECT_EQ(third.Login("bob", "pw"), ZELTRA_REMOTEMAXCONNECT);
    first.Exchange(REQUEST_LOGOUT);
    EXPECT_TRUE(first.ClosedByServer()) << "logout has no reply";
    ASSERT_TRUE(WaitUntil([&] { return server->GetSessionCount() == 2; }));
    EXPECT_EQ(third.Login("bob", "pw"), 0);
    EXPECT_EQ(server->GetSessionCount(), 2);
}

TEST_F(DataServer, ALostConnectionsSessionIsTakenBackOnlyByTheSameClient) {
    Start();
    const uint32_t sessionID = DeadSession("bob", "pw");
    EXPECT_EQ(server->GetSessionCount(), 1);
    {
        TRemote otherProcess(clientEngine, Port(), 4712);
        EXPECT_EQ(otherProcess.Reconnect(sessionID).Code, ZELTRA_REMOTECONNECT);
        EXPECT_TRUE(otherProcess.ClosedByServer());
    }
    TRemote same(clientEngine, Port(), 4711, "host12345");
    ASSERT_EQ(same.Reconnect(sessionID).Code, 0);
    EXPECT_EQ(same.Exchange(770).Code, ZELTRA_REMOTEINVREQUEST) << "still logged in";
    EXPECT_EQ(server->GetConnectedSessionCount(), 1);
}

TEST_F(DataServer, AReconnectRefusedAtTheUsersLimitLeavesNoCountToRelease) {
    Start();
    const uint32_t sessionID = DeadSession("bob", "pw");
    TRemote other1(clientEngine, Port(), 1);
    TRemote other2(clientEngine, Port(), 2);
    // bob's dead session takes no place in his limit of two, so both logins succeed and fill it.
    for (TRemote* remote : {&other1, &other2}) {
        ASSERT_EQ(remote->Connect().Code, 0);
        ASSERT_EQ(remote->Login("bob", "pw"), 0);
    }
    {
        TRemote again(clientEngine, Port());
        // The refused reconnect must not give back a place it never got. If it did, bob's count
        // would go from 2 to 1 here, to 0 after the logout and to 1 after the next reconnect, and
        // the last login would be accepted instead of refused.
        EXPECT_EQ(again.Reconnect(sessionID).Code, ZELTRA_REMOTEMAXCONNECT);
        EXPECT_TRUE(again.ClosedByServer());
    }
    ASSERT_TRUE(WaitUntil([&] { return server->GetConnectedSessionCount() == 2; }));
    other1.Exchange(REQUEST_LOGOUT);
    ASSERT_TRUE(other1.ClosedByServer());
    ASSERT_TRUE(WaitUntil([&] { return server->GetSessionCount() == 2; }));
    // One of bob's two connections is free again, and only one.
    TRemote back(clientEngine, Port());
    ASSERT_EQ(back.Reconnect(sessionID).Code, 0);
    TRemote fourth(clientEngine, Port(), 3);
    ASSERT_EQ(fourth.Connect().Code, 0);
    EXPECT_EQ(fourth.Login("bob", "pw"), ZELTRA_REMOTEMAXCONNECT);
}

TEST_F(DataServer, AConnectionFromABlockedAddressIsRefused) {
    TConfigSettings configSettings;
    // The star matches the last part of the client's address, 127.0.0.1. A blocked client still
    // gets its connect answered with a code before the connection is closed.
    configSettings.BlockedAddresses = {"127.0.0.*"};
    Start(configSettings);
    TRemote remote(clientEngine, Port());
    EXPECT_EQ(remote.Connect().Code, ZELTRA_REMOTEADDRESSBLOCK);
    EXPECT_TRUE(remote.ClosedByServer());
}

TEST_F(DataServer, SessionIDsAreNonzeroAndDistinct) {
    Start();
    // The clients are kept to the end of the test, so the eight sessions exist at the same time
    // and an ID in use cannot be handed out again unnoticed.
    std::vector<std::unique_ptr<TRemote>> remotes;
    std::set<uint32_t> ids;
    for (int i = 0; i < 8; ++i) {
        remotes.push_back(std::make_unique<TRemote>(clientEngine, Port()));
        ASSERT_EQ(remotes.back()->Connect().Code, 0);
        EXPECT_NE(remotes.back()->SessionID, 0u);
        ids.insert(remotes.back()->SessionID);
    }
    EXPECT_EQ(ids.size(), 8u);
}

TEST_F(DataServer, AnEngineRunningAsAServerMakesOneStartsItsListenersAndStopsThem) {
    // Here the engine makes the server itself, out of two sources: the administrator's password
    // from this call, and the addresses, file name and other passwords from the settings passed to
    // Startup.
    InstallDataServer(engine, {.Administrator = {.Password = "admin secret"}});
    TServerSettings engineSettings;
    engineSettings.ServerMainAddress = "127.0.0.1";
    engineSettings.ServerAdminAddress = "127.0.0.1";
    engineSettings.ServerConfigFileName = folder / "engine";
    engineSettings.ServerConfigPassword = "config secret";
    engineSettings.ServerEncryptionPassword = kWirePassword;
    engine.Startup("", engineSettings);
    engine.StartAdminServer();
    engine.StartMainServer();
    EXPECT_EQ(Count("Starting admin server on address 127.0.0.1 and port 0"), 1u);
    EXPECT_EQ(Count("Starting server on address 127.0.0.1 and port 0"), 1u);
    engine.Shutdown();
    EXPECT_EQ(Count("Stopping server on address 127.0.0.1 and port 0"), 1u);
    EXPECT_EQ(Count("Stopping admin server on address 127.0.0.1 and port 0"), 1u);
}

// The IDs keep the order in which the connections ended, oldest first; the first sweep test
// depends on it when it names the survivors.
class DeadSessions : public DataServer {
protected:
    // Logged-in sessions A, B, ... whose connections then ended, in that order.
    std::vector<uint32_t> MakeDeadSessions(int count) {
        std::vector<uint32_t> ids;
        for (int i = 0; i < count; ++i)
            ids.push_back(DeadSession("Admin", "admin secret", static_cast<uint32_t>(i)));
        return ids;
    }
};

TEST_F(DeadSessions, BeyondMaxDeadSessionsTheNewestGoFirst) {
    TConfigSettings configSettings;
    configSettings.MaxDeadSessions = 2;
    // An expiration of 0 removes nothing in this test, so the maximum alone decides: of five
    // sessions the third, fourth and fifth go, and the two longest dead stay.
    configSettings.DeadSessionExpiration = 0;
    Start(configSettings);
    const std::vector<uint32_t> ids = MakeDeadSessions(5);
    EXPECT_EQ(server->GetSessionCount(), 5);
    server->RemoveDeadSessions();
    EXPECT_EQ(SessionIDs(), (std::vector<uint32_t>{ids[0], ids[1]}));
    EXPECT_EQ(Count("Dead session removed"), 3u);
}

TEST_F(DeadSessions, ASessionGoesWhenItsAgeIsAboveTheExpiration) {
    TConfigSettings configSettings;
    configSettings.DeadSessionExpiration = 30;
    Start(configSettings);
    const std::vector<uint32_t> ids = MakeDeadSessions(1);
    // The age has to exceed the expiration, not just reach it: 30 > 30 is false and the session
    // stays, 31 > 30 removes it.
    clock.Advance(30);
    server->RemoveDeadSessions();
    EXPECT_EQ(SessionIDs(), ids) << "exactly 30 seconds stays";
    clock.Advance(1);
    server->RemoveDeadSessions();
    EXPECT_TRUE(SessionIDs().empty());
}

TEST_F(DataServer, GetSessionInfoAnswersOnlyForNumbersOfSessions) {
    Start();
    TRemote remote(clientEngine, Port());
    ASSERT_EQ(remote.Connect().Code, 0);
    TSessionInfo info;
    // The number is a position counted from 1, not a session ID: with one session only 1 is valid,
    // and 2 is already past the end.
    for (int32_t number : {0, -1, 2}) EXPECT_FALSE(server->GetSessionInfo(number, info)) << number;
    ASSERT_TRUE(server->GetSessionInfo(1, info));
    EXPECT_EQ(info.SessionID, remote.SessionID);
    EXPECT_EQ(info.Address, "127.0.0.1");
}

TEST_F(DataServer, StoppingClosesEveryConnectionAndKeepsTheSessions) {
    Start();
    TRemote remote(clientEngine, Port());
    ASSERT_EQ(remote.Connect().Code, 0);
    ASSERT_EQ(remote.Login("bob", "pw"), 0);
    server->StopServer();
    EXPECT_TRUE(remote.ClosedByServer());
    // No wait is needed here: once the client has seen the close after StopServer, the session
    // must already be without a connection but still listed.
    EXPECT_EQ(server->GetSessionCount(), 1);
    EXPECT_EQ(server->GetConnectedSessionCount(), 0);
}

}  // namespace
}  // namespace zeltra
