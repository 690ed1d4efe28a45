// Receiving one message from a real loopback connection: what is refused
// before anything is allocated, and how a stalled message ends on each side.
#include "engine/wire/message_receiver.h"

#include <gtest/gtest.h>

#include <climits>

#include "engine/foundation/core/data_engine.h"
#include "engine/wire/message_writer.h"
#include "wire/support/loopback.h"

namespace zeltra {
namespace {

using namespace std::chrono_literals;
using testing::MakeLoopbackPair;
using testing::RawHeader;
using testing::SendAll;

class MessageReceiving : public ::testing::Test {
protected:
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

TEST_F(MessageReceiving, TheDefaultSignaturesDigestIsTakenWhateverTheEnginesSignature) {
    const std::vector<uint8_t> ping = Ping();  // made with the default signature
    engine.SetEngineSignature("'Another Signature'");
    SendAll(pair.Client, ping);
    ASSERT_EQ(receiver.Receive(pair.Server, rules), TReceiveResult::Received);
    EXPECT_EQ(receiver.Message(), ping);
}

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
        SendAll(connection.Client, RawHeader(c.digest, c.total, 0, 2000, 0));
        EXPECT_EQ(receiver.Receive(connection.Server, rules), TReceiveResult::Failed);
        EXPECT_LE(receiver.Capacity(), kWireChunkSize);
    }
}

TEST_F(MessageReceiving, ATotalOf2Pow31Minus1UnderALargeCapGrowsOnlyWithTheBytesThatCame) {
    rules.MaxMessageSize = INT32_MAX;
    SendAll(pair.Client, RawHeader(engine.SignatureDigest(), INT32_MAX, 0, 2000, 0));
    SendAll(pair.Client, std::vector<uint8_t>(100000, 0));
    pair.Client.Close();
    EXPECT_EQ(receiver.Receive(pair.Server, rules), TReceiveResult::Failed);
    EXPECT_LE(receiver.Capacity(), 3 * kWireChunkSize);
}

TEST_F(MessageReceiving, AStalledMessageIsATimeOutTheNextReceiveGoesOnWith) {
    const std::vector<uint8_t> ping = Ping();
    rules.Wait = 200ms;
    EXPECT_EQ(receiver.Receive(pair.Server, rules), TReceiveResult::TimedOut) << "nothing came";
    SendAll(pair.Client, std::span(ping).first(23));
    ASSERT_TRUE(pair.Server.WaitForData(60s));
    EXPECT_EQ(receiver.Receive(pair.Server, rules), TReceiveResult::TimedOut) << "the body stalled";
    SendAll(pair.Client, std::span(ping).subspan(23));
    rules.Wait = 60s;
    ASSERT_EQ(receiver.Receive(pair.Server, rules), TReceiveResult::Received);
    EXPECT_EQ(receiver.Message(), ping);
}

TEST_F(MessageReceiving, WholeWithinTheWaitAStalledMessageFails) {
    const std::vector<uint8_t> ping = Ping();
    rules = {.Wait = 200ms, .WholeWithinWait = true};
    EXPECT_EQ(receiver.Receive(pair.Server, rules), TReceiveResult::TimedOut) << "an idle connection";
    SendAll(pair.Client, std::span(ping).first(23));
    ASSERT_TRUE(pair.Server.WaitForData(60s));
    EXPECT_EQ(receiver.Receive(pair.Server, rules), TReceiveResult::Failed);
}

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
    EXPECT_EQ(reports.front(), std::make_pair(std::size_t{0}, std::size_t{0}));
    EXPECT_EQ(reports.back(), std::make_pair(message.size(), message.size()));
}

}  // namespace
}  // namespace zeltra
