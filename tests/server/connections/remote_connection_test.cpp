// The client's connection to the server object on 127.0.0.1, directly and
// through a recording proxy: connect, login, session parameters, pings,
// logout, and what a lost connection does to the request in flight.
#include "engine/wire/remote_connection.h"

#include <gtest/gtest.h>

#include "server/support/recording_proxy.h"
#include "server/support/server_fixture.h"

namespace zeltra {
namespace {

using testing::kWirePassword;
using testing::TRecordingProxy;

// The settings take the port as a parameter so that a test can aim the same login at the server
// itself or at a proxy in front of it.
class RemoteConnection : public DataServer {
protected:
    // The encryption password is set even when encrypted is false, because the login block is
    // enciphered on a clear connection too.
    TRemoteSettings Remote(uint16_t port, bool encrypted = false) {
        return TRemoteSettings{.Address = "127.0.0.1",
                               .Port = port,
                               .User = "Admin",
                               .Password = "admin secret",
                               .Timeout = 60,
                               .Encryption = encrypted,
                               .EncryptionPassword = kWirePassword};
    }

    // Serves as the ordinary request after a login. Its code, REQUEST_SESSIONPARAMS, is what the
    // tests with a proxy cut on and count, so it should stay a single request.
    static void SendParams(TRemoteConnection& connection) {
        connection.SendSessionParams({.LockRetryCount = 3, .LockWaitTime = 50, .ProgressSteps = 20});
    }
};

TEST_F(RemoteConnection, ConnectsLogsInSendsItsSettingsAndLogsOutPlainAndEncrypted) {
    Start();
    for (bool encrypted : {false, true}) {
        TRemoteConnection connection(clientEngine, Remote(Port(), encrypted));
        connection.Connect();
        // The session number is already there after Connect, before any login.
        EXPECT_NE(connection.SessionID(), 0u);
        EXPECT_EQ(connection.ServerVersion(), 43000);
        EXPECT_EQ(connection.ServerOption(), 2);
        connection.Login();
        SendParams(connection);
        EXPECT_EQ(server->GetSessionCount(), 1) << encrypted;
        connection.Logout();
        EXPECT_FALSE(connection.Connected());
        // The server drops the session on its own side, possibly after Logout has returned.
        // Without this wait the second pass could still count the first session and find 2 instead
        // of 1.
        EXPECT_TRUE(WaitUntil([&] { return server->GetSessionCount() == 0; })) << encrypted;
    }
}

TEST_F(RemoteConnection, RefusalsComeBackAsTheServersCodes) {
    Start();
    TRemoteSettings wrongUser = Remote(Port());
    wrongUser.Password = "wrong";
    TRemoteConnection refused(clientEngine, wrongUser);
    // Connecting succeeds despite the wrong password, since the user is checked only by Login. The
    // refusal then also closes the connection, as the check after the catch requires.
    refused.Connect();
    try {
        refused.Login();
        FAIL() << "logged in with a wrong password";
    } catch (const EZELTRAEngineError& e) {
        EXPECT_EQ(e.ErrorCode, ZELTRA_REMOTEINVLOGIN);
    }
    EXPECT_FALSE(refused.Connected());

    // The port is read while the server still runs. After StopServer nobody listens on it, so the
    // failure comes from Connect and carries a different code from a refused login.
    TRemoteSettings nobodyListens = Remote(Port());
    server->StopServer();
    TRemoteConnection unreachable(clientEngine, nobodyListens);
    try {
        unreachable.Connect();
        FAIL() << "connected to a stopped server";
    } catch (const EZELTRAEngineError& e) {
        EXPECT_EQ(e.ErrorCode, ZELTRA_REMOTECONNECT);
    }
}

TEST_F(RemoteConnection, TheConnectExchangeIsClearTheNextRequestEncipheredAndTheLoginBlockAlways) {
    Start();
    TRecordingProxy proxy(Port());
    for (bool encrypted : {false, true}) {
        TRemoteSettings remote = Remote(proxy.Port(), encrypted);
        // The block written out as clearBlock below belongs to exactly this user and password, so
        // changing either means changing those bytes too. The login may fail, because only the
        // recorded bytes matter here.
        remote.User = "Admin";
        remote.Password = "Plinvet";
        TRemoteConnection connection(clientEngine, remote);
        connection.Connect();
        EXPECT_THROW(connection.Login(), EZELTRAEngineError) << "Plinvet is not this server's password";
    }
    const std::vector<TRecordingProxy::TMessage> messages = proxy.Messages();
    // Each pass leaves two messages, connect and login: 0 and 1 come from the clear connection, 2
    // and 3 from the encrypted one.
    ASSERT_EQ(messages.size(), 4u);
    const std::vector<uint8_t> clearBlock{0x05, 0x41, 0x64, 0x6D, 0x69, 0x6E, 0x07, 0x50,
                                          0x6C, 0x69, 0x6E, 0x76, 0x65, 0x74, 0x00, 0x00};
    // Looks for the block at any position, so the test does not depend on where it lies within the
    // request.
    auto contains = [](const std::vector<uint8_t>& bytes, const std::vector<uint8_t>& part) {
        return std::search(bytes.begin(), bytes.end(), part.begin(), part.end()) != bytes.end();
    };
    // EncryptBlock works in place, so it gets a copy and clearBlock stays available for the
    // searches that must not find it.
    std::vector<uint8_t> enciphered = clearBlock;
    TWireCipher(clientEngine, WireKeyOf(kWirePassword)).EncryptBlock(enciphered);
    EXPECT_EQ(messages[0].ClearCode(), REQUEST_CONNECTPARAMS);
    EXPECT_EQ(messages[1].ClearCode(), REQUEST_LOGIN) << "a clear connection's login request";
    EXPECT_TRUE(contains(messages[1].Bytes, enciphered));
    EXPECT_FALSE(contains(messages[1].Bytes, clearBlock));
    EXPECT_EQ(messages[2].ClearCode(), REQUEST_CONNECTPARAMS) << "the connect exchange is always clear";
    // ClearCode reads the code as if the message were in clear. On an enciphered message it
    // therefore yields something other than the login code.
    EXPECT_NE(messages[3].ClearCode(), REQUEST_LOGIN)
        << "after an encrypted connect, requests are enciphered";
    EXPECT_FALSE(contains(messages[3].Bytes, clearBlock));
}

TEST_F(RemoteConnection, AReplyLostAfterTheWholeRequestReconnectsToTheSameSessionAndRaises11276) {
    Start();
    TRecordingProxy proxy(Port());
    TRemoteConnection connection(clientEngine, Remote(proxy.Port()));
    connection.Connect();
    connection.Login();
    const uint32_t sessionID = connection.SessionID();
    // The proxy passes the whole request on and then cuts, so the client cannot know whether the
    // server carried it out. That is why the call raises an error and leaves repeating it to the
    // caller, instead of sending it a second time by itself.
    proxy.CutAfterRequest(REQUEST_SESSIONPARAMS);
    try {
        SendParams(connection);
        FAIL() << "the reply came through";
    } catch (const EZELTRAEngineError& e) {
        EXPECT_EQ(e.ErrorCode, ZELTRA_REMOTECOMMLOST);
    }
    EXPECT_TRUE(WaitForMessage("Re-connection accepted"));
    // The failed call has already reconnected, so the same object can be used again without a new
    // Connect or Login.
    SendParams(connection);
    EXPECT_EQ(connection.SessionID(), sessionID);
    EXPECT_EQ(server->GetSessionCount(), 1);
    const auto messages = proxy.Messages();
    std::size_t sessionParams = 0;
    for (const auto& message : messages) sessionParams += message.ClearCode() == REQUEST_SESSIONPARAMS;
    EXPECT_EQ(sessionParams, 2u) << "sent once before the cut, once by the caller";
    // Connections are numbered from 0 here, so the one opened after the cut is 1.
    EXPECT_EQ(messages.back().Connection, 1) << "on the new connection";
}

TEST_F(RemoteConnection, AConnectionFoundClosedBeforeTheRequestIsOpenedAgainAndTheRequestSentOnce) {
    Start();
    TRecordingProxy proxy(Port());
    TRemoteConnection connection(clientEngine, Remote(proxy.Port()));
    connection.Connect();
    connection.Login();
    proxy.CutAll();
    // Waits until the server has noticed the cut. The session itself is kept and merely counts as
    // not connected, which is what lets the client take it back.
    ASSERT_TRUE(WaitUntil([&] { return server->GetConnectedSessionCount() == 0; }));
    // No exception is expected, unlike after a lost reply: nothing of this request had been sent
    // when the connection was found closed, so sending it after the reconnect cannot run it twice.
    SendParams(connection);
    const auto messages = proxy.Messages();
    ASSERT_GE(messages.size(), 2u);
    // The last two messages show the order: first the session is taken back, then the request goes
    // out.
    EXPECT_EQ(messages[messages.size() - 2].ClearCode(), REQUEST_RECONNECT);
    EXPECT_EQ(messages.back().ClearCode(), REQUEST_SESSIONPARAMS);
    std::size_t sessionParams = 0;
    for (const auto& message : messages) sessionParams += message.ClearCode() == REQUEST_SESSIONPARAMS;
    EXPECT_EQ(sessionParams, 1u);
}

TEST_F(RemoteConnection, PingsRunOnlyWhileLoggedInAndOneThreadAfterAnIntervalChange) {
    Start();
    TRecordingProxy proxy(Port());
    TRemoteSettings remote = Remote(proxy.Port());
    remote.Ping = true;
    remote.PingInterval = 1;
    TRemoteConnection connection(clientEngine, remote);
    connection.Connect();
    ASSERT_TRUE(proxy.WaitForMessages(1));
    connection.Login();
    // Four messages are the connect, the login and at least two pings.
    ASSERT_TRUE(proxy.WaitForMessages(4)) << "pings after the login";
    // Changes the interval twice in quick succession and ends at the starting value. The two
    // further messages awaited below show that pinging goes on after the changes.
    connection.SetRemotePingInterval(2);
    connection.SetRemotePingInterval(1);
    const std::size_t before = proxy.Messages().size();
    ASSERT_TRUE(proxy.WaitForMessages(before + 2));
    connection.Logout();
    // The logout has to be the last message recorded before the list is copied, because the checks
    // below treat the final entry as the logout.
    ASSERT_TRUE(WaitUntil([&] { return proxy.Messages().back().ClearCode() == REQUEST_LOGOUT; }));
    const auto messages = proxy.Messages();
    EXPECT_EQ(messages[0].ClearCode(), REQUEST_CONNECTPARAMS);
    EXPECT_EQ(messages[1].ClearCode(), REQUEST_LOGIN) << "no ping before the login";
    // The bound i + 1 leaves out the last message. With 7 recorded, indexes 2 to 5 must be pings
    // and 6 is the logout.
    for (std::size_t i = 2; i + 1 < messages.size(); ++i)
        EXPECT_EQ(messages[i].ClearCode(), REQUEST_PING) << i;
    EXPECT_EQ(messages.back().ClearCode(), REQUEST_LOGOUT);
}

}  // namespace
}  // namespace zeltra
