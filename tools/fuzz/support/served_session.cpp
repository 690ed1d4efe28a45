#include "support/served_session.h"

#include <sys/socket.h>

#include <chrono>
#include <filesystem>
#include <iterator>
#include <stdexcept>
#include <thread>

#include "cursor/support/cursor_fixture.h"
#include "engine/foundation/core/engine_error.h"
#include "engine/foundation/core/error_codes.h"
#include "engine/foundation/core/request_codes.h"
#include "engine/server/connections/server_thread.h"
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
// Tables that maintenance requests make pile up, and every file name is
// looked up in the folder without regard to case: past this many files the
// folder is put back as it was made.
constexpr std::ptrdiff_t kMostDataFiles = 64;

}  // namespace

TServedSession::TServedSession() {
    cursortest::StartedEngine();
    const std::string data = DataFolder();
    testing::MakeServedTables(data);
    std::filesystem::copy(data, folder_ / "made", std::filesystem::copy_options::recursive);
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
    if (thread_) {
        thread_->Terminate();
        thread_->Join();
    }
    server_.reset();
}

void TServedSession::Drop() {
    remote_.reset();
    loggedIn_ = false;
}

void TServedSession::LogOut() {
    try {
        testing::SendRequest(remote_->Client(), REQUEST_LOGOUT);
    } catch (const EZELTRAEngineError&) {
        // Gone already: the thread has ended the connection.
    }
    AwaitEndAfterLogout();
}

void TServedSession::AwaitEndAfterLogout() {
    // The server removes the session and then ends the connection itself. A
    // connection cut first would leave the session behind as any dropped
    // client's, with its locks (a transaction's among them) until it expires.
    (void)remote_->ClosedByServer();
    Drop();
}

testing::TRemote& TServedSession::NewConnection() {
    if (remote_ && loggedIn_) LogOut();
    Drop();
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) throw std::runtime_error("no socket pair");
    TWireSocket served(ends[0]);
    if (!thread_) {
        thread_ = std::make_unique<TServerThread>(*server_, std::move(served));
        thread_->Start([](TBaseThread&) { return true; });
    } else {
        // Handed over as the listener hands a connection to a cached thread,
        // once the thread is done with the last one: the next input meets a
        // server that has ended the last connection in full.
        while (!thread_->Reuse(served)) std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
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

std::string TServedSession::DataFolder() const {
    return folder_ / "data";
}

bool TServedSession::DataCrowded() const {
    const std::filesystem::directory_iterator files(DataFolder());
    return std::distance(begin(files), end(files)) > kMostDataFiles;
}

void TServedSession::RestoreData() {
    std::filesystem::remove_all(DataFolder());
    std::filesystem::copy(folder_ / "made", DataFolder(), std::filesystem::copy_options::recursive);
}

testing::TRemote& TServedSession::LoggedIn(TSessionSetup setup) {
    if (remote_ && loggedIn_ && ++requests_ < kRequestsPerSession && !DataCrowded()) return *remote_;
    NewConnection();
    // No session of this connection holds the files any more.
    if (DataCrowded()) RestoreData();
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
    if (setup == TSessionSetup::DatabaseOnly) return *remote_;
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
        testing::SendRequest(client, code, params);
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

int FuzzRequest(std::span<const uint16_t> codes, const uint8_t* data, std::size_t size, TSessionSetup setup) {
    TServedSession& served = ServedSession();
    served.LoggedIn(setup);
    return SendFuzzRequest(served, codes, data, size);
}

}  // namespace zeltra::fuzz
