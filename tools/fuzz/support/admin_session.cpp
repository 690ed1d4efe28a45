#include "support/admin_session.h"

#include <sys/socket.h>

#include <stdexcept>

#include "cursor/support/cursor_fixture.h"
#include "engine/foundation/core/engine_error.h"
#include "engine/foundation/core/error_codes.h"
#include "engine/server/admin_thread.h"
#include "engine/server/server_thread.h"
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
    TWireClient& client = served_->admin->Client();
    try {
        client.ResetRequest(code);
        params(client.Request());
        client.FinishRequest();
        client.SendRequest();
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
    return SendFuzzRequest(served, kAdminCodes, data, size);
}

}  // namespace zeltra::fuzz
