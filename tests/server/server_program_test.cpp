// The server program as a process of its own on 127.0.0.1: it prints its
// ports and log lines, serves clients, and stops cleanly at SIGTERM.
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "engine/foundation/core/data_engine.h"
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

// Gives each test a settings file in a fresh temporary folder, where the server's configuration
// file is placed as well, so no test finds users or settings left by another.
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

    // Has to stand before settingsFile, whose path is made from it; the constructor body then
    // writes the file when both exist.
    ostest::TempFolder folder;
    const std::string settingsFile = folder / "server.ini";
    TDataEngine clientEngine;
};

TEST_F(ServerProgram, ServesClientsOnTheLoopbackAndStopsCleanlyAtSigterm) {
    // Port 0 lets the system choose a free port, so the tests can run beside other servers. The
    // real number is known once the program has printed it.
    TServerProcess server({"--settings=" + settingsFile, "--main-address=127.0.0.1", "--main-port=0",
                           "--admin-address=127.0.0.1", "--admin-port=0"});
    const std::optional<std::string> port = server.ReadUntil("main port ");
    ASSERT_TRUE(port.has_value()) << "the server did not start";
    const auto mainPort = static_cast<uint16_t>(std::stoi(*port));
    ASSERT_NE(mainPort, 0);

    // The main server takes clear and encrypted connections alike, so the same exchange runs once
    // for each.
    for (bool encrypted : {false, true}) {
        TRemote remote(clientEngine, mainPort);
        ASSERT_EQ(remote.Connect(43000, encrypted).Code, 0) << encrypted;
        EXPECT_EQ(remote.Login("Admin", "admin secret"), 0) << encrypted;
        remote.Exchange(REQUEST_PING);
        // The parameters are read by position and width, so both the order of these writes and
        // their types matter.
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

    // Stop gives a wait status. A process killed by the signal itself would make WIFEXITED false,
    // so this shows that the program handled SIGTERM and returned 0.
    const int status = server.Stop();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // Reads what is left of the output, so that the last entry of Lines is the program's last
    // line.
    while (server.ReadLine()) {
    }
    ASSERT_FALSE(server.Lines.empty());
    EXPECT_EQ(server.Lines.back(), "stopped");
    // The administrator's password was used to log in and the wire password to encrypt, and
    // neither may turn up in anything printed.
    for (const std::string& line : server.Lines) {
        EXPECT_EQ(line.find("admin secret"), std::string::npos) << line;
        EXPECT_EQ(line.find(kWirePassword), std::string::npos) << line;
    }
}

TEST_F(ServerProgram, ServesTheTestAdministrationClient) {
    TServerProcess server({"--settings=" + settingsFile, "--main-address=127.0.0.1", "--main-port=0",
                           "--admin-address=127.0.0.1", "--admin-port=0"});
    const std::optional<std::string> port = server.ReadUntil("admin port ");
    ASSERT_TRUE(port.has_value()) << "the server did not start";
    const auto adminPort = static_cast<uint16_t>(std::stoi(*port));

    // Versions 3 and 5 are refused before encryption is asked for; a clear
    // 4.x connection is refused though the main server takes clear ones.
    const std::tuple<int64_t, bool, uint16_t, const char*> connects[] = {
        {39900, true, ZELTRA_REMOTEVERSION, "log warning 11 Connection rejected, incorrect client version"},
        {50000, false, ZELTRA_REMOTEVERSION, "log warning 11 Connection rejected, incorrect client version"},
        {43000, false, ZELTRA_REMOTEENCRYPTREQ,
         "log warning 11 Admin connection rejected, encrypted connection required"}};
    // A refusal has three parts: the reply code, the closed connection and the log line. The 50000
    // case is clear as well as too new, and its version error shows which check comes first.
    for (const auto& [version, encrypted, code, line] : connects) {
        TAdminClient refused(clientEngine, adminPort, version);
        EXPECT_EQ(refused.Connect(encrypted).Code, code) << version;
        EXPECT_TRUE(refused.ClosedByServer()) << version;
        EXPECT_TRUE(server.ReadUntil(line).has_value()) << line;
    }

    // This session stays open up to the logout near the end, while the other clients come and go
    // beside it.
    TAdminClient admin(clientEngine, adminPort);
    admin.Open("Admin", "admin secret");
    ASSERT_EQ(admin.AddUser("bob", "pw", false), 0);
    // An administrator limited to one connection, which the second login below runs into.
    ASSERT_EQ(admin.AddUser("ann", "a", true, 1), 0);
    {
        TAdminClient bob(clientEngine, adminPort);
        ASSERT_EQ(bob.Connect().Code, 0);
        // The password is right; the login fails because the user was added without administrator
        // rights.
        EXPECT_EQ(bob.Login("bob", "pw"), ZELTRA_REMOTENOTADMIN);
        EXPECT_TRUE(server.ReadUntil("log warning 12 Invalid admin login").has_value());
        TAdminClient ann(clientEngine, adminPort);
        ann.Open("ann", "a");
        TAdminClient annAgain(clientEngine, adminPort);
        ASSERT_EQ(annAgain.Connect().Code, 0);
        // Connecting still works, as the limit belongs to the user and is checked at the login.
        // The first connection must still be open here, or the second would be let in.
        EXPECT_EQ(annAgain.Login("ann", "a"), ZELTRA_REMOTEMAXCONNECT);
    }
    // A database may not be called "memory", in small letters either: clients open MEMORY to reach
    // their own in-memory tables.
    EXPECT_EQ(admin.Request(REQUEST_ADDDB, {"memory", "", folder / "data"}).Code, ZELTRA_REMOTEINVDB);

    ASSERT_EQ(admin
                  .Request(REQUEST_MODIFYCONFIG,
                           [&](TMessageWriter& w) {
                               w.WriteBool(false);
                               for (const uint16_t value : {100, 10, 0, 3600, 8})
                                   w.WriteValue<uint16_t>(value);
                               w.WriteText(folder.Path());
                               w.WriteValue<int32_t>(1);
                               w.WriteText("*");
                               w.WriteValue<int32_t>(0);
                           })
                  .Code,
              0);
    TReply settings = admin.Request(REQUEST_GETCONFIG);
    settings.Params.ReadBool();
    settings.Params.ReadValue<uint16_t>();
    // The reply starts like the request above, with a bool and then the 16-bit values. The second
    // value was sent as 10 and comes back as 60, so the server raised it, while the third stays 0.
    EXPECT_EQ(settings.Params.ReadValue<uint16_t>(), 60);
    EXPECT_EQ(settings.Params.ReadValue<uint16_t>(), 0);

    // No session has number 0, so the reply is a single false with nothing after it.
    TReply none = admin.Request(REQUEST_GETSESSIONINFO, [](TMessageWriter& w) { w.WriteValue<int32_t>(0); });
    EXPECT_FALSE(none.Params.ReadBool());
    EXPECT_TRUE(none.Params.AtEnd());

    // A 4.08 client neither sends nor gets a user's connection limit.
    {
        TAdminClient old(clientEngine, adminPort, 40800);
        old.Open("Admin", "admin secret");
        // AddUser leaves the limit out for versions below 40900, so this request ends after the
        // administrator flag.
        ASSERT_EQ(old.AddUser("carol", "c", false), 0);
        TReply carol = old.Request(REQUEST_GETUSER, {"carol"});
        ASSERT_EQ(carol.Code, 0);
        EXPECT_EQ(carol.Params.ReadText(), "");
        carol.Params.ReadText();
        carol.Params.ReadBool();
        EXPECT_TRUE(carol.Params.AtEnd());
    }
    TReply carol = admin.Request(REQUEST_GETUSER, {"carol"});
    // Skips the two texts and the flag that the old client got as well. The fourth parameter is
    // the limit: 100, though the client that added the user sent none.
    for (int n = 0; n < 3; ++n) carol.Params.ReadParam();
    EXPECT_EQ(carol.Params.ReadValue<uint16_t>(), 100);

    // An unknown request code is answered with an error and does not end the session, as the
    // logout after it still goes through.
    EXPECT_EQ(admin.Request(1171).Code, ZELTRA_REMOTEINVREQUEST);
    admin.Request(REQUEST_LOGOUT);
    EXPECT_TRUE(admin.ClosedByServer());
    EXPECT_TRUE(server.ReadUntil("log info 7 Logout").has_value());
    const int status = server.Stop();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST_F(ServerProgram, RefusesPasswordsOnTheCommandLine) {
    // The program must end by itself before it prints a line, with a status other than 0.
    TServerProcess server({"--settings=" + settingsFile, "--admin-password=x"});
    EXPECT_FALSE(server.ReadLine().has_value());
    EXPECT_NE(server.Stop(), 0);
}

}  // namespace
}  // namespace zeltra
