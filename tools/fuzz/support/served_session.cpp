#include "support/served_session.h"

#include <sys/socket.h>

#include <stdexcept>

#include "cursor/support/cursor_fixture.h"
#include "engine/foundation/core/engine_error.h"
#include "engine/foundation/core/error_codes.h"
#include "engine/foundation/core/request_codes.h"
#include "engine/server/server_thread.h"
#include "engine/storage/tables/data_session.h"
#include "platform/rtl/endian.h"
#include "server/support/callback_exchange.h"
#include "server/support/served_tables.h"
#include "support/fuzz_input.h"
#include "support/fuzz_wire.h"

namespace zeltra::fuzz {

namespace {

// Logged-in sessions are made again after this many requests.
constexpr int kRequestsPerSession = 5000;

}  // namespace

TServedSession::TServedSession() {
    cursortest::StartedEngine();
    const std::string data = folder_ / "data";
    testing::MakeServedTables(data);
    serverEngine_.IsServer = true;
    TDataServerSettings settings;
    settings.ConfigFileName = folder_ / "server";
    settings.ConfigPassword = "config secret";
    settings.EncryptionPassword = testing::kWirePassword;
    settings.Administrator.Password = "admin secret";
    server_ = std::make_unique<TDataServer>(serverEngine_, settings);
    TConfigSettings configSettings;
    configSettings.DeadSessionInterval = 0;
    (void)server_->Configuration().SetSettings(configSettings);
    server_->Configuration().AddUser("bob", TConfigUser{.Password = "pw", .MaxConnections = 1000});
    server_->Configuration().AddDatabase("Data", "", data);
    server_->Configuration().AddDatabaseUser("Data", "bob", kAllRights);
}

TServedSession::~TServedSession() {
    Drop();
    server_.reset();
}

void TServedSession::Drop() {
    remote_.reset();
    if (thread_) {
        thread_->Terminate();
        thread_->Join();
        thread_.reset();
    }
    loggedIn_ = false;
}

void TServedSession::LogOut() {
    try {
        TWireClient& client = remote_->Client();
        client.ResetRequest(REQUEST_LOGOUT);
        client.FinishRequest();
        client.SendRequest();
    } catch (const EZELTRAEngineError&) {
        // Gone already: the thread has ended the connection.
    }
    AwaitEndAfterLogout();
}

void TServedSession::AwaitEndAfterLogout() {
    // The server removes the session and then ends the connection itself. A
    // connection cut first would leave the session behind as any dropped
    // client's, with its locks (a transaction's among them) until it expires.
    thread_->Join();
    Drop();
}

testing::TRemote& TServedSession::NewConnection() {
    if (remote_ && loggedIn_) LogOut();
    Drop();
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) throw std::runtime_error("no socket pair");
    thread_ = std::make_unique<TServerThread>(*server_, TWireSocket(ends[0]));
    thread_->Start();
    remote_ = std::make_unique<testing::TRemote>(clientEngine_, TWireSocket(ends[1]));
    if (remote_->Connect().Code != 0) throw std::runtime_error("the fixture's connect was refused");
    return *remote_;
}

uint32_t TServedSession::Handle(uint16_t code, const std::function<void(TMessageWriter&)>& params) {
    testing::TReply reply = remote_->Exchange(code, params);
    if (reply.Code != 0)
        throw std::runtime_error("the fixture's request " + std::to_string(code) + " failed");
    return reply.Params.ReadValue<uint32_t>();
}

testing::TRemote& TServedSession::LoggedIn() {
    if (remote_ && loggedIn_ && ++requests_ < kRequestsPerSession) return *remote_;
    NewConnection();
    requests_ = 0;
    if (remote_->Login("bob", "pw") != 0) throw std::runtime_error("the fixture's login was refused");
    loggedIn_ = true;
    // A lock the fixture's own handles hold is refused at once instead of
    // after the default 15 waits of 100 ms: the same refusal, without the wait.
    const testing::TReply params = remote_->Exchange(REQUEST_SESSIONPARAMS, [](TMessageWriter& w) {
        w.WriteBool(false);
        w.WriteBool(false);
        w.WriteValue<uint8_t>(0);
        w.WriteValue<uint16_t>(0);
        w.WriteValue<uint8_t>(lpPessimistic);
        w.WriteValue<uint16_t>(20);
    });
    if (params.Code != 0) throw std::runtime_error("the fixture's session parameters were refused");
    handles_[0] = Handle(REQUEST_OPENDATADIR, [](TMessageWriter& w) {
        w.WriteText("Data");
        w.WriteBool(false);
    });
    for (int table = 0; table < 2; ++table) {
        const uint32_t cursor =
            Handle(REQUEST_CREATECURSOR, [&](TMessageWriter& w) { w.WriteValue(handles_[0]); });
        remote_->Exchange(REQUEST_OPENCURSOR, [&](TMessageWriter& w) {
            w.WriteValue(cursor);
            w.WriteText(table == 0 ? "Leave" : "Absence");
            w.WriteBool(false);
            w.WriteBool(false);
        });
        handles_[1 + table] = cursor;
    }
    handles_[3] = Handle(REQUEST_CREATESTMT, [&](TMessageWriter& w) { w.WriteValue(handles_[0]); });
    return *remote_;
}

void TServedSession::Send(uint16_t code, const std::function<void(TMessageWriter&)>& params) {
    if (!remote_) return;
    TWireClient& client = remote_->Client();
    try {
        client.ResetRequest(code);
        params(client.Request());
        client.FinishRequest();
        client.SendRequest();
        // Neither has a reply; after a logout the connection has no session any more.
        if (code == REQUEST_PING) return;
        if (code == REQUEST_LOGOUT) {
            AwaitEndAfterLogout();
            return;
        }
        testing::ReceiveAnswering(client, {.Filter = true, .StopAskingOfLostData = true});
        lastReplyCode_ = client.ReplyCode();
        TMessageReader reply = client.Reply();
        if (client.ReplyCode() == 0 && reply.Remaining().size() >= 8) {
            const std::span<const uint8_t> first = reply.ReadParam();
            if (first.size() == 4) handles_[4] = rtl::LoadLE<uint32_t>(first.data());
        }
    } catch (const EZELTRAEngineError&) {
        // The connection is gone (or the reply unreadable): the next request makes a new one.
        lastReplyCode_ = ZELTRA_REMOTECOMMLOST;
        Drop();
    }
}

void TServedSession::LogOutIfAccepted() {
    if (remote_ && lastReplyCode_ == 0) LogOut();
}

TServedSession& ServedSession() {
    static TServedSession session;
    return session;
}

int FuzzRequest(std::span<const uint16_t> codes, const uint8_t* data, std::size_t size) {
    TServedSession& served = ServedSession();
    served.LoggedIn();
    return SendFuzzRequest(served, codes, data, size);
}

}  // namespace zeltra::fuzz
