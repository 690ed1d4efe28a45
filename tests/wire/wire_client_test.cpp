// The client's message layer against scripted peers on a real loopback
// connection: the reply loop, its callbacks, and every way a reply can fail.
#include "engine/wire/wire_client.h"

#include <gtest/gtest.h>

#include <climits>
#include <thread>

#include "engine/foundation/core/data_engine.h"
#include "engine/wire/error_fields.h"
#include "engine/wire/wire_cipher.h"
#include "platform/rtl/exceptions.h"
#include "wire/support/loopback.h"

namespace zeltra {
namespace {

using namespace std::chrono_literals;
using testing::RawHeader;
using testing::SendAll;

// The client under test holds one end of the pair, and the test plays the server on the other,
// either inline for small messages or from a thread when both sides must take turns. Disconnect is
// counted because the tests tell failures that end the connection from those that leave it usable.
class WireClientTest : public ::testing::Test {
protected:
    WireClientTest() {
        // The client keeps a pointer to this member. Tests that need a new connection assign to
        // pair, which replaces the sockets in place and keeps the pointer valid. Declaring pair
        // before client also means that it outlives the client.
        client.SetSocket(&pair.Client);
        client.SetServerVersion(43000);
        client.Events().Disconnect = [this] {
            ++disconnects;
            pair.Client.Close();
        };
    }

    // The peer's side: a message framed as the server frames it.
    std::vector<uint8_t> PeerMessage(uint16_t code, const std::function<void(TMessageWriter&)>& params) {
        TMessageWriter writer(engine);
        writer.Begin(code);
        if (params) params(writer);
        auto bytes = writer.Finish({.PeerVersion = 43000});
        return {bytes.begin(), bytes.end()};
    }
    // What the client sent next, decoded.
    TMessageReader PeerReceive(uint16_t& code) {
        EXPECT_EQ(peerReceiver.Receive(pair.Server, {.Wait = 60s}), TReceiveResult::Received);
        const TDecodedMessage decoded =
            DecodeMessage(engine, peerReceiver.Message(), nullptr, kDefaultMaxMessageSize);
        code = decoded.Header.Code;
        return ParamsOf(peerReceiver.Message(), decoded);
    }
    // The order matters: the reset names the code, parameters are written next, and FinishRequest
    // frames them before anything is sent. The single value 42 gives the peer something to
    // recognise.
    void SendRequest(uint16_t code = 2000) {
        client.ResetRequest(code);
        client.Request().WriteValue<int32_t>(42);
        client.FinishRequest();
        client.SendRequest();
    }
    // Returns the engine's error code, or 0 when a reply came through. Other exceptions, such as
    // the EAbort of a handler that gives up, pass on to the test.
    uint16_t ReplyFailure() {
        uint16_t callbackType = 0;
        try {
            client.ReceiveReply(callbackType);
        } catch (const EZELTRAEngineError& e) {
            return e.ErrorCode;
        }
        return 0;
    }

    TDataEngine engine;
    testing::TLoopbackPair pair = testing::MakeLoopbackPair();
    TWireClient client{engine, TClientWireSettings{.RemoteTimeout = 60, .RemoteName = "127.0.0.1"}};
    TMessageReceiver peerReceiver{engine};
    int disconnects = 0;
};

// Five replies that break at different points, from the digest to the payload length, must all
// look the same to the caller: one disconnect and ZELTRA_REMOTECOMMLOST.
TEST_F(WireClientTest, ABrokenReplyDisconnectsAndRaises11276) {
    const TMD5Digest& digest = engine.SignatureDigest();
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<uint8_t> foreign = PeerMessage(0, nullptr);
    foreign[0] ^= 0xFF;
    // The header is consistent in itself, as 27 + 37 = 64, but only 40 of the 64 bytes are sent.
    std::vector<uint8_t> cut = RawHeader(digest, 64, 0, 0, 37);
    cut.resize(40);
    // All 32 announced bytes arrive, yet 27 + 6 = 33 puts the payload one byte past the end.
    std::vector<uint8_t> longPayload = RawHeader(digest, 32, 0, 0, 6);
    longPayload.resize(32);
    for (Case& c :
         std::vector<Case>{{"foreign digest", foreign},
                           {"short header", std::vector<uint8_t>(digest.begin(), digest.begin() + 10)},
                           {"reply cut", cut},
                           {"total of 2^31-1", RawHeader(digest, INT32_MAX, 0, 0, 0)},
                           {"payload past the total", longPayload}}) {
        SCOPED_TRACE(c.what);
        // The previous case closed both ends, so a new connection is needed, and the count
        // restarts with it.
        pair = testing::MakeLoopbackPair();
        disconnects = 0;
        SendRequest();
        SendAll(pair.Server, c.bytes);
        // Closing lets the client see the end of the stream at once. Without it, the replies that
        // are too short would run into the client's time-out of 60.
        pair.Server.Close();
        EXPECT_EQ(ReplyFailure(), ZELTRA_REMOTECOMMLOST);
        EXPECT_EQ(disconnects, 1);
    }
}

// A reply larger than the connection's buffers, enciphered, sent by a peer
// that then shuts its side down: whole, it is received and the next receive
// ends with 11276; cut short, the receive ends with 11276. Neither waits for
// the client's time-out.
TEST_F(WireClientTest, AReplyLargerThanTheBuffersEndsWhenThePeerShutsDown) {
    constexpr std::size_t kParamSize = 256 * 1024;
    const TMD5Digest key = WireKeyOf("wire secret");
    // Both sides derive their cipher from the same key. The client needs the setting as well as
    // the key before the request goes out and the reply is read.
    client.Settings().RemoteEncryption = true;
    client.SetWireKey(key);
    // Being called at all is the failure. The handler still declines to stay, so that a wrong wait
    // ends instead of repeating.
    client.Events().RemoteTimeout = [](bool& stayConnected) {
        ADD_FAILURE() << "the receive waited for the time-out";
        stayConnected = false;
    };
    TWireCipher cipher(engine, key);
    TMessageWriter writer(engine);
    writer.Begin(0);
    writer.WriteParam(std::vector<uint8_t>(kParamSize, 0x5A));
    const std::span<const uint8_t> framed = writer.Finish({.PeerVersion = 43000, .Cipher = &cipher});
    const std::vector<uint8_t> reply(framed.begin(), framed.end());
    for (const bool whole : {true, false}) {
        SCOPED_TRACE(whole ? "whole" : "cut short");
        pair = testing::MakeLoopbackPair();
        disconnects = 0;
        SendRequest();
        // The reply is 262,176 bytes with its header and filler, too much to count on the socket
        // buffers taking it before the client reads. The send therefore runs beside the receive.
        std::thread peer([&] {
            SendAll(pair.Server, whole ? std::span(reply) : std::span(reply).first(reply.size() / 2));
            pair.Server.Close();
        });
        if (whole) {
            uint16_t callbackType = 0;
            client.ReceiveReply(callbackType);
            EXPECT_EQ(client.Reply().ReadParam().size(), kParamSize);
        }
        // In the whole case this is the second receive, which finds only the end of the stream. In
        // the other case it is the first, which stops at half of the message. Both must disconnect
        // exactly once.
        EXPECT_EQ(ReplyFailure(), ZELTRA_REMOTECOMMLOST);
        peer.join();
        EXPECT_EQ(disconnects, 1);
    }
}

// Damage inside the payload is the reader's matter and not the connection's: the framing is
// intact, so ReceiveReply succeeds and the error appears only when the parameter is read.
TEST_F(WireClientTest, AParameterPastTheEndRaises15002AndLeavesTheConnection) {
    SendRequest();
    std::vector<uint8_t> reply = PeerMessage(0, [](TMessageWriter& w) { w.WriteValue<int32_t>(1); });
    // The first four payload bytes are the parameter's length. It now says 100 while only 4 bytes
    // follow, and the header's own payload length of 8 stays right.
    rtl::StoreLE<int32_t>(reply.data() + wire_header::kSize, 100);  // the parameter claims 100 bytes
    SendAll(pair.Server, reply);
    uint16_t callbackType = 0;
    client.ReceiveReply(callbackType);
    try {
        client.Reply().ReadValue<int32_t>();
        FAIL() << "read past the end";
    } catch (const EZELTRAEngineError& e) {
        EXPECT_EQ(e.ErrorCode, ZELTRA_UNCOMPRESS);
    }
    EXPECT_EQ(disconnects, 0);
}

// The handler sends the missing part itself, so the test needs no second thread and the order is
// fixed: the time-out first, then the rest of the bytes.
TEST_F(WireClientTest, AStalledBodyAsksTheTimeOutHandlerAndGoesOnWhenItStays) {
    client.Settings().RemoteTimeout = 1;
    SendRequest();
    const std::vector<uint8_t> reply = PeerMessage(0, [](TMessageWriter& w) { w.WriteValue<int32_t>(7); });
    // 25 of the reply's 40 bytes, two short of a full header. Reading 7 at the end proves that
    // they were kept across the time-out.
    SendAll(pair.Server, std::span(reply).first(25));
    int asked = 0;
    client.Events().RemoteTimeout = [&](bool& stayConnected) {
        ++asked;
        stayConnected = true;
        SendAll(pair.Server, std::span(reply).subspan(25));
    };
    uint16_t callbackType = 0;
    client.ReceiveReply(callbackType);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(client.ReplyCode(), 0);
    EXPECT_EQ(client.Reply().ReadValue<int32_t>(), 7);
}

// The same stall with three outcomes: no handler gives an engine error, a handler that declines to
// stay gives a silent EAbort from ReceiveReply, and under ExchangeRequest that same refusal
// reaches the caller as ZELTRA_REMOTECOMMLOST.
TEST_F(WireClientTest, AStalledBodyWithoutAHandlerIs11276AndAHandlerThatGivesUpAborts) {
    client.Settings().RemoteTimeout = 1;
    const std::vector<uint8_t> reply = PeerMessage(0, [](TMessageWriter& w) { w.WriteValue<int32_t>(7); });
    SendRequest();
    SendAll(pair.Server, std::span(reply).first(25));
    EXPECT_EQ(ReplyFailure(), ZELTRA_REMOTECOMMLOST);
    EXPECT_EQ(disconnects, 1);

    pair = testing::MakeLoopbackPair();
    client.Events().RemoteTimeout = [](bool& stayConnected) { stayConnected = false; };
    SendAll(pair.Server, std::span(reply).first(25));
    uint16_t callbackType = 0;
    EXPECT_THROW(client.ReceiveReply(callbackType), rtl::EAbort);
    EXPECT_EQ(disconnects, 2);

    // The partial reply is already waiting when the exchange starts. ExchangeRequest sends the
    // request that was finished further up, so nothing has to be built again.
    pair = testing::MakeLoopbackPair();
    SendAll(pair.Server, std::span(reply).first(25));
    try {
        client.ExchangeRequest(callbackType);
        FAIL() << "the exchange went through";
    } catch (const EZELTRAEngineError& e) {
        EXPECT_EQ(e.ErrorCode, ZELTRA_REMOTECOMMLOST);
    }
}

// ReceiveReply loops: for kinds 0 and 7 it runs the handler, sends the answer and waits for the
// next message, so the caller sees neither. Kind 2 ends the loop and is handed over unanswered.
// The peer therefore sends the final reply right after it.
TEST_F(WireClientTest, CallbacksZeroAndSevenAreAnsweredWith780AndOtherKindsGoToTheCaller) {
    client.Events().Password = [] { return true; };
    client.Events().ProcedureProgress = [](const rtl::ShortString& status, int16_t percent, bool& abort) {
        // True only if both values were read correctly, so an answer of 1 to kind 7 also checks
        // how the text and the percentage are decoded.
        abort = status == "half" && percent == 50;
    };
    std::vector<std::pair<uint16_t, uint8_t>> answers;
    std::thread peer([&] {
        uint16_t code = 0;
        // The first message to arrive is the request itself. It has to be read off before the
        // answers can be told apart.
        PeerReceive(code);
        SendAll(pair.Server,
                PeerMessage(ZELTRA_REMOTECALLBACK, [](TMessageWriter& w) { w.WriteValue<uint16_t>(0); }));
        TMessageReader answer = PeerReceive(code);
        answers.emplace_back(code, answer.ReadValue<uint8_t>());
        // Kind 7 carries its type, the status text, the percentage and the initial abort flag, in
        // this order. The flag goes out false, so the 1 that comes back is the handler's doing.
        SendAll(pair.Server, PeerMessage(ZELTRA_REMOTECALLBACK, [](TMessageWriter& w) {
                    w.WriteValue<uint16_t>(7);
                    w.WriteText("half");
                    w.WriteValue<int16_t>(50);
                    w.WriteBool(false);
                }));
        answer = PeerReceive(code);
        answers.emplace_back(code, answer.ReadValue<uint8_t>());
        SendAll(pair.Server, PeerMessage(ZELTRA_REMOTECALLBACK, [](TMessageWriter& w) {
                    w.WriteValue<uint16_t>(2);
                    w.WriteValue<int16_t>(30);
                }));
        SendAll(pair.Server, PeerMessage(0, [](TMessageWriter& w) { w.WriteText("done"); }));
    });
    SendRequest();
    // 99 is none of the kinds sent, so finding 2 afterwards shows that ReceiveReply set it.
    uint16_t callbackType = 99;
    client.ReceiveReply(callbackType);
    EXPECT_EQ(client.ReplyCode(), ZELTRA_REMOTECALLBACK);
    EXPECT_EQ(callbackType, 2);
    // The type has already been taken from the reply, so the caller's first read gets the value
    // that follows it.
    EXPECT_EQ(client.Reply().ReadValue<int16_t>(), 30);
    client.ReceiveReply(callbackType);
    // The join comes before answers is looked at, since the peer's thread fills it.
    peer.join();
    EXPECT_EQ(client.ReplyCode(), 0);
    EXPECT_EQ(client.Reply().ReadText(), "done");
    const std::vector<std::pair<uint16_t, uint8_t>> expected{{REQUEST_CALLBACKRESPONSE, 1},
                                                             {REQUEST_CALLBACKRESPONSE, 1}};
    EXPECT_EQ(answers, expected);
}

// An error reply is a complete reply, so ReceiveReply returns normally and CheckReplyError does
// the raising. The version set on the client must match the one the fields were written for, as it
// decides whether a line and column are expected.
TEST_F(WireClientTest, AnErrorReplyRaisesTheServersCodeWithItsContextAndTheRemoteName) {
    for (int64_t server : {40800, 40900}) {
        client.SetServerVersion(server);
        SendRequest();
        SendAll(pair.Server, PeerMessage(9729, [&](TMessageWriter& w) {
                    WriteErrorFields(w, {.TableName = "Employee", .Message = "dup", .Line = 3, .Column = 9},
                                     server);
                }));
        uint16_t callbackType = 0;
        client.ReceiveReply(callbackType);
        try {
            client.CheckReplyError();
            FAIL() << "no error";
        } catch (const EZELTRAEngineError& e) {
            EXPECT_EQ(e.ErrorCode, 9729);
            // The remote name is not among the fields sent: the client adds it from its own
            // settings. The wire's Message becomes the exception's Detail.
            EXPECT_EQ(e.RemoteName, "127.0.0.1");
            EXPECT_EQ(e.TableName, "Employee");
            EXPECT_EQ(e.Detail, "dup");
            EXPECT_EQ(e.Line, server >= 40900 ? 3 : 0);
        }
        // Both rounds use one connection, so this round's request is taken off it before the next
        // is sent.
        uint16_t code = 0;
        PeerReceive(code);
    }
}

// No reply can come from the closed connection, so the exchange calls Reconnect, which points the
// client at the second pair, and sends the finished request once more. The caller sees only the
// successful reply.
TEST_F(WireClientTest, TheFirstFailedExchangeReconnectsAndSendsTheSameRequestAgain) {
    testing::TLoopbackPair second = testing::MakeLoopbackPair();
    int reconnects = 0;
    client.Events().Reconnect = [&] {
        ++reconnects;
        client.SetSocket(&second.Client);
    };
    pair.Server.Close();  // the first connection is gone
    std::thread peer([&] {
        EXPECT_EQ(peerReceiver.Receive(second.Server, {.Wait = 60s}), TReceiveResult::Received);
        const TDecodedMessage request =
            DecodeMessage(engine, peerReceiver.Message(), nullptr, kDefaultMaxMessageSize);
        // Code and value are checked on the new connection, which shows that the request kept its
        // contents through the failed attempt without being built again.
        EXPECT_EQ(request.Header.Code, 2000);
        EXPECT_EQ(ParamsOf(peerReceiver.Message(), request).ReadValue<int32_t>(), 42);
        SendAll(second.Server, PeerMessage(0, nullptr));
    });
    client.ResetRequest(2000);
    client.Request().WriteValue<int32_t>(42);
    client.FinishRequest();
    uint16_t callbackType = 0;
    client.ExchangeRequest(callbackType);
    peer.join();
    EXPECT_EQ(reconnects, 1);
    EXPECT_EQ(client.ReplyCode(), 0);
}

// The counterpart of the test above: here the peer has the whole request before the connection
// ends, so it may already have acted on it, and sending it again could do the work twice. The
// client reconnects but leaves the decision to the caller by raising the error.
TEST_F(WireClientTest, AReplyLostAfterTheWholeRequestReconnectsAndRaises11276WithoutSendingItAgain) {
    testing::TLoopbackPair second = testing::MakeLoopbackPair();
    int reconnects = 0;
    client.Events().Reconnect = [&] {
        ++reconnects;
        client.SetSocket(&second.Client);
    };
    std::thread peer([&] {
        // Receiving the full message before closing is what sets this case apart. Closing earlier
        // could look like a request that never got through.
        EXPECT_EQ(peerReceiver.Receive(pair.Server, {.Wait = 60s}), TReceiveResult::Received);
        pair.Server.Close();  // the request arrived, the reply never leaves
    });
    client.ResetRequest(2000);
    client.Request().WriteValue<int32_t>(42);
    client.FinishRequest();
    uint16_t callbackType = 0;
    try {
        client.ExchangeRequest(callbackType);
        FAIL() << "the exchange went through";
    } catch (const EZELTRAEngineError& e) {
        EXPECT_EQ(e.ErrorCode, ZELTRA_REMOTECOMMLOST);
    }
    peer.join();
    EXPECT_EQ(reconnects, 1) << "the session is taken back for the next request";
    // A wait of 0 only looks at what is there. The exchange has returned by now, so a repeated
    // request would already have been sent.
    EXPECT_FALSE(second.Server.WaitForData(0ms)) << "the request was not sent again";
}

// The handler throws on both calls, yet the exchange completes and the second record still
// arrives, so tracing cannot disturb a request.
TEST_F(WireClientTest, ProgressAndTraceReportTheRequestAndTheReply) {
    std::vector<int32_t> sendPercents;
    std::vector<TTraceRecord> traces;
    client.Settings().RemoteTrace = true;
    client.Settings().ProgressPercentStep = 25;
    client.Events().SendProgress = [&](int64_t, int32_t percent) { sendPercents.push_back(percent); };
    client.Events().Trace = [&](const TTraceRecord& record) {
        traces.push_back(record);
        throw std::runtime_error("a trace handler's failure is swallowed");
    };
    // The request is over 300,000 bytes, so the peer has to read while the client is still
    // sending.
    std::thread peer([&] {
        uint16_t code = 0;
        PeerReceive(code);
        SendAll(pair.Server, PeerMessage(0, nullptr));
    });
    client.ResetRequest(REQUEST_LOGIN);
    client.Request().WriteParam(std::vector<uint8_t>(300000, 3));
    client.FinishRequest();
    client.SendRequest();
    uint16_t callbackType = 0;
    client.ReceiveReply(callbackType);
    peer.join();
    // Only the ends and a minimum of one report between them are fixed, because how many
    // percentages are told may depend on how the sends are split.
    ASSERT_GE(sendPercents.size(), 3u);
    EXPECT_EQ(sendPercents.front(), 0);
    EXPECT_EQ(sendPercents.back(), 100);
    ASSERT_EQ(traces.size(), 2u);
    EXPECT_EQ(traces[0].EventType, TTraceEventType::Request);
    EXPECT_EQ(traces[0].RequestName, "REQUEST_LOGIN");
    // The request's size is that of the framed message, filler included.
    EXPECT_EQ(traces[0].RequestSize, static_cast<int32_t>(client.Request().Message().size()));
    EXPECT_EQ(traces[1].EventType, TTraceEventType::Reply);
    // The empty reply takes 32 bytes on the wire, but the record counts 27, the header without its
    // 5 bytes of filler.
    EXPECT_EQ(traces[1].ReplySize, 27);
}

}  // namespace
}  // namespace zeltra
