// What a lost connection does to a remote database's request in flight,
// through a proxy that cuts connections, and when a session's progress
// handlers hear of a transfer.
#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

#include "engine/storage/tables/data_directory.h"
#include "engine/wire/remote_connection.h"
#include "server/support/recording_proxy.h"
#include "server/support/served_data.h"

namespace zeltra {
namespace {

using testing::TRecordingProxy;

// The session is created by clientEngine and given back to it in TearDown. A test's proxy is a
// local of the test body, so it is already gone when the session is freed.
class RemoteExchange : public ServedData {
protected:
    void SetUp() override { ServeData(); }
    void TearDown() override {
        // Stays null in a test that works with a bare connection and never calls OpenData.
        if (session != nullptr) clientEngine.FreeSession(session);
    }

    // A logged-in session of bob through the proxy (in clear, so the proxy reads the codes).
    TDataDirectory& OpenData(uint16_t port) {
        // The pointer is stored before the directory is opened, so TearDown frees the session even
        // if the opening throws.
        session = &LoggedInSession(*clientEngine.CreateSession<TDataSession>(), {.Port = port});
        return session->OpenDataDirectory("Data", "", false, false);
    }

    static std::size_t CountOf(const std::vector<TRecordingProxy::TMessage>& messages, uint16_t code) {
        std::size_t count = 0;
        for (const auto& message : messages) count += message.ClearCode() == code;
        return count;
    }

    TDataSession* session = nullptr;
};

TEST_F(RemoteExchange, ADatabaseRequestWhoseReplyIsLostReconnectsRaises11276AndTheNextOneWorks) {
    TRecordingProxy proxy(Port());
    TDataDirectory& data = OpenData(proxy.Port());
    const uint32_t sessionID = session->RemoteConnection()->SessionID();
    // Set only after the directory is open, so the cut hits the first TableExists and none of the
    // requests that prepare it.
    proxy.CutAfterRequest(REQUEST_TABLEEXISTS);
    try {
        data.TableExists("Leave", false, false);
        FAIL() << "the reply came through";
    } catch (const EZELTRAEngineError& e) {
        EXPECT_EQ(e.ErrorCode, ZELTRA_REMOTECOMMLOST);
    }
    // The same directory object is used again without reopening it, which works only if the server
    // session behind it survived the cut.
    EXPECT_TRUE(data.TableExists("Leave", false, false)) << "the database handle lives on";
    EXPECT_EQ(session->RemoteConnection()->SessionID(), sessionID);
    const auto messages = proxy.Messages();
    EXPECT_EQ(CountOf(messages, REQUEST_TABLEEXISTS), 2u) << "sent once before the cut, once by the caller";
    EXPECT_EQ(CountOf(messages, REQUEST_RECONNECT), 1u);
    EXPECT_EQ(CountOf(messages, REQUEST_CONNECTPARAMS), 1u) << "the server session is taken back";
}

TEST_F(RemoteExchange, ADatabaseRequestOnAConnectionFoundClosedIsSentOnceAfterTheReconnect) {
    TRecordingProxy proxy(Port());
    TDataDirectory& data = OpenData(proxy.Port());
    // The open transaction is state held by the server's session. Had the reconnect started a new
    // session, there would be nothing left to roll back.
    data.StartTransaction({});
    proxy.CutAll();
    ASSERT_TRUE(WaitUntil([&] { return server->GetConnectedSessionCount() == 0; }));
    data.RollbackTransaction();
    EXPECT_FALSE(data.InTransaction());
    const auto messages = proxy.Messages();
    ASSERT_GE(messages.size(), 2u);
    EXPECT_EQ(messages[messages.size() - 2].ClearCode(), REQUEST_RECONNECT);
    EXPECT_EQ(messages.back().ClearCode(), REQUEST_ROLLBACKTRANS);
    EXPECT_EQ(CountOf(messages, REQUEST_ROLLBACKTRANS), 1u)
        << "the transaction the server kept is rolled back";
}

TEST_F(RemoteExchange, ProgressIsHeardForRequestsAndRepliesButNotForKeepAlivePings) {
    TRecordingProxy proxy(Port());
    std::mutex lock;
    std::vector<std::thread::id> sendThreads;
    std::vector<std::thread::id> receiveThreads;
    // Makes a handler that ignores the transfer's figures and notes just the calling thread, since
    // the thread is what tells a request from a ping. The vector is captured by reference and so
    // must outlive the connection, which is declared after it.
    auto recordInto = [&](std::vector<std::thread::id>& threads) {
        return [&](int64_t, int32_t) {
            std::lock_guard guard(lock);
            threads.push_back(std::this_thread::get_id());
        };
    };
    TRemoteConnection connection(clientEngine, TRemoteSettings{.Address = "127.0.0.1",
                                                               .Port = proxy.Port(),
                                                               .User = "bob",
                                                               .Password = "pw",
                                                               .Timeout = 60,
                                                               .Ping = true,
                                                               .PingInterval = 1,
                                                               .EncryptionPassword = testing::kWirePassword});
    // Installed before Connect, so the transfers of the connect and the login can be heard as
    // well.
    connection.SetProgressEvents(recordInto(sendThreads), recordInto(receiveThreads), 100);
    connection.Connect();
    connection.Login();
    // Five messages are the connect, the login and three pings, which is where the lower limit of
    // 3 further down comes from.
    ASSERT_TRUE(proxy.WaitForMessages(5)) << "pings after the login";
    connection.SendSessionParams({});
    connection.Logout();
    EXPECT_GE(CountOf(proxy.Messages(), REQUEST_PING), 3u);
    // The handlers add to the vectors under this lock and could be called from another thread, so
    // reading them takes it too. It is taken after Logout, since a handler called during that
    // request would otherwise block on it.
    std::lock_guard guard(lock);
    EXPECT_FALSE(sendThreads.empty());
    EXPECT_FALSE(receiveThreads.empty());
    // Requests made by the test run on its own thread, while pings are sent from another. A
    // foreign thread id in either list would therefore mean that a ping had reached the handlers.
    for (const auto& id : sendThreads) EXPECT_EQ(id, std::this_thread::get_id()) << "a ping was heard";
    for (const auto& id : receiveThreads) EXPECT_EQ(id, std::this_thread::get_id());
}

}  // namespace
}  // namespace zeltra
