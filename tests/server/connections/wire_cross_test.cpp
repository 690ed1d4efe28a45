// Every shape of message one side builds, read by the other side, at the peer
// versions where the format changed and around them. Each connection is
// encrypted after its connect exchange and asks for level 6.
#include <gtest/gtest.h>

#include "engine/wire/error_fields.h"
#include "engine/wire/wire_versions.h"
#include "server/support/test_server.h"

namespace zeltra {
namespace {

using testing::kCallbackRequest;
using testing::kEchoRequest;
using testing::kEngineErrorRequest;

// Runs each test once per listed peer version, over a client that connects as that version to a
// server in the same process. The tests ask the server for an echo, an engine error or one
// callback kind, and compare what the client reads with the layout of that version. Callbacks are
// served in two ways: handlers set in Events() answer inside Exchange, while Callback, Answer and
// FinalAnswer let a test take the steps itself. Members are built in declaration order, so both
// engines have to stay above the server and client that refer to them.
class WireCrossTest : public ::testing::TestWithParam<int64_t> {
protected:
    WireCrossTest() { client.Connect(version, true, 6); }

    // Runs the callback request of a kind; the test serves the callback.
    TMessageReader& Callback(uint16_t kind) {
        // With no handler set for the kind, Exchange comes back with the callback itself as its
        // reply; the request stays open until FinalAnswer has read the reply that ends it.
        client.Exchange(kCallbackRequest, [&](TMessageWriter& w) { w.WriteValue<uint16_t>(kind); });
        EXPECT_EQ(client.Client.ReplyCode(), ZELTRA_REMOTECALLBACK);
        EXPECT_EQ(client.CallbackType, kind);
        return client.Client.Reply();
    }
    void Answer(std::initializer_list<uint8_t> bytes) {
        TMessageWriter& answer = client.Client.BeginCallbackAnswer();
        for (uint8_t byte : bytes) answer.WriteValue<uint8_t>(byte);
        client.Client.SendCallbackAnswer();
    }
    // The final reply's parameter: what the server's callback came back with.
    std::vector<uint8_t> FinalAnswer() {
        client.Client.ReceiveReply(client.CallbackType);
        EXPECT_EQ(client.Client.ReplyCode(), 0);
        const auto bytes = client.Client.Reply().ReadParam();
        return {bytes.begin(), bytes.end()};
    }

    const int64_t version = GetParam();
    TDataEngine serverEngine;
    TDataEngine clientEngine;
    testing::TTestServer server{serverEngine};
    testing::TTestClient client{clientEngine, server.Port()};
};

TEST_P(WireCrossTest, RequestsAndRepliesOfEverySizeClassComeBackWhole) {
    const bool bySize = version >= wire_version::kCompressionBySize;
    struct Case {
        std::size_t payload;
        uint8_t replyByte;
    };
    // The compression byte depends on the payload only for peers from kCompressionBySize on: 10,
    // 500 and 5000 bytes then give 60, 61 and 6, while older peers get 6 for all three.
    for (const Case& c :
         {Case{10, uint8_t(bySize ? 60 : 6)}, Case{500, uint8_t(bySize ? 61 : 6)}, Case{5000, 6}}) {
        // The data is 4 bytes shorter than the payload it is listed under, so payload 10 sends 6
        // bytes: 0, 31, 62, 93, 124, 155. The pattern repeats only after 256 bytes, so lost or
        // shifted bytes show.
        std::vector<uint8_t> bytes(c.payload - 4);
        for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 31);
        client.Exchange(kEchoRequest, [&](TMessageWriter& w) { w.WriteParam(bytes); });
        ASSERT_EQ(client.Client.ReplyCode(), 0);
        EXPECT_EQ(client.Client.ReplyMessage()[wire_header::kCompression], c.replyByte) << c.payload;
        const auto echoed = client.Client.Reply().ReadParam();
        EXPECT_EQ(std::vector<uint8_t>(echoed.begin(), echoed.end()), bytes) << c.payload;
    }
}

TEST_P(WireCrossTest, ErrorRepliesCarryTheFieldsOfThePeersVersion) {
    client.Exchange(kEngineErrorRequest, [](TMessageWriter& w) { w.WriteValue<uint16_t>(11294); });
    const std::vector<uint8_t>& message = client.Client.ReplyMessage();
    // A second reader over the raw message, past the header, counts the parameters without moving
    // the client's own reader.
    TMessageReader counter(std::span<const uint8_t>(message).subspan(wire_header::kSize));
    int count = 0;
    for (; !counter.AtEnd(); ++count) counter.ReadParam();
    EXPECT_EQ(count, version >= wire_version::kErrorPosition ? 10 : 8);
    try {
        client.Client.CheckReplyError();
        FAIL();
    } catch (const EZELTRAEngineError& e) {
        EXPECT_EQ(e.ErrorCode, 11294);
        EXPECT_EQ(e.TableName, "Employee");
        EXPECT_EQ(e.Line, version >= wire_version::kErrorPosition ? 3 : 0);
    }
}

TEST_P(WireCrossTest, EveryCallbackKindIsReadByTheClientAndItsAnswerByTheServer) {
    client.Client.Events().Password = [] { return true; };
    client.Client.Events().ProcedureProgress = [](const rtl::ShortString& status, int16_t percent,
                                                  bool& abort) {
        // Clears abort only if both fields arrived intact, so the 0 read below also proves status
        // and percent.
        abort = !(status == "half" && percent == 50);
    };
    client.Exchange(kCallbackRequest, [](TMessageWriter& w) { w.WriteValue<uint16_t>(0); });
    EXPECT_EQ(client.Client.Reply().ReadParam()[0], 1) << "password: retry";
    client.Exchange(kCallbackRequest, [](TMessageWriter& w) { w.WriteValue<uint16_t>(7); });
    EXPECT_EQ(client.Client.Reply().ReadParam()[0], 0) << "procedure progress: no abort";

    TMessageReader* fields = &Callback(1);
    EXPECT_EQ(fields->ReadParam().size(), 4u);
    EXPECT_EQ(fields->ReadValue<int32_t>(), 77);
    Answer({1});
    EXPECT_EQ(FinalAnswer(), std::vector<uint8_t>{1});

    fields = &Callback(2);
    EXPECT_EQ(fields->ReadValue<int16_t>(), 40);
    // Kind 2 takes no answer, nor do 4 and 5: the final reply is read straight away, and its
    // parameter is empty.
    EXPECT_TRUE(FinalAnswer().empty());

    fields = &Callback(3);
    EXPECT_EQ(fields->ReadValue<int16_t>(), 41);
    EXPECT_FALSE(fields->ReadBool());
    Answer({0});
    EXPECT_EQ(FinalAnswer(), std::vector<uint8_t>{0});

    fields = &Callback(4);
    EXPECT_EQ(fields->ReadText(), "step");
    EXPECT_EQ(fields->ReadValue<int16_t>(), 42);
    EXPECT_TRUE(FinalAnswer().empty());

    fields = &Callback(5);
    EXPECT_EQ(fields->ReadText(), "a line");
    EXPECT_TRUE(FinalAnswer().empty());

    fields = &Callback(6);
    EXPECT_EQ(fields->ReadValue<uint8_t>(), 2);
    EXPECT_EQ(fields->ReadText(), "lost");
    EXPECT_FALSE(fields->ReadBool());
    EXPECT_FALSE(fields->ReadBool());
    Answer({1, 1});
    EXPECT_EQ(FinalAnswer(), (std::vector<uint8_t>{1, 1}));

    fields = &Callback(8);
    EXPECT_EQ(fields->ReadParam().size(), 4u);
    EXPECT_EQ(fields->ReadParam().size(), 4u);
    EXPECT_EQ(fields->ReadValue<int32_t>(), 9729);
    EXPECT_EQ(fields->ReadValue<uint8_t>(), 1);
    // An older peer gets no such byte; reading it regardless would take the first byte of the
    // error fields and shift everything after it.
    if (version >= wire_version::kRecordErrorExtraByte) {
        EXPECT_EQ(fields->ReadValue<uint8_t>(), 2);
    }
    const TWireErrorFields error = ReadErrorFields(*fields, version);
    EXPECT_EQ(error.TableName, "Employee");
    EXPECT_EQ(error.Line, version >= wire_version::kErrorPosition ? 5 : 0);
    EXPECT_TRUE(fields->AtEnd());
    Answer({3});
    EXPECT_EQ(FinalAnswer(), std::vector<uint8_t>{3});
}

INSTANTIATE_TEST_SUITE_P(PeerVersions, WireCrossTest,
                         ::testing::Values(40500, 40800, 41000, 41600, 42300, 42400, 43000),
                         [](const ::testing::TestParamInfo<int64_t>& info) {
                             // googletest wants distinct names of letters and digits here: 40500
                             // becomes V40500.
                             return "V" + std::to_string(info.param);
                         });

}  // namespace
}  // namespace zeltra
