#pragma once
// The server program configured in a folder of the test: its configuration
// file (the administrator "Admin" with "admin secret", kept under the
// password "config secret") and the settings file naming it, started on the
// loopback at ephemeral ports.
#include <cstdint>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/foundation/core/data_engine.h"
#include "engine/server/configuration/configuration.h"
#include "engine/server/server_log.h"
#include "server/support/remote_client.h"
#include "server/support/server_process.h"

namespace zeltra::testing {

// Writes Folder/server.scf with what Configure adds, and Folder/server.ini.
inline void WriteServerProgramFiles(const std::string& folder,
                                    const std::function<void(TConfiguration&)>& configure) {
    TDataEngine engine;
    TServerLog log(engine);
    TConfiguration configuration(log, engine, {.UserName = "Admin", .Password = "admin secret"});
    configuration.SetFileName(folder + "/server.scf");
    configuration.SetPassword("config secret");
    configuration.Load();
    configure(configuration);
    std::ofstream(folder + "/server.ini") << "encryption-password=" << kWirePassword << "\n"
                                          << "config-password=config secret\n"
                                          << "admin-password=admin secret\n"
                                          << "config-file=" << folder << "/server\n";
}

struct TStartedProgram {
    std::unique_ptr<TServerProcess> Process;
    uint16_t MainPort = 0;
};

// The program on Folder/server.ini; throws when it does not start. A test's
// own server program (program) runs the same way, with its own arguments first.
inline TStartedProgram StartServerProgram(const std::string& folder,
                                          const std::string& program = ZELTRA_SERVER_PROGRAM,
                                          std::vector<std::string> arguments = {}) {
    arguments.insert(arguments.end(), {"--settings=" + folder + "/server.ini", "--main-address=127.0.0.1",
                                       "--main-port=0", "--admin-address=127.0.0.1", "--admin-port=0"});
    TStartedProgram started;
    started.Process = std::make_unique<TServerProcess>(program, arguments);
    const std::optional<std::string> port = started.Process->ReadUntil("main port ");
    if (!port) throw std::runtime_error("the server did not start");
    started.MainPort = static_cast<uint16_t>(std::stoi(*port));
    return started;
}

}  // namespace zeltra::testing
