#include "support/admin_session.h"

#include <sys/socket.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "cursor/support/cursor_fixture.h"
#include "engine/foundation/core/engine_error.h"
#include "engine/foundation/core/error_codes.h"
#include "engine/server/admin/admin_thread.h"
#include "engine/server/connections/server_thread.h"
#include "support/fuzz_input.h"
#include "support/fuzz_wire.h"

namespace zeltra::fuzz {

namespace {

// The server is made again after this many requests.
constexpr int kRequestsPerServer = 2000;
constexpr const char* kAdminPassword = "admin secret";

// A connection served by a connection thread of kind TThread.
template <typename TThread>
std::unique_ptr<testing::TRemote> Connection(TDataServer& server, TDataEngine& clientEngine,
                                             std::unique_ptr<TBaseThread>& thread) {
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) throw std::runtime_error("no socket pair");
    thread = std::make_unique<TThread>(server, TWireSocket(ends[0]));
    thread->Start();
    return std::make_unique<testing::TRemote>(clientEngine, TWireSocket(ends[1]));
}

// The process works in folder while this lives: the database folders that
// requests name relative to the server's working folder are made in the
// fixture's folder and go with it, not piled up where the run was started.
// Only around a request: libFuzzer reads its inputs by the names it was given.
class TWorkingFolder {
public:
    explicit TWorkingFolder(const std::string& folder) : previous_(std::filesystem::current_path()) {
        std::filesystem::current_path(folder);
    }
    ~TWorkingFolder() { std::filesystem::current_path(previous_); }
    TWorkingFolder(const TWorkingFolder&) = delete;
    TWorkingFolder& operator=(const TWorkingFolder&) = delete;

private:
    const std::filesystem::path previous_;
};

}  // namespace

struct TAdminServed::TServed {
    ~TServed() {
        DropAdmin();
        main.reset();
        EndThread(mainThread);
    }
    // The client's end closes first, so that the thread sees its connection end.
    void DropAdmin() {
        admin.reset();
        EndThread(adminThread);
    }
    static void EndThread(std::unique_ptr<TBaseThread>& thread) {
        if (!thread) return;
        thread->Terminate();
        thread->Join();
        thread.reset();
    }

    ostest::TempFolder folder;
    TDataEngine serverEngine;
    std::unique_ptr<TDataServer> server;
    std::unique_ptr<TBaseThread> mainThread;
    std::unique_ptr<TBaseThread> adminThread;
    std::unique_ptr<testing::TRemote> main;
    std::unique_ptr<testing::TRemote> admin;
    bool lost = false;
};

TAdminServed::~TAdminServed() = default;

void TAdminServed::Restart() {
    served_.reset();
    cursortest::StartedEngine();
    served_ = std::make_unique<TServed>();
    TServed& served = *served_;
    served.serverEngine.IsServer = true;
    // Started by a request, the main listener takes any free port on loopback only.
    TDataServerSettings settings{.MainAddress = "127.0.0.1", .MainPort = 0, .AdminAddress = "127.0.0.1"};
    settings.ConfigFileName = served.folder / "server";
    settings.ConfigPassword = "config secret";
    settings.EncryptionPassword = testing::kWirePassword;
    settings.Administrator.Password = kAdminPassword;
    served.server = std::make_unique<TDataServer>(served.serverEngine, settings);
    TConfiguration& configuration = served.server->Configuration();
    TConfigSettings configSettings;
    configSettings.DeadSessionInterval = 0;
    (void)configuration.SetSettings(configSettings);
    configuration.AddUser("bob", TConfigUser{.Password = "pw", .MaxConnections = 1000});

    served.main = Connection<TServerThread>(*served.server, clientEngine_, served.mainThread);
    if (served.main->Connect().Code != 0 || served.main->Login("bob", "pw") != 0)
        throw std::runtime_error("the fixture's main session was refused");
    mainSessionID_ = served.main->SessionID;
    if (!LogIn()) throw std::runtime_error("the fixture's admin login was refused");
    requests_ = 0;
}

bool TAdminServed::LogIn() {
    TServed& served = *served_;
    served.DropAdmin();
    served.admin = Connection<TAdminThread>(*served.server, clientEngine_, served.adminThread);
    try {
        return served.admin->Connect(43000, true).Code == 0 &&
               served.admin->Login("Admin", kAdminPassword, false) == 0;
    } catch (const EZELTRAEngineError&) {
        return false;
    }
}

void TAdminServed::Ready() {
    if (served_ && ++requests_ < kRequestsPerServer) {
        if (!served_->lost) return;
        // A new connection is far cheaper than a new server, unless the
        // requests took the administrator's login away.
        served_->lost = false;
        if (LogIn()) return;
    }
    Restart();
}

void TAdminServed::Send(uint16_t code, const std::function<void(TMessageWriter&)>& params) {
    const TWorkingFolder working(served_->folder.Path());
    TWireClient& client = served_->admin->Client();
    try {
        testing::SendRequest(client, code, params);
        // A ping has no reply; a logout ends the connection.
        if (code == REQUEST_PING) return;
        if (code == REQUEST_LOGOUT) {
            served_->lost = true;
            return;
        }
        uint16_t callbackType = 0;
        client.ReceiveReply(callbackType);
        if (client.ReplyCode() == ZELTRA_REMOTENOTADMIN) served_->lost = true;
    } catch (const EZELTRAEngineError&) {
        // The connection is gone (or the reply unreadable): the next request makes a new server.
        served_->lost = true;
    }
}

TAdminServed& AdminServed() {
    static TAdminServed served;
    return served;
}

int FuzzAdminRequest(const uint8_t* data, std::size_t size) {
    TAdminServed& served = AdminServed();
    served.Ready();
    // The administrator may name any folder for a database or for temporary
    // files, and the server makes it. Without separators every folder a
    // request names is made in the fixture's working folder, never elsewhere
    // on the machine that runs the fuzzer or the tests; nor may such a
    // request name the session ID, whose bytes may hold one.
    std::vector<uint8_t> bytes(data, data + size);
    std::replace_if(bytes.begin(), bytes.end(), [](uint8_t byte) { return byte == '/' || byte == '\\'; }, '_');
    TFuzzInput input(bytes.data(), bytes.size());
    const uint16_t code = kAdminCodes[input.Choose(kAdminCodes.size())];
    const bool namesFolders = code == REQUEST_ADDDB || code == REQUEST_MODIFYDB || code == REQUEST_MODIFYCONFIG;
    const std::span<const uint32_t> handles = namesFolders ? std::span<const uint32_t>() : served.Handles();
    served.Send(code, [&](TMessageWriter& w) { WriteFuzzParams(w, input, handles); });
    return 0;
}

}  // namespace zeltra::fuzz
