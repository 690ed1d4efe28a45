// A server's connection threads on 127.0.0.1 with a test dispatcher, and
// client sessions and scripted peers talking to them.
#include "engine/server/connections/base_thread.h"

#include <gtest/gtest.h>

#include <climits>

#include "engine/wire/message_decoder.h"
#include "engine/wire/message_writer.h"
#include "server/support/test_server.h"
#include "wire/support/loopback.h"

namespace zeltra {
namespace {

using namespace std::chrono_literals;
using testing::kCallbackRequest;
using testing::kEchoRequest;
using testing::kEngineErrorRequest;
using testing::kOtherErrorRequest;
using testing::TTestClient;

// The peer closes without having sent a byte.
bool ClosedWithoutReply(TWireSocket& socket) {
    // WaitForData has to report the close itself as readiness; a connection still open after 60
    // seconds gives false. ReceiveBuf then returns 0 for an orderly close, while a single reply
    // byte would make it return 1 and fail the check.
    if (!socket.WaitForData(60s)) return false;
    uint8_t byte = 0;
    return socket.ReceiveBuf(&byte, 1) == 0;
}

// Gives a bare socket with no client session on top, so a test decides each byte it sends,
// including ones a session would not produce.
TWireSocket RawConnection(uint16_t port) {
    int error = 0;
    std::optional<TWireSocket> socket = ConnectWireSocket("127.0.0.1", port, error);
    EXPECT_TRUE(socket.has_value());
    return std::move(*socket);
}

// The two sides have separate engines so that a test can change the signature of one and leave the
// other alone. The server keeps a reference to serverEngine, so it is declared after it and
// destroyed before it.
class ConnectionThreads : public ::testing::Test {
protected:
    TDataEngine serverEngine;
    TDataEngine clientEngine;
    testing::TTestServer server{serverEngine};
};

TEST_F(ConnectionThreads, CallbacksZeroAndSevenAreAnsweredWith780AndOtherKindsGoToTheCaller) {
    TTestClient client(clientEngine, server.Port());
    client.Connect(43000, true, 6);
    // Both handlers must be in place before the exchanges below, because kinds 0 and 7 are
    // answered while Exchange is still running. The caller then sees the final reply with code 0
    // and never the callback.
    client.Client.Events().Password = [] { return true; };
    client.Client.Events().ProcedureProgress = [](const rtl::ShortString&, int16_t percent, bool& abort) {
        abort = percent == 50;
    };
    for (uint16_t kind : {0, 7}) {
        client.Exchange(kCallbackRequest, [&](TMessageWriter& w) { w.WriteValue<uint16_t>(kind); });
        ASSERT_EQ(client.Client.ReplyCode(), 0) << kind;
        const auto answer = client.Client.Reply().ReadParam();
        EXPECT_EQ(std::vector<uint8_t>(answer.begin(), answer.end()), std::vector<uint8_t>{1}) << kind;
    }
    // Kind 1 is not answered inside the client: Exchange returns with the callback code and the
    // server thread still waits. The caller has to write the answer, send it and then receive the
    // reply to the original request, in that order.
    client.Exchange(kCallbackRequest, [&](TMessageWriter& w) { w.WriteValue<uint16_t>(1); });
    ASSERT_EQ(client.Client.ReplyCode(), ZELTRA_REMOTECALLBACK);
    EXPECT_EQ(client.CallbackType, 1);
    client.Client.BeginCallbackAnswer().WriteBool(true);
    client.Client.SendCallbackAnswer();
    client.Client.ReceiveReply(client.CallbackType);
    EXPECT_EQ(client.Client.ReplyCode(), 0);
    EXPECT_EQ(client.Client.Reply().ReadParam()[0], 1);
}

TEST_F(ConnectionThreads,
       ARequestDuringACallbackWaitIsServedAPingGetsNoReplyAndConnectionRequestsAreRefused) {
    TTestClient client(clientEngine, server.Port());
    client.Connect(43000, false, 0);
    // The callback stays unanswered until the end of the exchanges below, so everything in between
    // reaches a server thread that is waiting for an answer.
    client.Exchange(kCallbackRequest, [&](TMessageWriter& w) { w.WriteValue<uint16_t>(1); });
    ASSERT_EQ(client.CallbackType, 1);

    // A reply to the ping would lie ahead of the echo's in the same stream, and the next read
    // would take it instead of the text "inside".
    client.Exchange(REQUEST_PING);
    client.Exchange(kEchoRequest, [](TMessageWriter& w) { w.WriteText("inside"); });
    EXPECT_EQ(client.Client.ReplyCode(), 0) << "the echo's own reply, not the ping's";
    EXPECT_EQ(client.Client.Reply().ReadText(), "inside");
    // The refusals must not end the wait either: the answer sent after this loop still completes
    // the first request, and its false comes back as the byte 0.
    for (uint16_t code : {REQUEST_CONNECTPARAMS, REQUEST_RECONNECT, REQUEST_LOGIN, REQUEST_LOGOUT}) {
        client.Exchange(code);
        EXPECT_EQ(client.Client.ReplyCode(), ZELTRA_REMOTEINVREQUEST) << code;
    }
    client.Client.BeginCallbackAnswer().WriteBool(false);
    client.Client.SendCallbackAnswer();
    client.Client.ReceiveReply(client.CallbackType);
    EXPECT_EQ(client.Client.ReplyCode(), 0);
    EXPECT_EQ(client.Client.Reply().ReadParam()[0], 0);

    // The entries are 0 connect, 1 callback request, 2 ping and 3 echo. The four refused requests
    // add none, so the size is 4 and not 8. Entry 1 is not marked InCallback because it arrived
    // before the wait it caused.
    const std::vector<testing::TServedRequest> served = server.Served();
    ASSERT_EQ(served.size(), 4u) << "connect, the callback request, the ping and the echo";
    EXPECT_TRUE(served[2].InCallback);
    EXPECT_EQ(served[2].Code, REQUEST_PING);
    EXPECT_TRUE(served[3].InCallback);
    EXPECT_FALSE(served[1].InCallback);
}

TEST_F(ConnectionThreads, TheDefaultSignaturesDigestIsAcceptedAndAnotherClosesTheConnection) {
    // Only the server's signature changes here. The client engine keeps the default, so the first
    // message carries a digest that differs from the server's own and must still be accepted.
    serverEngine.SetEngineSignature("'Server Signature'");
    // Builds the same echo request under the digest of whichever engine is passed. The bytes are
    // copied into a vector because the writer ends with the lambda and Finish hands out only a
    // view.
    const auto echo = [](TDataEngine& engine) {
        TMessageWriter writer(engine);
        writer.Begin(kEchoRequest);
        auto message = writer.Finish({});
        return std::vector<uint8_t>(message.begin(), message.end());
    };
    TWireSocket accepted = RawConnection(server.Port());
    testing::SendAll(accepted, echo(clientEngine));
    ASSERT_TRUE(accepted.WaitForData(60s));
    uint8_t reply[32];
    EXPECT_EQ(accepted.ReceiveBuf(reply, sizeof reply), 32u) << "a reply under the server's own digest";
    EXPECT_EQ(server.Served().back().Code, kEchoRequest);

    // From here the client's digest matches neither the default nor the server's signature. The
    // served count staying at 1 shows that the second echo was dropped before it reached the
    // dispatcher.
    clientEngine.SetEngineSignature("'Foreign Signature'");
    TWireSocket foreign = RawConnection(server.Port());
    testing::SendAll(foreign, echo(clientEngine));
    EXPECT_TRUE(ClosedWithoutReply(foreign));
    EXPECT_EQ(server.Served().size(), 1u);
}

TEST_F(ConnectionThreads, ALoweredConnectTimeoutClosesAnIdleConnectionAndAStalledMessage) {
    // Set before either connection is opened. At 200 ms the server closes well inside the 60
    // seconds that ClosedWithoutReply allows.
    server.Host().connectTimeout = 200ms;
    TWireSocket idle = RawConnection(server.Port());
    EXPECT_TRUE(ClosedWithoutReply(idle));

    TMessageWriter writer(clientEngine);
    writer.Begin(kEchoRequest);
    writer.WriteValue<int32_t>(1);
    const auto message = writer.Finish({});
    TWireSocket stalled = RawConnection(server.Port());
    // The first 25 bytes start a valid message whose rest never comes, so the timeout has to cover
    // a message under way as well as a silent peer.
    testing::SendAll(stalled, message.first(25));
    EXPECT_TRUE(ClosedWithoutReply(stalled));
    EXPECT_TRUE(server.WaitForEndedConnections(2));
}

TEST_F(ConnectionThreads, ScriptedPeersThatBreakTheFramingAreClosedWithoutAReply) {
    // Apart from the first case, the peers use the accepted digest, so each is turned away for its
    // own broken field and not for its signature.
    const TMD5Digest& digest = clientEngine.SignatureDigest();
    std::vector<uint8_t> badPayload = testing::RawHeader(digest, 32, 0, kEchoRequest, 100);
    // Fills the message up to the 32 bytes its total claims. Nothing is left to wait for, and the
    // only thing wrong is a payload length of 100 inside a total of 32.
    badPayload.resize(32);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    for (const Case& c :
         {Case{"foreign digest", testing::RawHeader(MD5DigestOfText("x"), 32, 0, kEchoRequest, 0)},
          Case{"total below a header", testing::RawHeader(digest, 26, 0, kEchoRequest, 0)},
          Case{"total of 2^31-1", testing::RawHeader(digest, INT32_MAX, 0, kEchoRequest, 0)},
          Case{"payload past the total", badPayload}}) {
        SCOPED_TRACE(c.what);
        TWireSocket peer = RawConnection(server.Port());
        testing::SendAll(peer, c.bytes);
        EXPECT_TRUE(ClosedWithoutReply(peer));
    }
    // This peer closes its own socket after 10 bytes of the digest, so it cannot read how the
    // server reacts. The count of ended connections stands in for that: four cases above plus this
    // one make 5.
    TWireSocket shortHeader = RawConnection(server.Port());
    testing::SendAll(shortHeader, std::span(digest).first(10));
    shortHeader.Close();
    EXPECT_TRUE(server.WaitForEndedConnections(5));
}

TEST_F(ConnectionThreads, AParameterPastTheEndOfARequestIsAnswered15002AndTheConnectionStays) {
    TWireSocket peer = RawConnection(server.Port());
    TMessageReceiver receiver(clientEngine);
    const auto exchange = [&](int32_t claimedLength) {
        TMessageWriter writer(clientEngine);
        writer.Begin(kEchoRequest);
        writer.WriteValue<int32_t>(1);
        auto sent = writer.Finish({});
        std::vector<uint8_t> bytes(sent.begin(), sent.end());
        // Overwrites the length stored in front of the parameter, right after the header. The
        // header itself stays correct, so the framing passes and the error appears only when the
        // parameter is read, which earns a reply instead of a close.
        rtl::StoreLE<int32_t>(bytes.data() + wire_header::kSize, claimedLength);
        testing::SendAll(peer, bytes);
        EXPECT_EQ(receiver.Receive(peer, {.Wait = 60s}), TReceiveResult::Received);
        return DecodeMessage(clientEngine, receiver.Message(), nullptr, kDefaultMaxMessageSize).Header.Code;
    };
    // The order matters: the false length of 100 goes first, then the true length of 4 on the same
    // socket, which would fail had the first one closed the connection.
    EXPECT_EQ(exchange(100), ZELTRA_UNCOMPRESS);
    EXPECT_EQ(exchange(4), 0);
}

TEST_F(ConnectionThreads, AHandlersExceptionBecomesAnErrorReplyAndRoutineErrorsAreNotLogged) {
    TTestClient client(clientEngine, server.Port());
    client.Connect(43000, false, 0);
    client.Exchange(kEngineErrorRequest, [](TMessageWriter& w) { w.WriteValue<uint16_t>(11294); });
    try {
        client.Client.CheckReplyError();
        FAIL();
    } catch (const EZELTRAEngineError& e) {
        EXPECT_EQ(e.ErrorCode, 11294);
        EXPECT_EQ(e.TableName, "Employee");
        EXPECT_EQ(e.Detail, "why");
        EXPECT_EQ(e.Column, 9);
    }
    client.Exchange(kEngineErrorRequest, [](TMessageWriter& w) { w.WriteValue<uint16_t>(9729); });
    EXPECT_EQ(client.Client.ReplyCode(), 9729);
    // An exception that is not an engine error gets the general code ZELTRA_REMOTEUNKNOWN, and its
    // text travels in Detail.
    client.Exchange(kOtherErrorRequest);
    EXPECT_EQ(client.Client.ReplyCode(), ZELTRA_REMOTEUNKNOWN);
    try {
        client.Client.RaiseReplyError();
    } catch (const EZELTRAEngineError& e) {
        EXPECT_EQ(e.Detail, "not an engine error");
    }
    client.Exchange(kEchoRequest, [](TMessageWriter& w) { w.WriteValue<int32_t>(3); });
    EXPECT_EQ(client.Client.Reply().ReadValue<int32_t>(), 3) << "the connection stays";
    client.Exchange(REQUEST_LOGOUT);
    EXPECT_EQ(client.Client.ReplyCode(), ZELTRA_REMOTEINVREQUEST) << "the base dispatcher's answer";

    // Three handler exceptions were answered, yet two log lines are expected. The second line
    // belongs to the last exception, so just one of the two engine errors before it was logged;
    // the other counts as routine.
    const std::vector<std::string> log = server.Host().LogMessages();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_NE(log[0].find("Engine error ["), std::string::npos);
    EXPECT_NE(log[1].find("Engine error [not an engine error]"), std::string::npos);
}

}  // namespace
}  // namespace zeltra
