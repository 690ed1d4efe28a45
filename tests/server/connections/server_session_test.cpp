// Server sessions: their handle tables, and what attaching and detaching a
// connection tells the host's hooks.
#include "engine/server/connections/base_session.h"

#include <gtest/gtest.h>

#include <future>

#include "engine/storage/tables/data_session.h"
#include "engine/wire/message_decoder.h"
#include "engine/wire/message_writer.h"
#include "server/support/test_server.h"
#include "support/engine_error_code.h"
#include "wire/support/loopback.h"

namespace zeltra {
namespace {

using ostest::EngineErrorCodeOf;

// A handle is good only in the table that gave it, for the kind it was added with, and until it is
// freed. Get and Free both raise the same error for each breach.
TEST(SessionHandles, AnotherSessionsFreedZeroOrOtherKindHandleIs11308) {
    TSessionHandles mine;
    TSessionHandles other;
    const uint32_t statement = mine.Add(THandleKind::Statement, std::make_shared<int>(1));
    const uint32_t foreign = other.Add(THandleKind::Statement, std::make_shared<int>(2));
    const uint32_t freed = mine.Add(THandleKind::Cursor, std::make_shared<int>(3));
    mine.Free(freed, THandleKind::Cursor);
    EXPECT_NE(statement, 0u);
    EXPECT_NE(statement, foreign) << "numbers are never shared between sessions";
    EXPECT_EQ(*mine.Get<int>(statement, THandleKind::Statement), 1);

    struct Case {
        const char* what;
        uint32_t handle;
        THandleKind kind;
    };
    // The last case uses a live handle: its number is in the table, but it was added as a
    // Statement, so asking for a Cursor must fail as if it were unknown.
    for (const Case& c : {Case{"another session's", foreign, THandleKind::Statement},
                          Case{"freed", freed, THandleKind::Cursor}, Case{"zero", 0, THandleKind::Cursor},
                          Case{"a statement as a cursor", statement, THandleKind::Cursor}}) {
        EXPECT_EQ(EngineErrorCodeOf([&] { mine.Get<int>(c.handle, c.kind); }), ZELTRA_REMOTEINVREQUEST)
            << c.what;
        EXPECT_EQ(EngineErrorCodeOf([&] { mine.Free(c.handle, c.kind); }), ZELTRA_REMOTEINVREQUEST) << c.what;
    }
    // Were the number reused, a client still holding the freed handle would silently reach the new
    // object.
    const uint32_t again = mine.Add(THandleKind::Cursor, std::make_shared<int>(4));
    EXPECT_NE(again, freed) << "a freed handle is not given again";
}

TEST(SessionHandles, AFreeWhileARequestUsesTheObjectOnlyDropsTheHandle) {
    TSessionHandles handles;
    auto cursor = std::make_shared<std::string>("open");
    // Watches the object without owning it. The move below then leaves the table with the only
    // owning reference, so expiry shows exactly when the last holder lets go.
    std::weak_ptr<std::string> watch = cursor;
    const uint32_t handle = handles.Add(THandleKind::Cursor, std::move(cursor));
    {
        // Get hands out shared ownership, so the object outlives its table entry until this
        // pointer leaves the scope.
        std::shared_ptr<std::string> inUse = handles.Get<std::string>(handle, THandleKind::Cursor);
        handles.Free(handle, THandleKind::Cursor);  // served during a callback wait
        EXPECT_EQ(*inUse, "open");
        EXPECT_EQ(handles.Count(), 0u);
    }
    EXPECT_TRUE(watch.expired()) << "gone with the request that held it";
}

// The three hooks write what they are told into events, in order. The connect hook hands out the
// address of userData, and the other two compare against it, which shows whether the session
// carried the same user data through to its end.
class ServerSessionTest : public ::testing::Test {
protected:
    ServerSessionTest() {
        engine.IsServer = true;
        engine.SetServerConnectHook([this](bool, const rtl::ShortString& address, TServerUserData& data) {
            events.push_back("connect " + address.str());
            data = &userData;
        });
        engine.SetServerLogoutHook([this](TServerUserData& data) {
            events.push_back(data == &userData ? "logout" : "logout without data");
        });
        engine.SetServerDisconnectHook([this](TServerUserData data, const rtl::ShortString& address) {
            events.push_back((data == &userData ? "disconnect " : "disconnect without data ") +
                             address.str());
        });
    }

    TDataEngine engine;
    // Built from the engine, so it must stay declared after it.
    testing::TTestHost host{engine};
    int userData = 0;
    std::vector<std::string> events;
};

// The user name decides which hook a detach calls: with "bob" set it is disconnect, with an empty
// name it is logout. Expected in order: connect from DoConnect, disconnect from the first detach,
// logout from the second.
TEST_F(ServerSessionTest, DetachingLogsOutASessionWithoutAUserAndDisconnectsALoggedInOne) {
    testing::TLoopbackPair pair = testing::MakeLoopbackPair();
    TBaseThread thread(host, std::move(pair.Server));
    thread.ClientIdentification = "PC1234";
    {
        TServerSession session(host, "/tmp/");
        // rfind from position 0 is a prefix test, so the check does not depend on how the
        // directory's trailing slash is stored.
        EXPECT_EQ(session.CoreSession().GetPrivateDirectory().str().rfind("/tmp", 0), 0u);
        // Attaching links both ways: the thread points to the session, and the session takes over
        // the thread's client identification. The detach below must undo the link on both sides.
        session.AttachThread(thread);
        EXPECT_EQ(thread.Session(), &session);
        EXPECT_EQ(session.ClientIdentification, "PC1234");
        session.DoConnect();
        session.UserName = "bob";
        session.DetachThread();
        EXPECT_FALSE(session.HasThread());
        EXPECT_EQ(thread.Session(), nullptr);
        EXPECT_TRUE(session.ConnectAddress.empty());
        EXPECT_FALSE(thread.Connected()) << "detaching closes the connection";

        session.UserName = {};
        // No thread is attached any more, yet a detach still has to report the logout of a session
        // without a user.
        session.DetachThread();
    }
    // Counted after the session's scope has closed, so an extra event from its destructor would
    // fail here too.
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].rfind("connect ", 0), 0u);
    EXPECT_EQ(events[1].rfind("disconnect ", 0), 0u);
    EXPECT_EQ(events[2], "logout");
}

// The test plays the client by hand on the other end of the loopback pair: it reads the callback,
// answers it, and expects that answer as the result of DoPassword.
TEST_F(ServerSessionTest, TheCoreSessionsPasswordRequestIsACallbackOnTheServingConnection) {
    using namespace std::chrono_literals;
    testing::TLoopbackPair pair = testing::MakeLoopbackPair();
    TBaseThread thread(host, std::move(pair.Server));
    TServerSession session(host, "/tmp/");
    EXPECT_FALSE(session.CoreSession().DoPassword()) << "no connection serves the session";

    session.AttachThread(thread);
    // DoPassword blocks until the client answers, so it runs on a thread of its own while this one
    // reads and replies.
    std::future<bool> retry =
        std::async(std::launch::async, [&] { return session.CoreSession().DoPassword(); });
    TMessageReceiver receiver(engine);
    // The wait is bounded, so a callback that never comes is reported as a failed receive.
    ASSERT_EQ(receiver.Receive(pair.Client, {.Wait = 60s}), TReceiveResult::Received);
    const TDecodedMessage callback =
        DecodeMessage(engine, receiver.Message(), nullptr, kDefaultMaxMessageSize);
    EXPECT_EQ(callback.Header.Code, ZELTRA_REMOTECALLBACK);
    EXPECT_EQ(ParamsOf(receiver.Message(), callback).ReadValue<uint16_t>(), 0);
    TMessageWriter answer(engine);
    answer.Begin(REQUEST_CALLBACKRESPONSE);
    // This value comes back as DoPassword's result. True is sent because false is also what a
    // session without a connection returns.
    answer.WriteBool(true);
    testing::SendAll(pair.Client, answer.Finish({}));
    EXPECT_TRUE(retry.get());

    session.DetachThread();
    // Once detached there is nobody to ask, so the result is false again, as before the attach.
    EXPECT_FALSE(session.CoreSession().DoPassword());
}

}  // namespace
}  // namespace zeltra
