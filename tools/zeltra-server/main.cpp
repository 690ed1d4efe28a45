// zeltra-server: the database server as a program. Prints the ports it is
// bound to and every log entry, one line each, and stops cleanly at SIGTERM
// or SIGINT.
//
//   zeltra-server --settings=server.ini [--main-port=0] [--main-address=127.0.0.1] ...
#include <signal.h>

#include <cstdio>
#include <exception>
#include <mutex>
#include <string>
#include <vector>

#include "engine/foundation/core/data_engine.h"
#include "engine/server/data_server.h"
#include "tools/zeltra-server/server_settings.h"

namespace {

std::mutex outputLock;

void PrintLine(const std::string& line) {
    std::lock_guard guard(outputLock);
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

std::string TextAt(const zeltra::TServerLogRecord& record, std::size_t offset) {
    return std::string(reinterpret_cast<const char*>(record.data() + offset + 1), record[offset]);
}

void PrintLogRecord(const zeltra::TServerLogRecord& record) {
    namespace lr = zeltra::log_record;
    static const char* const kinds[] = {"info", "warning", "error"};
    const uint8_t kind = record[lr::kKind];
    PrintLine(std::string("log ") + (kind < 3 ? kinds[kind] : "?") + " " +
              std::to_string(record[lr::kCategory]) + " " + TextAt(record, lr::kMessage));
}

}  // namespace

int main(int argc, char** argv) {
    // Blocked before any thread starts, so that only the wait below takes them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    try {
        const zeltra::TDataServerSettings settings =
            zeltra::ReadServerSettings(std::vector<std::string>(argv + 1, argv + argc));
        // The engine the tables' storage works with: one per process, started
        // before the server opens anything, so its locks have their limits.
        zeltra::TDataEngine& engine = zeltra::GetDataEngine();
        engine.Startup(engine.LockFileName);
        engine.IsServer = true;
        engine.SetServerLogEventHook(PrintLogRecord);
        {
            zeltra::TDataServer server(engine, settings);
            server.StartAdminServer();
            server.StartServer();
            PrintLine("admin port " + std::to_string(server.BoundAdminPort()));
            PrintLine("main port " + std::to_string(server.BoundMainPort()));
            int signal = 0;
            sigwait(&stopSignals, &signal);
            PrintLine("stopping");
        }
        PrintLine("stopped");
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zeltra-server: %s\n", e.what());
        return 1;
    }
}
