// The server's soak: a server object on the loopback with 1,000 idle
// connections open (half of them silent sockets that never sent a byte,
// half logged-in sessions that stopped sending), while a real client
// connects, logs in and is answered, twenty times; then the idle ones close.
// Prints the slowest connect-and-login and the process's threads and
// descriptors before, with the idle connections open, and after they
// closed; fails (exit 1) when a login takes 1 s or more or the threads and
// descriptors do not come back down. The descriptor limit is raised to
// what the connections need; every address is on the loopback, and every
// loop is bounded.
//   server_soak [idle connections]
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/foundation/core/request_codes.h"
#include "server/support/remote_client.h"
#include "support/loopback_server.h"
#include "support/open_descriptors.h"
#include "support/wait_until.h"

namespace zeltra {
namespace {

constexpr int kLogins = 20;
constexpr auto kLoginGoal = std::chrono::seconds(1);

struct TFigures {
    int Threads = 0;
    int Descriptors = 0;
};

TFigures ProcessFigures() {
    TFigures figures;
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("Threads:", 0) == 0) figures.Threads = std::atoi(line.c_str() + 8);
    figures.Descriptors = static_cast<int>(ostest::OpenDescriptors());
    return figures;
}

void Print(const char* when, const TFigures& figures) {
    std::printf("%-36s threads %5d  descriptors %5d\n", when, figures.Threads, figures.Descriptors);
}

void RaiseDescriptorLimit(rlim_t wanted) {
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    if (limit.rlim_cur >= wanted) return;
    limit.rlim_cur = std::min(wanted, limit.rlim_max);
    setrlimit(RLIMIT_NOFILE, &limit);
}

// Connect, login and one answered request on a new connection.
std::chrono::duration<double> TimedLogin(TDataEngine& engine, uint16_t port) {
    const auto start = std::chrono::steady_clock::now();
    testing::TRemote remote(engine, port);
    if (remote.Connect().Code != 0 || remote.Login("bench", "pb") != 0 ||
        remote.Exchange(REQUEST_GETDATETIME).Code != 0)
        throw std::runtime_error("the client was refused");
    const auto taken = std::chrono::steady_clock::now() - start;
    remote.Exchange(REQUEST_LOGOUT);
    return taken;
}

int Soak(int idle) {
    RaiseDescriptorLimit(static_cast<rlim_t>(4 * idle + 256));
    bench::TLoopbackServer served(static_cast<uint16_t>(idle + 100));
    const uint16_t port = served.Port();
    TDataEngine engine;
    const TFigures before = ProcessFigures();
    Print("before", before);

    std::vector<TWireSocket> silent;
    std::vector<std::unique_ptr<testing::TRemote>> sessions;
    for (int n = 0; n < idle; ++n) {
        if (n % 2 == 0) {
            int error = 0;
            std::optional<TWireSocket> socket = ConnectWireSocket("127.0.0.1", port, error);
            if (!socket) throw std::runtime_error("connection " + std::to_string(n) + " failed");
            silent.push_back(std::move(*socket));
        } else {
            auto remote = std::make_unique<testing::TRemote>(engine, port, static_cast<uint32_t>(n));
            if (remote->Connect().Code != 0 || remote->Login("bench", "pb") != 0)
                throw std::runtime_error("session " + std::to_string(n) + " was refused");
            sessions.push_back(std::move(remote));
        }
    }
    const TFigures open = ProcessFigures();
    Print(("with " + std::to_string(idle) + " idle connections").c_str(), open);

    std::chrono::duration<double> slowest{0};
    for (int login = 0; login < kLogins; ++login) slowest = std::max(slowest, TimedLogin(engine, port));
    std::printf("slowest connect + login + request of %d: %.1f ms (goal: under %lld ms)\n", kLogins,
                slowest.count() * 1000,
                static_cast<long long>(std::chrono::milliseconds(kLoginGoal).count()));

    for (auto& remote : sessions) remote->Exchange(REQUEST_LOGOUT);
    sessions.clear();
    silent.clear();
    // The listener keeps a few threads for reuse; the rest end with their connections.
    TFigures after;
    const bool bounded = ostest::WaitUntil([&] {
        after = ProcessFigures();
        return after.Threads <= before.Threads + 16 && after.Descriptors <= before.Descriptors + 16;
    });
    Print("after they closed", after);

    const bool fast = slowest < kLoginGoal;
    std::printf("%s\n", fast && bounded ? "soak: passed" : "soak: FAILED");
    return fast && bounded ? 0 : 1;
}

}  // namespace
}  // namespace zeltra

int main(int argc, char** argv) {
    const int idle = argc > 1 ? std::atoi(argv[1]) : 1000;
    try {
        return zeltra::Soak(idle);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "soak: %s\n", error.what());
        return 1;
    }
}
