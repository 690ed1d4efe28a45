#pragma once
// The server program on 127.0.0.1 (an ephemeral port) for remote sessions of
// the components, configured in a folder of the test, listening once made;
// and the remote settings with which the administrator reaches it.
#include <functional>
#include <string>

#include "engine/components/session_component.h"
#include "server/support/server_program.h"

namespace zeltra::componenttest {

class TLoopbackServer {
public:
    // Configure adds what the test serves (databases, users) to the program's configuration.
    explicit TLoopbackServer(
        const std::string& folder,
        const std::function<void(TConfiguration&)>& configure = [](TConfiguration&) {}) {
        testing::WriteServerProgramFiles(folder, configure);
        started_ = testing::StartServerProgram(folder);
    }

    // The program's output: its log lines tell what it did.
    testing::TServerProcess& Program() { return *started_.Process; }
    TSessionRemoteSettings AdminSettings() const {
        return {.Encryption = true,
                .EncryptionPassword = testing::kWirePassword,
                .Address = "127.0.0.1",
                .Port = started_.MainPort,
                .User = "Admin",
                .Password = "admin secret"};
    }

private:
    testing::TStartedProgram started_;
};

}  // namespace zeltra::componenttest
