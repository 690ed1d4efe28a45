// What a remote session asks and tells its program, against a server hosted
// as the program hosts one, in a process of its own: a reply held back past
// the time-out asks the core session's time-out handler, and the session
// component's remote events fire with their arguments. The server holds a
// reply back until the test releases it, so the time-out has come first
// whatever the machine's speed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/components/database_component.h"
#include "engine/components/engine_component.h"
#include "engine/components/session_component.h"
#include "engine/foundation/core/request_codes.h"
#include "engine/sql/remote/remote_procedure.h"
#include "engine/wire/remote_connection.h"
#include "platform/rtl/endian.h"
#include "server/support/loopback_settings.h"
#include "server/support/recording_proxy.h"
#include "server/support/server_fixture.h"
#include "server/support/server_process.h"
#include "server/support/statement_runs.h"
#include "support/engine_error_code.h"
#include "support/temp_folder.h"

namespace zeltra {
namespace {

// A reply waits long enough for a loaded machine; only a held one times out.
constexpr uint16_t kPatientSeconds = 300;
constexpr uint16_t kHeldSeconds = 1;

class RemoteSessionEvents : public ::testing::Test {
protected:
    void SetUp() override {
        StartComponents();
        std::filesystem::create_directories(folder / "data");
        host = std::make_unique<testing::TServerProcess>(
            std::string(HOLVANE_TEST_HELPER_DIR) + "/procedure_host",
            std::vector<std::string>{folder.Path(), testing::kWirePassword});
        const std::optional<std::string> found = host->ReadUntil("main port ");
        ASSERT_TRUE(found.has_value()) << "the host did not start";
        port = static_cast<uint16_t>(std::stoi(*found));
    }
    void TearDown() override {
        GlobalEngine->SetActive(false);
        GlobalEngine->ResetDefaults();
    }

    // Hold (number) on the session's server, under the short wait; 0 when
    // its reply came, else the engine error's code. The hold is released
    // afterwards in any case, and the session waits patiently again.
    uint16_t CallHeld(TDataSession& session, int32_t number) {
        session.SetRemoteTimeout(kHeldSeconds);
        TParamBlock in = testing::IntParams({number});
        const uint16_t code =
            ostest::EngineErrorCodeOf([&] { CallServerProcedure(session, "Hold", in.View()); });
        Release(number);
        session.SetRemoteTimeout(kPatientSeconds);
        return code;
    }
    void Release(int32_t number) { std::ofstream(folder / ("release-" + std::to_string(number))); }

    ostest::TempFolder folder;
    std::unique_ptr<testing::TServerProcess> host;
    uint16_t port = 0;
};

TEST_F(RemoteSessionEvents, AReplyPastTheTimeOutAsksTheHandlerWhichMayWaitOnOrEndTheConnection) {
    struct TRow {
        const char* Name;
        // The handler's answer; none: no handler.
        std::optional<bool> StayConnected;
        uint16_t Code;
    };
    const TRow rows[] = {
        {"no handler", std::nullopt, ZELTRA_REMOTECOMMLOST},
        {"keep waiting", true, 0},
        {"give up", false, ZELTRA_REMOTECOMMLOST},
    };
    int32_t number = 0;
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Name);
        ++number;
        TDataEngine clientEngine;
        TDataSession& session = LoggedInSession(*clientEngine.CreateSession<TDataSession>(), {.Port = port});
        int asked = 0;
        if (row.StayConnected) {
            session.SetRemoteTimeoutEvent([&, number](bool& stayConnected) {
                EXPECT_FALSE(stayConnected) << "the question starts with no";
                ++asked;
                // Waiting on, the held reply is let go: it comes in the next wait or a later one.
                if (*row.StayConnected) Release(number);
                stayConnected = *row.StayConnected;
            });
        }
        EXPECT_EQ(CallHeld(session, number), row.Code);
        // Waiting on may take more than one wait; giving up takes one.
        if (row.StayConnected) {
            EXPECT_TRUE(*row.StayConnected ? asked >= 1 : asked == 1) << "asked " << asked;
        }
        EXPECT_EQ(session.RemoteConnection()->Connected(), row.Code == 0);
        // The session goes on: the next request takes the server session back.
        TParamBlock in = testing::IntParams({21});
        TParamBlock out = CallServerProcedure(session, "Double", in.View());
        EXPECT_EQ(rtl::LoadLE<int32_t>(out.Buffer.data() + out.Definitions[0].Offset() + 1), 42);
        session.RemoteConnection()->Logout();
        clientEngine.FreeSession(&session);
    }
}

// Each event of the session component is heard with the arguments it
// gives, while the component's remote session does what sets it off.
TEST_F(RemoteSessionEvents, TheSessionComponentsRemoteEventsFireWithTheirArguments) {
    testing::TRecordingProxy proxy(port);
    TZELTRASession session(nullptr);
    session.SetSessionName("Heard");
    session.SetSessionType(TSessionType::stRemote);
    session.SetRemoteSettings({.EncryptionPassword = testing::kWirePassword,
                               .Address = "127.0.0.1",
                               .Port = proxy.Port(),
                               .User = "bob",
                               .Password = "pw"});
    session.SetRemoteTrace(true);
    session.SetActive(true);
    TZELTRADatabase database(nullptr);
    database.SetSessionName("Heard");
    database.SetDatabaseName("Work");
    database.SetRemoteDatabase("Data");

    using THeard = std::vector<std::string>;
    auto openDatabase = [&] {
        const uint16_t code = ostest::EngineErrorCodeOf([&] { database.Open(); });
        return code == 0 ? std::string("opened") : "error " + std::to_string(code);
    };
    // The percent done at the start and at the end of each message; the
    // steps between depend on how the bytes arrive.
    auto hearProgress = [&](THeard& heard) {
        return [&session, &heard](TZELTRASession& sender, int32_t numBytes, uint16_t percentDone) {
            EXPECT_EQ(&sender, &session);
            if (percentDone != 0 && percentDone != 100) return;
            const std::string line =
                (numBytes == 0 ? "0 bytes " : "some bytes ") + std::to_string(percentDone);
            if (heard.empty() || heard.back() != line) heard.push_back(line);
        };
    };
    struct TRow {
        const char* Event;
        std::function<void(THeard& heard)> Listen;
        std::function<std::string()> Act;
        THeard Expected;
    };
    const std::vector<TRow> rows{
        {"OnRemoteSendProgress",
         [&](THeard& heard) { session.OnRemoteSendProgress = hearProgress(heard); },
         openDatabase,
         {"0 bytes 0", "some bytes 100", "opened"}},
        {"OnRemoteReceiveProgress",
         [&](THeard& heard) { session.OnRemoteReceiveProgress = hearProgress(heard); },
         openDatabase,
         {"0 bytes 0", "some bytes 100", "opened"}},
        {"OnRemoteTrace",
         [&](THeard& heard) {
             session.OnRemoteTrace = [&](TZELTRASession& sender, const TTraceRecord& record) {
                 EXPECT_EQ(&sender, &session);
                 EXPECT_EQ(record.RemoteUser.str(), "bob");
                 EXPECT_EQ(record.RemotePort, proxy.Port());
                 if (record.EventType == TTraceEventType::Request)
                     heard.push_back("request " + std::to_string(record.RequestCode) + " " +
                                     record.RequestName.str());
                 else if (record.EventType == TTraceEventType::Reply)
                     heard.push_back("reply " + std::to_string(record.ReplyCode));
             };
         },
         openDatabase,
         {"request 60 REQUEST_OPENDATADIR", "reply 0", "opened"}},
        {"OnRemoteReconnect",
         [&](THeard& heard) {
             session.OnRemoteReconnect = [&](TZELTRASession& sender, bool& continueReconnect,
                                             bool& stopAsking) {
                 EXPECT_EQ(&sender, &session);
                 heard.push_back("continue " + std::to_string(continueReconnect) + ", stop asking " +
                                 std::to_string(stopAsking));
             };
         },
         [&] {
             // The request reaches the server, its reply never the client.
             proxy.CutAfterRequest(REQUEST_OPENDATADIR);
             return openDatabase();
         },
         {"continue 1, stop asking 0", "error " + std::to_string(ZELTRA_REMOTECOMMLOST)}},
        {"OnRemoteProcedureProgress",
         [&](THeard& heard) {
             session.OnRemoteProcedureProgress = [&](TZELTRASession& sender, const std::string& status,
                                                     uint16_t percentDone, bool& abort) {
                 EXPECT_EQ(&sender, &session);
                 heard.push_back(status + " " + std::to_string(percentDone) + ", abort " +
                                 std::to_string(abort));
                 abort = true;
             };
         },
         [&] {
             TParamBlock in = testing::IntParams({21});
             TParamBlock out = CallServerProcedure(*session.CoreSession(), "Double", in.View());
             return std::to_string(rtl::LoadLE<int32_t>(out.Buffer.data() + out.Definitions[0].Offset() + 1));
         },
         {"half 50, abort 0", "-1"}},
        {"OnRemoteTimeout",
         [&](THeard& heard) {
             session.OnRemoteTimeout = [&](TZELTRASession& sender, bool& stayConnected) {
                 EXPECT_EQ(&sender, &session);
                 if (heard.empty()) heard.push_back("stay connected " + std::to_string(stayConnected));
                 Release(1);
                 stayConnected = true;
             };
         },
         [&] { return "code " + std::to_string(CallHeld(*session.CoreSession(), 1)); },
         {"stay connected 0", "code 0"}},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Event);
        THeard heard;
        row.Listen(heard);
        const std::string result = row.Act();
        session.OnRemoteSendProgress = nullptr;
        session.OnRemoteReceiveProgress = nullptr;
        session.OnRemoteTrace = nullptr;
        session.OnRemoteReconnect = nullptr;
        session.OnRemoteProcedureProgress = nullptr;
        session.OnRemoteTimeout = nullptr;
        heard.push_back(result);
        EXPECT_EQ(heard, row.Expected);
        database.Close();
    }
}

}  // namespace
}  // namespace zeltra
