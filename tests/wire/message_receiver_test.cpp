// Receiving one message from a real loopback connection: what is refused
// before anything is allocated, and how a stalled message ends on each side.
#include "engine/wire/message_receiver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <vector>

#include "engine/foundation/core/data_engine.h"
#include "engine/wire/message_writer.h"
#include "engine/wire/wire_buffer.h"
#include "wire/support/loopback.h"

namespace zeltra {
namespace {

using namespace std::chrono_literals;
using testing::MakeLoopbackPair;
using testing::RawHeader;
using testing::SendAll;

// Members are built in the order they are declared, so engine has to stay above the receiver that
// is constructed from it.
class MessageReceiving : public ::testing::Test {
protected:
    // The writer ends with this function, so the bytes are copied out before it goes.
    std::vector<uint8_t> Ping() {
        TMessageWriter writer(engine);
        writer.Begin(REQUEST_PING);
        auto message = writer.Finish({});
        return {message.begin(), message.end()};
    }

    TDataEngine engine;
    testing::TLoopbackPair pair = MakeLoopbackPair();
    TMessageReceiver receiver{engine};
    // Long enough for any loaded machine; the cases that wait lower it.
    TReceiveRules rules{.Wait = 60s};
};

// The ping is framed before the engine's signature changes, so its digest no longer belongs to the
// engine's current signature when it arrives. The receiver has to take it all the same.
TEST_F(MessageReceiving, TheDefaultSignaturesDigestIsTakenWhateverTheEnginesSignature) {
    const std::vector<uint8_t> ping = Ping();  // made with the default signature
    engine.SetEngineSignature("'Another Signature'");
    SendAll(pair.Client, ping);
    ASSERT_EQ(receiver.Receive(pair.Server, rules), TReceiveResult::Received);
    EXPECT_EQ(receiver.Message(), ping);
}

// The foreign digest comes with a good total of 32, so the digest alone is at fault. With the
// right digest, 26 is one byte less than a header, -8 is a negative multiple of 8, and the last
// two exceed the cap.
TEST_F(MessageReceiving, AForeignDigestOrATotalOutOfBoundsFailsBeforeAnythingLargeIsAllocated) {
    const TMD5Digest foreign = MD5DigestOfText("someone else");
    struct Case {
        TMD5Digest digest;
        int32_t total;
    };
    for (const Case& c :
         {Case{foreign, 32}, Case{engine.SignatureDigest(), 26}, Case{engine.SignatureDigest(), -8},
          Case{engine.SignatureDigest(), static_cast<int32_t>(kDefaultMaxMessageSize) + 8},
          Case{engine.SignatureDigest(), INT32_MAX}}) {
        SCOPED_TRACE(c.total);
        testing::TLoopbackPair connection = MakeLoopbackPair();
        // Only the header is sent and the client stays open. A receiver that accepted one of the
        // oversized totals would wait for the rest and end in TimedOut, so Failed shows that the
        // header itself was refused.
        SendAll(connection.Client, RawHeader(c.digest, c.total, 0, 2000, 0));
        EXPECT_EQ(receiver.Receive(connection.Server, rules), TReceiveResult::Failed);
        EXPECT_LE(receiver.Capacity(), kWireChunkSize);
    }
}

// With the cap raised to INT32_MAX the announced total passes the bounds check, and only the way
// the buffer grows keeps memory small. The close ends the message early, which makes the receive
// fail rather than wait.
TEST_F(MessageReceiving, ATotalOf2Pow31Minus1UnderALargeCapGrowsOnlyWithTheBytesThatCame) {
    rules.MaxMessageSize = INT32_MAX;
    SendAll(pair.Client, RawHeader(engine.SignatureDigest(), INT32_MAX, 0, 2000, 0));
    SendAll(pair.Client, std::vector<uint8_t>(100000, 0));
    pair.Client.Close();
    EXPECT_EQ(receiver.Receive(pair.Server, rules), TReceiveResult::Failed);
    // The room doubles as bytes come, with the next piece's step: at most
    // twice what came and that step, nowhere near the total announced.
    EXPECT_LE(receiver.Capacity(), 2 * (100000 + wire_header::kSize + kWireChunkSize));
}

// Doubling from 65,536, the second case goes through 131,072, 262,144 and 524,288, and then to
// 1,000,000 instead of 1,048,576 because of the limit: four moves.
TEST(WireBuffer, GrowingPieceByPieceDoublesTheRoomUpToTheLimit) {
    struct Case {
        std::size_t total;
        std::size_t limit;
        int mostMoves;
    };
    // 64 steps of 64 KiB move the bytes 6 times, not 63; a message announcing
    // 1,000,000 bytes never gets more room than its last step.
    for (const Case& c : {Case{64 * kWireChunkSize, SIZE_MAX, 6}, Case{1000000, 1000000, 4},
                          Case{3 * kWireChunkSize + 1, 3 * kWireChunkSize + 1, 3}}) {
        SCOPED_TRACE(c.total);
        std::vector<uint8_t> buffer;
        int moves = 0;
        for (std::size_t size = 0; size < c.total;) {
            size = std::min(size + kWireChunkSize, c.total);
            const std::size_t before = buffer.capacity();
            GrowWireBuffer(buffer, size, c.limit);
            // The first allocation is not counted, as an empty buffer has no bytes to move. After
            // that, a changed capacity means that the contents were copied to a new place.
            moves += buffer.capacity() != before && before != 0;
            EXPECT_LE(buffer.capacity(), (c.limit == SIZE_MAX ? c.total : c.limit) + kWireChunkSize);
        }
        EXPECT_EQ(buffer.size(), c.total);
        EXPECT_LE(moves, c.mostMoves);
    }
}

// A time-out must not lose the bytes already taken: the receiver keeps the first 23 and the third
// call adds the rest. If it began afresh, it would take the tail of the ping for a digest and
// fail.
TEST_F(MessageReceiving, AStalledMessageIsATimeOutTheNextReceiveGoesOnWith) {
    const std::vector<uint8_t> ping = Ping();
    rules.Wait = 200ms;
    EXPECT_EQ(receiver.Receive(pair.Server, rules), TReceiveResult::TimedOut) << "nothing came";
    // 23 bytes are the digest, the total, the compression byte and the code, so the cut falls just
    // before the payload length.
    SendAll(pair.Client, std::span(ping).first(23));
    // Waits until the first part has arrived. Otherwise the short receive below could run out with
    // nothing read and only repeat the idle case.
    ASSERT_TRUE(pair.Server.WaitForData(60s));
    EXPECT_EQ(receiver.Receive(pair.Server, rules), TReceiveResult::TimedOut) << "the body stalled";
    SendAll(pair.Client, std::span(ping).subspan(23));
    // The remainder gets the long wait again, so that a slow machine does not turn the last step
    // into another time-out.
    rules.Wait = 60s;
    ASSERT_EQ(receiver.Receive(pair.Server, rules), TReceiveResult::Received);
    EXPECT_EQ(receiver.Message(), ping);
}

// WholeWithinWait changes the result only once a message has begun: an idle connection is still
// TimedOut, but one that stops after 23 bytes is Failed, where the test above could go on.
TEST_F(MessageReceiving, WholeWithinTheWaitAStalledMessageFails) {
    const std::vector<uint8_t> ping = Ping();
    rules = {.Wait = 200ms, .WholeWithinWait = true};
    EXPECT_EQ(receiver.Receive(pair.Server, rules), TReceiveResult::TimedOut) << "an idle connection";
    SendAll(pair.Client, std::span(ping).first(23));
    ASSERT_TRUE(pair.Server.WaitForData(60s));
    EXPECT_EQ(receiver.Receive(pair.Server, rules), TReceiveResult::Failed);
}

// The message is 27 + 4 + 200,000 bytes, filled up to 200,032, so it arrives in several pieces. It
// is sent from a second thread because a send that large may block until the receiver reads.
TEST_F(MessageReceiving, ProgressIsToldTheStartEachPieceAndTheWhole) {
    TMessageWriter writer(engine);
    writer.Begin(2000);
    writer.WriteParam(std::vector<uint8_t>(200000, 1));
    const auto message = writer.Finish({});
    std::vector<std::pair<std::size_t, std::size_t>> reports;
    rules.Progress = [&](std::size_t received, std::size_t total) { reports.emplace_back(received, total); };
    std::thread sender([&] { SendAll(pair.Client, message); });
    ASSERT_EQ(receiver.Receive(pair.Server, rules), TReceiveResult::Received);
    sender.join();
    ASSERT_GE(reports.size(), 3u);
    // The start is told as 0 of 0, before the total is known. A progress handler that computes a
    // percentage has to allow for that total of zero.
    EXPECT_EQ(reports.front(), std::make_pair(std::size_t{0}, std::size_t{0}));
    EXPECT_EQ(reports.back(), std::make_pair(message.size(), message.size()));
}

}  // namespace
}  // namespace zeltra
