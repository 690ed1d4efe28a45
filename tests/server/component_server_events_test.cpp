// The engine component's server events, each with the arguments it is
// given, from a real server started through the component: the test's
// server program shows every event on a line of its own while a client
// connects, logs in, loses its connection, comes back and logs out, an
// administrator reads the host's log, and the server stops.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/foundation/core/data_engine.h"
#include "engine/server/server_log.h"
#include "server/support/admin_client.h"
#include "server/support/remote_client.h"
#include "server/support/server_process.h"
#include "support/temp_folder.h"

namespace zeltra {
namespace {

using testing::kWirePassword;
using testing::TAdminClient;
using testing::TRemote;
using testing::TReply;
using testing::TServerProcess;

// Lines with this prefix are taken out of the ordered comparison at the end; an expected one only
// has to turn up exactly once, wherever it stands.
constexpr const char* kLogEvent = "event OnServerLogEvent ";

// One row of the scenario. Action may be null, as for the start step, whose event comes from
// launching the server before the table is built.
struct TEventStep {
    const char* Step;
    std::function<void()> Action;
    // The events the step fires, in order; a log entry's only somewhere.
    std::vector<std::string> Events;
};

class ComponentServerEvents : public ::testing::Test {
protected:
    // Runs before the test body, so the settings exist when the server starts. The stream is a
    // temporary, which flushes and closes the file at the end of the statement.
    ComponentServerEvents() {
        std::ofstream(folder / "server.ini") << "encryption-password=" << kWirePassword << "\n"
                                             << "config-password=config secret\n"
                                             << "admin-password=admin secret\n"
                                             << "config-file=" << (folder / "server") << "\n";
    }

    ostest::TempFolder folder;
    TDataEngine clientEngine;
};

TEST_F(ComponentServerEvents, EachFiresWithTheArgumentsItIsGiven) {
    // Port 0 lets the system pick a free port for both listeners, so the real numbers have to be
    // read from the program's output.
    TServerProcess server(std::string(HOLVANE_TEST_HELPER_DIR) + "/event_server",
                          {"--settings=" + (folder / "server.ini"), "--main-address=127.0.0.1",
                           "--main-port=0", "--admin-address=127.0.0.1", "--admin-port=0"});
    const std::optional<std::string> adminPort = server.ReadUntil("admin port ");
    const std::optional<std::string> mainPort = server.ReadUntil("main port ");
    ASSERT_TRUE(adminPort && mainPort) << "the server did not start";
    const auto port = static_cast<uint16_t>(std::stoi(*mainPort));

    // These outlive the single steps because the actions share them by reference: the session
    // number stored by "connect" is what "reconnect" sends, and the optional lets "disconnect" put
    // a new client in place of the dropped one.
    std::optional<TRemote> client;
    uint32_t sessionID = 0;
    std::string logEntry;
    int stopStatus = -1;
    const TEventStep steps[] = {
        {"start", nullptr, {"event OnServerStart"}},
        {"connect",
         [&] {
             client.emplace(clientEngine, port);
             // An ASSERT in a lambda leaves only the lambda, so the loop that runs the steps must
             // look for the failure itself.
             ASSERT_EQ(client->Connect(43000, true).Code, 0);
             sessionID = client->SessionID;
         },
         {"event OnServerConnect 1 127.0.0.1 none"}},
        {"login",
         [&] { ASSERT_EQ(client->Login("Admin", "admin secret"), 0); },
         {"event OnServerLogin Admin #1", "event OnServerLogEvent 0 6 Login Admin 127.0.0.1 1"}},
        {"disconnect",
         [&] {
             client->Drop();
             client.emplace(clientEngine, port);
         },
         {"event OnServerDisconnect #1 127.0.0.1"}},
        {"reconnect",
         [&] { ASSERT_EQ(client->Reconnect(sessionID).Code, 0); },
         {"event OnServerReconnect 0 127.0.0.1 #1"}},
        {"logout",
         [&] {
             client->Exchange(REQUEST_LOGOUT);
             // The server's close shows that it has dealt with the logout before the
             // administrator's step begins.
             ASSERT_TRUE(client->ClosedByServer());
         },
         {"event OnServerLogout #1", "event OnServerLogEvent 0 7 Logout Admin 127.0.0.1 0"}},
        {"the host's log",
         [&] {
             TAdminClient admin(clientEngine, static_cast<uint16_t>(std::stoi(*adminPort)));
             admin.Open("Admin", "admin secret");
             TReply count = admin.Request(REQUEST_GETLOGCOUNT);
             // The event line shows 0 while the client must receive 3, so the answer has to differ
             // from the value the event was given.
             EXPECT_EQ(count.Params.ReadValue<int32_t>(), 3);
             TReply entry =
                 admin.Request(REQUEST_GETLOGRECORD, [](TMessageWriter& w) { w.WriteValue<int32_t>(2); });
             const std::span<const uint8_t> record = entry.Params.ReadParam();
             // Checked before the record is indexed below, since a shorter one would be read past
             // its end.
             ASSERT_EQ(record.size(), log_record::kSize);
             // The message is a length byte followed by its characters: for "entry 2" the byte at
             // kMessage is 7 and the text starts one byte later.
             logEntry.assign(reinterpret_cast<const char*>(&record[log_record::kMessage + 1]),
                             record[log_record::kMessage]);
         },
         {"event OnServerLogCount 0", "event OnServerLogRecord 2 empty"}},
        {"stop", [&] { stopStatus = server.Stop(); }, {"event OnServerStop"}},
    };
    for (const TEventStep& step : steps) {
        SCOPED_TRACE(step.Step);
        if (step.Action) step.Action();
        // Ends the test at the first broken step; later ones would use a client or session that
        // was not set up.
        ASSERT_FALSE(HasFatalFailure());
    }
    EXPECT_EQ(logEntry, "entry 2");
    EXPECT_TRUE(WIFEXITED(stopStatus) && WEXITSTATUS(stopStatus) == 0) << stopStatus;
    // Reads the output to its end, so that Lines also holds what was printed while stopping, down
    // to the last "stopped".
    while (server.ReadLine()) {
    }

    std::vector<std::string> fired;
    // Keeps the program's order and drops the port lines and other output that is no event.
    for (const std::string& line : server.Lines)
        if (line.starts_with("event ") && !line.starts_with(kLogEvent)) fired.push_back(line);
    std::vector<std::string> expected;
    for (const TEventStep& step : steps) {
        for (const std::string& event : step.Events) {
            if (!event.starts_with(kLogEvent)) {
                expected.push_back(event);
                continue;
            }
            // Whole lines are compared, so a log entry with one different argument counts as 0 and
            // a repeated one as 2.
            EXPECT_EQ(std::count(server.Lines.begin(), server.Lines.end(), event), 1)
                << step.Step << ": " << event;
        }
    }
    // Comparing whole lists makes a missing, additional or swapped event fail, not just a wrong
    // argument.
    EXPECT_EQ(fired, expected);
    EXPECT_EQ(server.Lines.back(), "stopped");
}

}  // namespace
}  // namespace zeltra
