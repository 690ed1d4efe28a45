#pragma once
// What every server object on the loopback in tests and benchmarks starts
// with: 127.0.0.1 on ephemeral ports, its configuration in a file of its
// folder, and the test servers' passwords.
#include <string>

#include "engine/server/data_server.h"
#include "server/support/remote_client.h"

namespace zeltra::testing {

// base with the loopback's addresses, ports, configuration file and passwords.
inline TDataServerSettings LoopbackServerSettings(const std::string& folder, TDataServerSettings base = {}) {
    base.MainAddress = "127.0.0.1";
    base.MainPort = 0;
    base.AdminAddress = "127.0.0.1";
    base.AdminPort = 0;
    base.ConfigFileName = folder + "/server";
    base.ConfigPassword = "config secret";
    base.EncryptionPassword = kWirePassword;
    base.Administrator.Password = "admin secret";
    return base;
}

}  // namespace zeltra::testing
