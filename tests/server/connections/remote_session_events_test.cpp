// What a remote session asks its program, against a server hosted as the
// program hosts one, in a process of its own: a reply held back past the
// time-out asks the session's time-out handler. The server holds a reply
// back until the test releases it, so the time-out has come first whatever
// the machine's speed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/components/engine_component.h"
#include "engine/sql/remote/remote_procedure.h"
#include "engine/wire/remote_connection.h"
#include "platform/rtl/endian.h"
#include "server/support/loopback_settings.h"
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

}  // namespace
}  // namespace zeltra
