/*
 * Runs a small wire server inside the test process and gives tests a client for it. An acceptor
 * thread wraps each accepted socket in a dispatcher with its own thread, which answers the test
 * requests and reports to the server what it served and when its connection ended. Tests read
 * those reports through the server's lock, from their own thread. On the client side a connect
 * exchange comes first, then further requests go through the same send and receive step.
 */
#include "server/support/test_server.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "server/support/remote_client.h"

namespace zeltra::testing {

using namespace std::chrono_literals;

void TTestHost::WriteLog(const TLogEntry& entry) {
    std::lock_guard guard(lock_);
    logMessages_.emplace_back(entry.Message);
}

// Returns a copy taken under the lock, since connection threads may still be adding entries.
std::vector<std::string> TTestHost::LogMessages() {
    std::lock_guard guard(lock_);
    return logMessages_;
}

namespace {

class TTestDispatcher : public TBaseThread {
public:
    TTestDispatcher(TTestServer& server, IServerHost& host, TWireSocket socket)
        : TBaseThread(host, std::move(socket)), server_(server) {}

protected:
    // The base class finishes first, so a test woken by the count finds that work already done.
    void DoneConnection() override {
        TBaseThread::DoneConnection();
        server_.NoteEnded();
    }

    void DispatchRequest(uint16_t code, bool inCallback) override {
        // Noted before the request is handled, so requests that end in an error reply are listed
        // too.
        server_.NoteServed({code, inCallback});
        try {
            switch (code) {
                case REQUEST_CONNECTPARAMS:
                    // The reads must follow the order in which TTestClient::Connect writes:
                    // version, then the encryption flag.
                    ClientVersion = Params().ReadValue<int64_t>();
                    Encrypted = Params().ReadBool();
                    BeginReply(0);
                    Reply().WriteValue<int64_t>(43000);
                    FinishReply();
                    return;
                // A ping gets no reply, and TTestClient::Exchange does not wait for one.
                case REQUEST_PING:
                    return;
                case kEchoRequest:
                    BeginReply(0);
                    while (!Params().AtEnd()) Reply().WriteParam(Params().ReadParam());
                    FinishReply();
                    return;
                case kCallbackRequest:
                    MakeCallback(Params().ReadValue<uint16_t>());
                    return;
                case kEngineErrorRequest:
                    // Leaves by an exception, so the catch below sends the reply and no return is
                    // needed.
                    Host().Engine().RaiseError(
                        Params().ReadValue<uint16_t>(),
                        {.TableName = "C:\\Data\\Employee.dat", .Detail = "why", .Line = 3, .Column = 9});
                case kOtherErrorRequest:
                    throw std::runtime_error("not an engine error");
                default:
                    TBaseThread::DispatchRequest(code, inCallback);
            }
        } catch (const std::exception& e) {
            SendErrorReply(e);
        }
    }

private:
    // Each kind with fixed fields; the reply carries what the client answered.
    void MakeCallback(uint16_t kind) {
        const std::vector<uint8_t> record{1, 2, 3, 4};
        // Stays empty for the kinds whose callback gives no answer, such as Progress; the reply is
        // sent all the same.
        std::vector<uint8_t> answer;
        switch (static_cast<TCallbackKind>(kind)) {
            case TCallbackKind::Password:
                answer.push_back(PasswordCallback());
                break;
            case TCallbackKind::Filter:
                answer.push_back(FilterCallback(record, 77));
                break;
            case TCallbackKind::Progress:
                ProgressCallback(40);
                break;
            case TCallbackKind::QueryProgress:
                answer.push_back(QueryProgressCallback(41, false));
                break;
            case TCallbackKind::SteppedProgress:
                SteppedProgressCallback("step", 42);
                break;
            case TCallbackKind::LogMessage:
                LogMessageCallback("a line");
                break;
            case TCallbackKind::DataLost: {
                const TDataLostAnswer lost = DataLostCallback(2, "lost", false, false);
                // Two bytes in this order: continuing without stopping the questions gives 1, 0.
                answer = {lost.Continue, lost.StopAsking};
                break;
            }
            case TCallbackKind::ProcedureProgress:
                answer.push_back(ProcedureProgressCallback("half", 50, false));
                break;
            case TCallbackKind::RecordError:
                // The callback needs a live exception to pass on, so one is raised and caught
                // here.
                try {
                    Host().Engine().RaiseError(9729, {.TableName = "Employee", .Line = 5});
                } catch (const std::exception& e) {
                    answer.push_back(RecordErrorCallback(record, record, 9729, 1, 2, e));
                }
                break;
        }
        BeginReply(0);
        Reply().WriteParam(answer);
        FinishReply();
    }

    TTestServer& server_;
};

}  // namespace

TTestServer::TTestServer(TDataEngine& engine) : host_(engine) {
    acceptor_ = std::thread([this] {
        while (!stopping_) {
            // The short wait lets the loop look at stopping_ again even when nobody connects.
            std::optional<TWireSocket> socket = listener_.Accept(50ms);
            if (!socket) continue;
            auto thread = std::make_unique<TTestDispatcher>(*this, host_, std::move(*socket));
            thread->Start();
            std::lock_guard guard(lock_);
            threads_.push_back(std::move(thread));
        }
    });
}

// The acceptor is joined first, so threads_ can no longer grow and is walked without the lock.
// Holding the lock during the joins could deadlock with a dispatcher in NoteEnded. All are told to
// stop before the first join, so they wind down side by side.
TTestServer::~TTestServer() {
    stopping_ = true;
    acceptor_.join();
    for (auto& thread : threads_) thread->Terminate();
    for (auto& thread : threads_) thread->Join();
    threads_.clear();
}

std::vector<TServedRequest> TTestServer::Served() {
    std::lock_guard guard(lock_);
    return served_;
}

// The count runs from the server's start and is never reset: after one ended connection, waiting
// for the next takes 2. Returns at once if already reached, false after the time limit.
bool TTestServer::WaitForEndedConnections(int count) {
    std::unique_lock guard(lock_);
    return changed_.wait_for(guard, 60s, [&] { return ended_ >= count; });
}

void TTestServer::NoteServed(TServedRequest request) {
    std::lock_guard guard(lock_);
    served_.push_back(request);
}

void TTestServer::NoteEnded() {
    std::lock_guard guard(lock_);
    ++ended_;
    changed_.notify_all();
}

namespace {

TWireSocket ConnectTo(uint16_t port) {
    int error = 0;
    std::optional<TWireSocket> socket = ConnectWireSocket("127.0.0.1", port, error);
    if (!socket) throw std::runtime_error("cannot connect to the test server");
    return std::move(*socket);
}

}  // namespace

TTestClient::TTestClient(TDataEngine& engine, uint16_t port)
    : Socket(ConnectTo(port)),
      Client(engine, TClientWireSettings{.RemoteTimeout = 60, .RemoteName = "127.0.0.1"}) {
    // Client keeps a pointer to the Socket member, so this object must stay where it was built.
    Client.SetSocket(&Socket);
}

void TTestClient::Connect(int64_t version, bool encrypted, uint8_t compression) {
    Client.Settings().RemoteEncryption = encrypted;
    Client.Settings().RemoteCompression = compression;
    // Must come from the same text as the key in TTestHost, or encrypted messages cannot be read.
    Client.SetWireKey(MD5DigestOfText("quintorbale"));
    Client.SetConnectExchange(true);
    Exchange(REQUEST_CONNECTPARAMS, [&](TMessageWriter& w) {
        w.WriteValue<int64_t>(version);
        w.WriteBool(encrypted);
    });
    Client.SetConnectExchange(false);
    // Checked before the read below, because an error reply does not carry the version number.
    Client.CheckReplyError();
    // The test server answers every peer as it is; the client treats it as the asked version.
    Client.Reply().ReadValue<int64_t>();
    Client.SetServerVersion(version);
}

void TTestClient::Exchange(uint16_t code, const std::function<void(TMessageWriter&)>& params) {
    SendRequest(Client, code, params);
    // Error replies are not checked here; a caller that cares does so afterwards, as Connect does.
    if (code != REQUEST_PING) Client.ReceiveReply(CallbackType);
}

}  // namespace zeltra::testing
