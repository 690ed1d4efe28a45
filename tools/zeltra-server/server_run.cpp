/*
 * Runs the database server from start to stop on the calling thread. Settings are read first, then
 * the global engine is configured, the data server is installed in its core and the caller's event
 * handlers are attached, all before the engine is activated. The thread then sleeps until a stop
 * signal arrives and deactivates the engine. Log lines and status lines share one lock, so output
 * from different threads does not mix.
 */
#include "tools/zeltra-server/server_run.h"

#include <signal.h>

#include <cstdio>
#include <exception>
#include <mutex>

#include "engine/server/data_server.h"
#include "tools/zeltra-server/server_settings.h"

namespace zeltra {
namespace {

std::mutex outputLock;

// The program's settings as the engine component takes them.
TServerSettings ComponentSettings(const TDataServerSettings& settings) {
    // Designated initializers must follow the order in which TServerSettings declares its fields.
    return TServerSettings{.ServerName = settings.ServerName,
                           .ServerConfigPassword = settings.ConfigPassword,
                           .ServerConfigFileName = settings.ConfigFileName,
                           .ServerEncryptionPassword = settings.EncryptionPassword,
                           .ServerEncryptedOnly = settings.EncryptedOnly,
                           .ServerAdminThreadCacheSize = settings.AdminThreadCacheSize,
                           .ServerAdminPort = settings.AdminPort,
                           .ServerAdminAddress = settings.AdminAddress,
                           .ServerMainThreadCacheSize = settings.MainThreadCacheSize,
                           .ServerMainPort = settings.MainPort,
                           .ServerMainAddress = settings.MainAddress,
                           .ServerDescription = settings.ServerDescription};
}

}  // namespace

void PrintLine(const std::string& line) {
    std::lock_guard guard(outputLock);
    // The flush lets a program reading through a pipe see the port lines at once, instead of when
    // the buffer fills.
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

int RunServerProgram(const std::vector<std::string>& arguments,
                     const std::function<void(TZELTRAEngine&)>& setEvents) {
    // Blocked before any thread starts, so that only the wait below takes them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    // New threads inherit this mask, and sigwait needs the signals blocked. One that arrives
    // during startup stays pending and ends the wait as soon as it is reached.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    try {
        const TDataServerSettings settings = ReadServerSettings(arguments);
        StartComponents();
        TZELTRAEngine& engine = *GlobalEngine;
        engine.SetEngineType(TEngineType::etServer);
        engine.SetServerSettings(ComponentSettings(settings));
        // Filled in by the callback below, which captures it by reference; it must be set before
        // the bound ports are read.
        TDataServer* server = nullptr;
        InstallDataServer(
            engine.Core(),
            {.Administrator = settings.Administrator, .MaxMessageSize = settings.MaxMessageSize},
            [&server](TDataServer& made) { server = &made; });
        // Attached before activation so that events raised during startup already reach the
        // handlers.
        setEvents(engine);
        engine.SetActive(true);
        // The ports are asked of the running server because a configured port of 0 leaves the
        // choice to the system.
        PrintLine("admin port " + std::to_string(server->BoundAdminPort()));
        PrintLine("main port " + std::to_string(server->BoundMainPort()));
        int signal = 0;
        sigwait(&stopSignals, &signal);
        PrintLine("stopping");
        // Cleared before the shutdown, so the pointer is not left for use on a stopped server.
        server = nullptr;
        engine.SetActive(false);
        PrintLine("stopped");
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zeltra-server: %s\n", e.what());
        return 1;
    }
}

}  // namespace zeltra
