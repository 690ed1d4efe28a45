#pragma once
// A database server on 127.0.0.1 (an ephemeral port) for remote sessions of
// the components, configured in a folder of the test, listening at once; and
// the remote settings with which the administrator reaches it.
#include <string>

#include "engine/components/session_component.h"
#include "engine/foundation/core/data_engine.h"
#include "engine/server/data_server.h"
#include "server/support/loopback_settings.h"

namespace zeltra::componenttest {

class TLoopbackServer {
public:
    explicit TLoopbackServer(const std::string& folder)
        : server_(engine_, testing::LoopbackServerSettings(folder)) {
        server_.StartServer();
    }

    TDataServer& Server() { return server_; }
    TSessionRemoteSettings AdminSettings() {
        return {.Encryption = true,
                .EncryptionPassword = testing::kWirePassword,
                .Address = "127.0.0.1",
                .Port = server_.BoundMainPort(),
                .User = "Admin",
                .Password = "admin secret"};
    }

private:
    struct TServerEngine : TDataEngine {
        TServerEngine() { IsServer = true; }
    };
    TServerEngine engine_;
    TDataServer server_;
};

}  // namespace zeltra::componenttest
