#pragma once
// The server program on 127.0.0.1 with a lowered message cap, serving the
// served tables (served_tables.h) as "Data" to bob (every right) and carol
// (read only), and what every hardening table checks around its cases: how
// a message no client would send ends, that the server's peak memory stays
// far below what the cases ask for, and that another client is served
// meanwhile.
//
// Memory is judged from the outside, as nothing in the program counts its
// allocations: the peak resident size (VmHWM) may grow only by a bound far
// below any case's ask, and under AddressSanitizer the program also aborts
// on any single allocation above kLargestAllocation, touched or not.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/server/configuration/config_records.h"
#include "engine/wire/message_writer.h"
#include "engine/wire/wire_cipher.h"
#include "server/support/admin_client.h"
#include "server/support/served_cursors.h"
#include "server/support/served_tables.h"
#include "server/support/server_process.h"
#include "support/temp_folder.h"

namespace zeltra::hardening {

using servedtest::TServedCursor;
using servedtest::TServedDatabase;
using testing::TAdminClient;
using testing::TRemote;
using testing::TReply;

inline constexpr uint32_t kMessageCap = 1u << 20;
inline constexpr int kLargestAllocationMiB = 32;
// What a whole group may add to the server's peak: far below every ask.
inline constexpr int64_t kPeakGrowthBound = int64_t{48} << 20;
inline constexpr const char* kAdminPassword = "admin secret";

// How a case ends: the reply's code, or none for a closed connection.
using TOutcome = std::optional<uint16_t>;
inline constexpr TOutcome kClosed = std::nullopt;

inline std::string Describe(const TOutcome& outcome) {
    return outcome ? "reply " + std::to_string(*outcome) : "closed";
}

// What a case must end in: a closed connection, an error reply with this
// code, any error reply, any reply at all (a request the server may take),
// or where both are sound an error reply or a close.
struct TExpected {
    enum { Closed, Code, ErrorReply, AnyReply, Refused } Kind = Closed;
    uint16_t ErrorCode = 0;

    bool Holds(const TOutcome& outcome) const {
        switch (Kind) {
            case Closed:
                return !outcome;
            case Code:
                return outcome == ErrorCode;
            case ErrorReply:
                return outcome && *outcome != 0;
            case AnyReply:
                return outcome.has_value();
            default:
                return !outcome || *outcome != 0;
        }
    }
};
inline constexpr TExpected kCloses{TExpected::Closed};
inline constexpr TExpected kErrorReply{TExpected::ErrorReply};
inline constexpr TExpected kAnyReply{TExpected::AnyReply};
inline constexpr TExpected kRefused{TExpected::Refused};
inline constexpr TExpected Answers(uint16_t code) {
    return {TExpected::Code, code};
}

// A message as a client frames it, for a case to spoil: plain, or
// enciphered with the test servers' wire password.
inline std::vector<uint8_t> Framed(uint16_t code, const std::function<void(TMessageWriter&)>& params,
                                   bool encrypted = false, uint8_t level = 0) {
    TDataEngine& engine = GetDataEngine();
    TMessageWriter writer(engine);
    writer.Begin(code);
    if (params) params(writer);
    TWireCipher cipher(engine, WireKeyOf(testing::kWirePassword));
    const std::span<const uint8_t> message =
        writer.Finish({.Level = level, .PeerVersion = 43000, .Cipher = encrypted ? &cipher : nullptr});
    return {message.begin(), message.end()};
}

// One parameter as it stands on the wire: a length and bytes, which need not agree.
inline void AppendParam(std::vector<uint8_t>& payload, int32_t length, std::span<const uint8_t> bytes) {
    uint8_t prefix[4];
    rtl::StoreLE<int32_t>(prefix, length);
    payload.insert(payload.end(), prefix, prefix + 4);
    payload.insert(payload.end(), bytes.begin(), bytes.end());
}

// A plain message around a payload built by hand.
inline std::vector<uint8_t> Handmade(uint16_t code, const std::vector<uint8_t>& payload) {
    std::vector<uint8_t> message = Framed(code, nullptr);
    message.resize(wire_header::kSize);
    message.insert(message.end(), payload.begin(), payload.end());
    message.resize(PaddedTotal(payload.size()));
    TWireHeader header = ReadWireHeader(message);
    header.Total = static_cast<int32_t>(message.size());
    header.PayloadLength = static_cast<int32_t>(payload.size());
    WriteWireHeader(header, message);
    return message;
}

// What a cursor's first record block held: the reply's code, how many
// records came, and the first one's image (empty where none came). The
// cursor takes its state from the block.
struct TFirstBlock {
    uint16_t Code = 0;
    int32_t Count = 0;
    std::vector<uint8_t> Record;
};

inline TFirstBlock ReadFirstBlock(TServedCursor& cursor, int32_t count) {
    TReply block =
        cursor.Send(REQUEST_READFIRSTRECORDBLOCK, [&](TMessageWriter& w) { w.WriteValue<int32_t>(count); });
    TFirstBlock read{.Code = block.Code};
    if (block.Code != 0) return read;
    block.Params.ReadValue<uint16_t>();
    cursor.State = servedtest::ReadState(block.Params);
    read.Count = block.Params.ReadValue<int32_t>();
    if (read.Count > 0) read.Record = servedtest::Bytes(block.Params.ReadParam());
    return read;
}

// A statement made on a database of the connection; its handle.
inline uint32_t CreateStatement(TRemote& remote, uint32_t database) {
    TReply created =
        remote.Exchange(REQUEST_CREATESTMT, [&](TMessageWriter& w) { w.WriteValue<uint32_t>(database); });
    EXPECT_EQ(created.Code, 0);
    return created.Params.ReadValue<uint32_t>();
}

// Prepares the text as a 4.30 client does, counting from line 1, column 1.
inline TReply PrepareStatement(TRemote& remote, uint32_t statement, const std::string& sql) {
    return remote.Exchange(REQUEST_PREPARESTMT, [&](TMessageWriter& w) {
        w.WriteValue<uint32_t>(statement);
        w.WriteValue<int32_t>(static_cast<int32_t>(sql.size()));
        w.WriteText(sql);
        w.WriteBool(false);
        w.WriteValue<int32_t>(0);
        w.WriteValue<int32_t>(1);
        w.WriteValue<int32_t>(1);
    });
}

// Executes a prepared statement without parameters or callbacks; the reply's code.
inline uint16_t ExecuteStatement(TRemote& remote, uint32_t statement) {
    return remote
        .Exchange(REQUEST_EXECUTESTMT,
                  [&](TMessageWriter& w) {
                      w.WriteValue<uint32_t>(statement);
                      w.WriteValue<int16_t>(0);
                      for (int byte = 0; byte < 4; ++byte) w.WriteBool(false);
                  })
        .Code;
}

// A message's header whose body never follows: it announces more than it sends.
inline std::vector<uint8_t> BegunMessage() {
    std::vector<uint8_t> begun = Framed(REQUEST_PING, nullptr);
    rtl::StoreLE<int32_t>(begun.data() + wire_header::kTotal, 4096);
    begun.resize(wire_header::kSize);
    return begun;
}

// The program started on a settings file, with its ports.
struct TStartedServer {
    std::unique_ptr<testing::TServerProcess> Process;
    uint16_t AdminPort = 0;
    uint16_t MainPort = 0;
};

// secrets: whether the file sets the passwords; else the defaults apply.
inline void WriteSettings(const std::string& settingsFile, const std::string& configFile,
                          bool secrets = true) {
    std::ofstream file(settingsFile);
    file << "name=Hardened\n"
         << "config-file=" << configFile << "\n"
         << "max-message-size=" << kMessageCap << "\n";
    if (secrets)
        file << "encryption-password=" << testing::kWirePassword << "\n"
             << "config-password=config secret\n"
             << "admin-password=" << kAdminPassword << "\n";
}

inline TStartedServer StartServer(const std::string& settingsFile) {
    // A small quarantine, so that freed memory kept back does not pass for growth.
    std::string asanOptions = "max_allocation_size_mb=" + std::to_string(kLargestAllocationMiB) +
                              ":allocator_may_return_null=0:quarantine_size_mb=8";
    if (const char* given = std::getenv("ASAN_OPTIONS")) asanOptions = std::string(given) + ":" + asanOptions;
    TStartedServer started;
    started.Process = std::make_unique<testing::TServerProcess>(
        std::vector<std::string>{"--settings=" + settingsFile, "--main-address=127.0.0.1", "--main-port=0",
                                 "--admin-address=127.0.0.1", "--admin-port=0"},
        std::vector<std::string>{"ASAN_OPTIONS=" + asanOptions});
    const std::optional<std::string> admin = started.Process->ReadUntil("admin port ");
    const std::optional<std::string> main = started.Process->ReadUntil("main port ");
    if (!admin || !main) {
        ADD_FAILURE() << "the server did not start";
        return started;
    }
    started.AdminPort = static_cast<uint16_t>(std::stoi(*admin));
    started.MainPort = static_cast<uint16_t>(std::stoi(*main));
    return started;
}

class HardenedServer : public ::testing::Test {
protected:
    void SetUp() override {
        cursortest::StartedEngine();
        testing::MakeServedTables(dataFolder);
        WriteSettings(settingsFile, configFile);
        TStartedServer started = StartServer(settingsFile);
        ASSERT_NE(started.MainPort, 0);
        server = std::move(started.Process);
        adminPort = started.AdminPort;
        mainPort = started.MainPort;
        Administer([&](TAdminClient& a) {
            ASSERT_EQ(a.AddUser("bob", "pw", false), 0);
            ASSERT_EQ(a.AddUser("carol", "pc", false), 0);
            ASSERT_EQ(a.Request(REQUEST_ADDDB, {"Data", "", dataFolder}).Code, 0);
            ASSERT_EQ(a.SetRights(REQUEST_ADDDBUSER, "Data", "bob", kAllRights), 0);
            ASSERT_EQ(a.SetRights(REQUEST_ADDDBUSER, "Data", "carol", drRead), 0);
        });
        // Warm: the peak a group is measured from includes serving a client once.
        ExpectAnotherClientServed();
        peakBefore = PeakResident();
    }

    void TearDown() override {
        if (::testing::Test::HasFatalFailure() || server == nullptr) return;
        ExpectAnotherClientServed();
        EXPECT_LT(PeakResident() - peakBefore, kPeakGrowthBound) << "the server's peak grew";
        const int status = server->Stop();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "exit status " << status;
    }

    void Administer(const std::function<void(TAdminClient&)>& steps) {
        TAdminClient admin(clientEngine, adminPort);
        admin.Open("Admin", kAdminPassword);
        steps(admin);
    }

    // A connection of its own, connected (and logged in as user unless empty).
    std::unique_ptr<TRemote> Connected(const std::string& user = "bob", const std::string& password = "pw",
                                       bool encrypted = false) {
        auto remote = std::make_unique<TRemote>(clientEngine, mainPort);
        EXPECT_EQ(remote->Connect(43000, encrypted).Code, 0);
        if (!user.empty()) {
            EXPECT_EQ(remote->Login(user, password), 0);
        }
        return remote;
    }

    // bob with "Data" open and a cursor on Leave.
    struct TOpenLeave {
        std::unique_ptr<TServedDatabase> Database;
        std::unique_ptr<TServedCursor> Cursor;
    };
    TOpenLeave OpenLeave(const std::string& user = "bob", const std::string& password = "pw") {
        TOpenLeave open;
        open.Database = std::make_unique<TServedDatabase>(clientEngine, mainPort, user, password);
        open.Cursor = std::make_unique<TServedCursor>(*open.Database, open.Database->NewCursor());
        open.Cursor->Open("Leave");
        return open;
    }

    // A new connection logs in and reads Leave's three rows.
    void ExpectAnotherClientServed() {
        TOpenLeave open = OpenLeave();
        const TFirstBlock block = ReadFirstBlock(*open.Cursor, 10);
        ASSERT_EQ(block.Code, 0);
        EXPECT_EQ(block.Count, 3) << "another client was not served";
    }

    // A connection that began a message and stalls in its middle: it is
    // open through a whole group, whose cases must not wait for it.
    std::unique_ptr<TRemote> Stalled(uint16_t port) {
        auto remote = std::make_unique<TRemote>(clientEngine, port);
        EXPECT_TRUE(remote->SendBytes(BegunMessage()));
        return remote;
    }

    int64_t PeakResident() const {
        std::ifstream status("/proc/" + std::to_string(server->Pid()) + "/status");
        std::string line;
        while (std::getline(status, line))
            if (line.starts_with("VmHWM:")) return std::stoll(line.substr(6)) * 1024;
        ADD_FAILURE() << "no peak resident size for the server";
        return 0;
    }

    ostest::TempFolder folder;
    const std::string settingsFile = folder / "server.ini";
    const std::string configFile = folder / "server";
    const std::string dataFolder = folder / "data";
    TDataEngine clientEngine;
    std::unique_ptr<testing::TServerProcess> server;
    uint16_t adminPort = 0;
    uint16_t mainPort = 0;
    int64_t peakBefore = 0;
};

}  // namespace zeltra::hardening
