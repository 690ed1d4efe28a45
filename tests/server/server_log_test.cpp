/*
 * Checks how TServerLog turns log entries into binary records of a fixed layout and hands them to
 * hooks set on the engine. The fixture's event hook collects the written records in one vector,
 * which the tests compare byte by byte or read field by field. Reading back goes the other way:
 * the count and record calls ask hooks too, and the last test answers them from that same vector.
 * An engine without hooks must still accept writes and give empty answers.
 */
#include "engine/server/server_log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/foundation/core/data_engine.h"
#include "engine/foundation/core/request_codes.h"
#include "platform/rtl/endian.h"

namespace zeltra {
namespace {

namespace lr = log_record;

// A text field is a length byte followed by its characters: "Invalid login" at offset 10 has 13 in
// byte 10 and its text from byte 11. Bytes behind the text are not looked at here.
std::string TextAt(const TServerLogRecord& record, std::size_t offset) {
    return std::string(reinterpret_cast<const char*>(record.data() + offset + 1), record[offset]);
}

class ServerLogTest : public ::testing::Test {
protected:
    ServerLogTest() {
        engine.IsServer = true;
        engine.SetServerLogEventHook([this](const TServerLogRecord& record) { written.push_back(record); });
    }

    TDataEngine engine;
    // Built from engine, so it has to be declared after it.
    TServerLog log{engine};
    std::vector<TServerLogRecord> written;
};

TEST_F(ServerLogTest, EveryFieldLandsAtItsOffsetAndTheBytesAfterATextAreZero) {
    log.WriteLog({.Kind = TLogKind::Warning,
                  .Category = TLogCategory::InvalidLogin,
                  .DateTime = 46000.5,
                  .Message = "Invalid login",
                  .ClientVersion = 42500,
                  .Address = "10.1.2.3",
                  .IsEncrypted = true,
                  .UserName = "bob",
                  .RequestCode = REQUEST_CONNECTPARAMS,
                  .ThreadID = 0x01020304,
                  .SessionID = 0x0A0B0C0D});
    ASSERT_EQ(written.size(), 1u);

    // The whole record, written out so that any moved field shows.
    TServerLogRecord expected{};
    const double when = 46000.5;
    std::memcpy(expected.data(), &when, 8);
    expected[8] = 1;
    expected[9] = 12;
    // Writes the length byte and the characters and leaves the rest of the field zero, as the
    // record must have it.
    const auto put = [&](std::size_t offset, std::string_view text) {
        expected[offset] = static_cast<uint8_t>(text.size());
        std::memcpy(expected.data() + offset + 1, text.data(), text.size());
    };
    put(10, "Invalid login");
    // Two 64-bit little-endian numbers: F8 A7 is 0xA7F8, the server's 43000, and 04 A6 is 0xA604,
    // the client's 42500. They start at 266 because the message takes its length byte at 10 and up
    // to 255 characters after it.
    const uint8_t versions[16] = {0xF8, 0xA7, 0, 0, 0, 0, 0, 0, 0x04, 0xA6, 0, 0, 0, 0, 0, 0};
    std::memcpy(expected.data() + 266, versions, 16);
    put(282, "10.1.2.3");
    expected[343] = 1;
    put(344, "bob");
    put(377, "REQUEST_CONNECTPARAMS");
    // The thread's number comes before the session's, each with its lowest byte first.
    const uint8_t ids[8] = {0x04, 0x03, 0x02, 0x01, 0x0D, 0x0C, 0x0B, 0x0A};
    std::memcpy(expected.data() + 408, ids, 8);
    EXPECT_EQ(written[0], expected);
}

TEST_F(ServerLogTest, TextsLongerThanTheirFieldAreCut) {
    // Each text is longer than its field holds (255, 60 and 30 characters), the user name by just
    // one.
    const std::string message(300, 'm'), address(70, 'a'), user(31, 'u');
    log.WriteLog({.Message = message, .Address = address, .UserName = user});
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(TextAt(written[0], lr::kMessage), message.substr(0, 255));
    EXPECT_EQ(TextAt(written[0], lr::kAddress), address.substr(0, 60));
    EXPECT_EQ(TextAt(written[0], lr::kUserName), user.substr(0, 30));
    // The field after the user name starts where it should, not overwritten.
    EXPECT_EQ(rtl::LoadLE<uint16_t>(written[0].data() + lr::kRequestCode), 0);
}

TEST_F(ServerLogTest, TheRequestNameComesFromTheCode) {
    log.WriteServerLog(TLogKind::Information, TLogCategory::ServerStart,
                       "Starting server on all addresses and port 16000");
    // A code without a name still gives a record, with an empty request name.
    log.WriteLog({.Category = TLogCategory::RequestError, .RequestCode = 840});
    ASSERT_EQ(written.size(), 2u);
    // A server-wide entry has code 0, whose name is the connect request's.
    EXPECT_EQ(TextAt(written[0], lr::kRequestName), "REQUEST_CONNECTPARAMS");
    EXPECT_EQ(rtl::LoadLE<int64_t>(written[0].data() + lr::kServerVersion), 43000);
    EXPECT_GT(rtl::LoadLE<double>(written[0].data() + lr::kDateTime), 0.0);
    EXPECT_EQ(TextAt(written[1], lr::kRequestName), "");
}

TEST_F(ServerLogTest, WithoutHostHandlersTheCountIsZeroAndARecordIsZeroBytes) {
    TDataEngine bare;
    bare.IsServer = true;
    TServerLog quiet(bare);
    quiet.WriteServerLog(TLogKind::Error, TLogCategory::Configuration, "lost");
    EXPECT_EQ(quiet.GetLogCount(), 0);
    EXPECT_EQ(quiet.GetLogRecord(1), TServerLogRecord{});
}

TEST_F(ServerLogTest, TheHostsHandlersAnswerCountAndRecordByItsNumbering) {
    engine.SetServerLogCountHook([this](int32_t& count) { count = static_cast<int32_t>(written.size()); });
    engine.SetServerLogRecordHook([this](int32_t number, TServerLogRecord& record) {
        EXPECT_EQ(record, TServerLogRecord{});  // the server hands over zero bytes
        // Numbers start at 1, so record 2 is written[1]. Number 3 of two leaves the zero bytes as
        // they came.
        if (number >= 1 && number <= static_cast<int32_t>(written.size())) record = written[number - 1];
    });
    log.WriteServerLog(TLogKind::Information, TLogCategory::ServerStop, "first");
    log.WriteServerLog(TLogKind::Information, TLogCategory::ServerStop, "second");
    EXPECT_EQ(log.GetLogCount(), 2);
    EXPECT_EQ(TextAt(log.GetLogRecord(2), lr::kMessage), "second");
    EXPECT_EQ(log.GetLogRecord(3), TServerLogRecord{});
}

}  // namespace
}  // namespace zeltra
