// The server program as a process of its own on 127.0.0.1: it prints its
// ports and log lines, serves clients, and stops cleanly at SIGTERM.
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "engine/foundation/core/data_engine.h"
#include "server/support/remote_client.h"
#include "server/support/server_process.h"
#include "support/temp_folder.h"

namespace zeltra {
namespace {

using testing::kWirePassword;
using testing::TRemote;
using testing::TServerProcess;

class ServerProgram : public ::testing::Test {
protected:
    ServerProgram() {
        std::ofstream file(settingsFile);
        file << "# test server\n"
             << "name=Test server\n"
             << "main-address=0.0.0.0\n"
             << "encryption-password=" << kWirePassword << "\n"
             << "config-password=config secret\n"
             << "admin-password=admin secret\n"
             << "config-file=" << (folder / "server") << "\n";
    }

    ostest::TempFolder folder;
    const std::string settingsFile = folder / "server.ini";
    TDataEngine clientEngine;
};

TEST_F(ServerProgram, ServesClientsOnTheLoopbackAndStopsCleanlyAtSigterm) {
    TServerProcess server({"--settings=" + settingsFile, "--main-address=127.0.0.1", "--main-port=0",
                           "--admin-address=127.0.0.1", "--admin-port=0"});
    const std::optional<std::string> port = server.ReadUntil("main port ");
    ASSERT_TRUE(port.has_value()) << "the server did not start";
    const auto mainPort = static_cast<uint16_t>(std::stoi(*port));
    ASSERT_NE(mainPort, 0);

    for (bool encrypted : {false, true}) {
        TRemote remote(clientEngine, mainPort);
        ASSERT_EQ(remote.Connect(43000, encrypted).Code, 0) << encrypted;
        EXPECT_EQ(remote.Login("Admin", "admin secret"), 0) << encrypted;
        remote.Exchange(REQUEST_PING);
        const auto params = remote.Exchange(REQUEST_SESSIONPARAMS, [](TMessageWriter& w) {
            w.WriteBool(false);
            w.WriteBool(false);
            w.WriteValue<uint8_t>(3);
            w.WriteValue<uint16_t>(100);
            w.WriteValue<uint8_t>(0);
            w.WriteValue<uint16_t>(10);
        });
        EXPECT_EQ(params.Code, 0) << encrypted;
        remote.Exchange(REQUEST_LOGOUT);
        EXPECT_TRUE(remote.ClosedByServer());
    }
    ASSERT_TRUE(server.ReadUntil("log info 7 Logout").has_value());

    const int status = server.Stop();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    while (server.ReadLine()) {
    }
    ASSERT_FALSE(server.Lines.empty());
    EXPECT_EQ(server.Lines.back(), "stopped");
    for (const std::string& line : server.Lines) {
        EXPECT_EQ(line.find("admin secret"), std::string::npos) << line;
        EXPECT_EQ(line.find(kWirePassword), std::string::npos) << line;
    }
}

TEST_F(ServerProgram, RefusesPasswordsOnTheCommandLine) {
    TServerProcess server({"--settings=" + settingsFile, "--admin-password=x"});
    EXPECT_FALSE(server.ReadLine().has_value());
    EXPECT_NE(server.Stop(), 0);
}

}  // namespace
}  // namespace zeltra
