#pragma once
// A server on 127.0.0.1 (ephemeral port) whose connection threads run a test
// dispatcher, and a client session that connects to it.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/foundation/core/data_engine.h"
#include "engine/server/connections/base_thread.h"
#include "engine/server/server_host.h"
#include "engine/server/server_log.h"
#include "engine/wire/wire_client.h"
#include "engine/wire/wire_socket.h"

namespace zeltra::testing {

// Requests of the test dispatcher beside connect (0) and ping (1).
enum : uint16_t {
    kEchoRequest = 2000,         // the parameters come back as they came
    kCallbackRequest = 2001,     // (kind) makes that callback; the reply carries the answer
    kEngineErrorRequest = 2002,  // (code) raises that engine error with a context
    kOtherErrorRequest = 2003,   // raises a runtime_error
};

class TTestHost : public IServerHost {
public:
    explicit TTestHost(TDataEngine& engine) : engine_(engine) {}
    TDataEngine& Engine() override { return engine_; }
    std::chrono::milliseconds ConnectTimeout() override { return connectTimeout; }
    uint32_t MaxMessageSize() override { return kDefaultMaxMessageSize; }
    const TMD5Digest& WireKey() override { return wireKey_; }
    void WriteLog(const TLogEntry& entry) override;
    void ReleaseSession(TBaseSession&) override {}

    std::vector<std::string> LogMessages();

    std::chrono::milliseconds connectTimeout{std::chrono::minutes(5)};

private:
    TDataEngine& engine_;
    TMD5Digest wireKey_ = MD5DigestOfText("quintorbale");
    std::mutex lock_;
    std::vector<std::string> logMessages_;
};

// What the dispatchers served, for tests to wait on.
struct TServedRequest {
    uint16_t Code;
    bool InCallback;
};

class TTestServer {
public:
    explicit TTestServer(TDataEngine& engine);
    ~TTestServer();

    uint16_t Port() const { return listener_.Port(); }
    TTestHost& Host() { return host_; }
    std::vector<TServedRequest> Served();
    // Waits (generous bound) until this many connections have ended.
    bool WaitForEndedConnections(int count);

    // Called by the dispatcher.
    void NoteServed(TServedRequest request);
    void NoteEnded();

private:
    TTestHost host_;
    TListenSocket listener_{"127.0.0.1", 0};
    std::atomic<bool> stopping_{false};
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<TServedRequest> served_;
    int ended_ = 0;
    std::vector<std::unique_ptr<TBaseThread>> threads_;
    std::thread acceptor_;
};

// A client's connection: connect request in clear, then encrypted when asked.
class TTestClient {
public:
    TTestClient(TDataEngine& engine, uint16_t port);
    // Request 0 with the version; afterwards the server's version is known.
    void Connect(int64_t version, bool encrypted, uint8_t compression);
    // Sends a request and answers callbacks 0 and 7 itself.
    void Exchange(uint16_t code, const std::function<void(TMessageWriter&)>& params = nullptr);

    TWireSocket Socket;
    TWireClient Client;
    uint16_t CallbackType = 0;
};

}  // namespace zeltra::testing
