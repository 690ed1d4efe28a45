// A listener's thread cache on 127.0.0.1: threads whose connection ended
// wait, up to the cache size, and serve the next connections.
#include "engine/server/connections/server_listener.h"

#include <gtest/gtest.h>

#include "engine/foundation/core/data_engine.h"
#include "server/support/test_server.h"
#include "support/open_descriptors.h"
#include "support/wait_until.h"

namespace zeltra {
namespace {

using testing::TTestClient;
using testing::TTestHost;

class ListenerCache : public ::testing::Test {
protected:
    // Port 0 lets the system pick a free port, which the tests read back with Port(). The factory
    // captures the fixture for its host, so a listener has to go before the fixture does; each
    // test keeps it in a local, which ends first.
    std::unique_ptr<TServerListener> Listen(int32_t cacheSize) {
        return std::make_unique<TServerListener>("127.0.0.1", 0, cacheSize, [this](TWireSocket socket) {
            return std::make_unique<TBaseThread>(host, std::move(socket));
        });
    }
    // A request served on its own connection: every one gets 11308 here.
    static void Served(TTestClient& client) {
        // Waiting for the reply proves that a thread has taken the connection, so the counts read
        // afterwards already include it.
        client.Exchange(2000);
        EXPECT_EQ(client.Client.ReplyCode(), ZELTRA_REMOTEINVREQUEST);
    }

    TDataEngine engine;
    // Built from the engine, so it is declared after it and destroyed before it.
    TTestHost host{engine};
};

TEST_F(ListenerCache, AThreadWhoseConnectionEndedServesTheNext) {
    auto listener = Listen(1);
    {
        TTestClient first(engine, listener->Port());
        Served(first);
    }
    // The thread notices the closed client in its own time. Connecting before it waits in the
    // cache could make a second thread.
    ASSERT_TRUE(ostest::WaitUntil([&] { return listener->ThreadsWaiting() == 1; }));
    TTestClient second(engine, listener->Port());
    Served(second);
    EXPECT_EQ(listener->ThreadsMade(), 1);
    EXPECT_EQ(listener->ThreadsWaiting(), 0);
    // A connection while the cached thread is busy gets a thread of its own.
    TTestClient third(engine, listener->Port());
    // The second client is still open here, so the only cached thread is taken and the count goes
    // from 1 to 2.
    Served(third);
    EXPECT_EQ(listener->ThreadsMade(), 2);
}

TEST_F(ListenerCache, NoThreadWaitsBeyondTheCacheSize) {
    for (const int32_t cacheSize : {0, 1}) {
        auto listener = Listen(cacheSize);
        {
            TTestClient first(engine, listener->Port());
            TTestClient second(engine, listener->Port());
            Served(first);
            Served(second);
        }
        ASSERT_TRUE(ostest::WaitUntil([&] { return listener->ThreadsWaiting() == cacheSize; }));
        TTestClient next(engine, listener->Port());
        Served(next);
        // Two clients at once make two threads. With cache size 0 neither is kept, so the next
        // connection makes the third; with size 1 one stays and serves it, leaving the count at 2.
        EXPECT_EQ(listener->ThreadsMade(), cacheSize == 0 ? 3 : 2) << cacheSize;
    }
}

TEST_F(ListenerCache, EndedConnectionsGiveBackTheirDescriptorsWithoutAnotherConnection) {
    auto listener = Listen(0);
    // Counted once the listener is open, so that its own descriptors belong to the baseline.
    const std::size_t before = ostest::OpenDescriptors();
    for (int connection = 0; connection < 3; ++connection) {
        TTestClient client(engine, listener->Port());
        Served(client);
    }
    // The server side closes after the client has gone, hence the wait. No further client
    // connects, so the descriptors must be released without a new accept to prompt it.
    EXPECT_TRUE(ostest::WaitUntil([&] { return ostest::OpenDescriptors() <= before; }))
        << ostest::OpenDescriptors() - before << " descriptors of ended connections are still open";
}

}  // namespace
}  // namespace zeltra
