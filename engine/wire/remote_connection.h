#pragma once
// A remote session's connection to a database server: it opens the socket,
// introduces the client (request 0), takes its server session back after a
// lost connection (request 10), logs the user in and out, sends the
// session's settings and keeps the connection alive with pings from a thread
// of its own.
//
// Invariants:
// - One request at a time: every exchange, the pings' included, holds the
//   request lock from building the request to reading the reply.
// - The client text and tag are the same in every connect and reconnect of
//   the process, whichever thread sends them.
// - The login block is always enciphered with the wire key; the password is
//   never traced.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "engine/foundation/core/thread_timer.h"
#include "engine/wire/wire_client.h"
#include "engine/wire/wire_socket.h"

namespace zeltra {

class TDataEngine;

struct TRemoteSettings {
    std::string Host;  // wins over Address when set
    std::string Address = "127.0.0.1";
    int32_t Port = 12005;
    std::string Service;
    std::string User;
    std::string Password;
    uint16_t Timeout = 300;  // seconds
    uint8_t Compression = 0;
    bool Trace = false;
    bool Ping = false;
    uint16_t PingInterval = 60;  // seconds
    bool Encryption = false;
    std::string EncryptionPassword;
    uint32_t MaxMessageSize = kDefaultMaxMessageSize;
};

struct TRemoteSessionParams {
    bool ForceBufferFlush = false;
    bool StrictChangeDetection = false;
    uint8_t LockRetryCount = 15;
    uint16_t LockWaitTime = 100;
    uint8_t LockProtocol = 0;
    uint16_t ProgressSteps = 10;
};

struct TRemoteEvents {
    // Asked for the user and password when those set are missing or refused;
    // false gives up.
    std::function<bool(std::string& user, std::string& password)> Login;
    // Asked before a reconnect: continueAsking false aborts, stopAsking makes
    // every later question abort at once.
    std::function<void(bool& continueAsking, bool& stopAsking)> Reconnect;
    std::function<void(const TTraceRecord&)> Trace;
    // Asked when a reply does not come within the time-out: stayConnected
    // true waits again; false, or no handler, ends the connection (11276).
    std::function<void(bool& stayConnected)> Timeout;
    // Bytes moved and percent done of a request or reply; silent while a
    // keep-alive ping waits to be sent or is being sent.
    std::function<void(int64_t bytes, int32_t percent)> SendProgress;
    std::function<void(int64_t bytes, int32_t percent)> ReceiveProgress;
};

// Sent with requests 0 and 10: random, once per process.
uint32_t RemoteClientTag();
// The computer name (at most 15 characters) and the process id.
std::string RemoteClientText();

inline constexpr int64_t kClientEngineVersion = 43000;

class TRemoteConnection {
public:
    TRemoteConnection(TDataEngine& engine, TRemoteSettings settings, TRemoteEvents events = {});
    ~TRemoteConnection();
    TRemoteConnection(const TRemoteConnection&) = delete;
    TRemoteConnection& operator=(const TRemoteConnection&) = delete;

    // Nothing while connected; raises 11280 when the socket cannot be opened,
    // the server's code when it refuses.
    void Connect();
    void Reconnect();
    void ReconnectWithEvent();
    void Disconnect();
    // Three refused tries end the connection with 11287.
    void Login();
    // Never raises.
    void Logout();
    void SendSessionParams(const TRemoteSessionParams& params);

    // The owner's handlers; set before the calls that use them.
    TRemoteEvents& Events() { return events_; }
    // The trace handler reaches the message layer too.
    void SetTraceEvent(std::function<void(const TTraceRecord&)> trace);
    void SetTimeoutEvent(std::function<void(bool& stayConnected)> timeout);
    // The wait for a reply, from the next one on.
    void SetTimeout(uint16_t seconds);
    // The level of the next request's payload and of the trace records.
    void SetCompression(uint8_t level);
    void SetTrace(bool value);
    // Progress is reported whenever the percent done grew by percentStep.
    void SetProgressEvents(std::function<void(int64_t bytes, int32_t percent)> send,
                           std::function<void(int64_t bytes, int32_t percent)> receive, uint16_t percentStep);

    // The keep-alive starts or stops at once while logged in; a new
    // interval restarts it.
    void SetRemotePing(bool value);
    void SetRemotePingInterval(uint16_t seconds);
    uint16_t PingInterval() const { return settings_.PingInterval; }

    bool Connected() const { return connected_.load(); }
    bool LoggedIn() const { return loggedIn_.load(); }
    uint32_t SessionID() const { return sessionID_; }
    int64_t ServerVersion() const { return client_.ServerVersion(); }
    int32_t ServerOption() const { return serverOption_; }
    const std::string& RemoteName() const { return remoteName_; }

    // For the requests of the session's other parts.
    std::recursive_mutex& RequestLock() { return requestLock_; }
    TWireClient& Client() { return client_; }
    // A lost connection is opened again, asking first when withQuestion.
    void EnsureConnected(bool withQuestion);
    // The frame of every request after login: the code with its parameters;
    // callbacks the reply loop does not answer itself go to onCallback (kind
    // and fields) until the real reply comes, whose error is raised and whose
    // parameters readReply reads. Both buffers shrink afterwards, so one
    // large exchange does not keep its memory.
    void Exchange(uint16_t code, const std::function<void(TMessageWriter&)>& params,
                  const std::function<void(TMessageReader&)>& readReply = nullptr,
                  const std::function<void(uint16_t kind, TMessageReader&)>& onCallback = nullptr);

private:
    void OpenSocket(TTraceEventType event);
    TMessageReader ExchangeInClear(uint16_t code, const std::function<void(TMessageWriter&)>& params);
    uint16_t SendLogin(const std::string& user, const std::string& password);
    void StartPing();
    void StopPing();
    void PingTimer();
    void PingLoop();
    void SendPing();
    void Trace(TTraceEventType event, int32_t duration);

    TDataEngine& engine_;
    TRemoteSettings settings_;
    TRemoteEvents events_;
    std::string remoteName_;
    std::recursive_mutex requestLock_;
    std::unique_ptr<TWireSocket> socket_;
    TWireClient client_;
    std::atomic<bool> connected_{false};
    std::atomic<bool> loggedIn_{false};
    bool stopAskingReconnect_ = false;
    uint32_t sessionID_ = 0;
    int32_t serverOption_ = 0;

    // The keep-alive: the timer wakes the ping thread. The timer goes first
    // when the connection is destroyed, before anything its handler uses.
    std::mutex pingLock_;
    std::condition_variable pingWake_;
    bool pingWoken_ = false;
    bool pingStopping_ = false;
    std::atomic<bool> pingPending_{false};
    std::thread pingThread_;
    TThreadTimer pingTimer_;
};

}  // namespace zeltra
