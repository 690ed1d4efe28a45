#pragma once
// The engine's database server: its two listeners (the main server for engine
// sessions, the admin server for administration), the configuration, the
// main session list, the log and the dead-session sweep.
//
// Invariants:
// - Lock order: the session list lock first, then a session's own lock. No
//   operation waits for a busy session while it holds the list lock.
// - A session leaves the list before it is freed; SessionCount is the list's
//   size and ConnectedCount the number of its sessions with a connection.
// - Stopping a listener closes its connections and joins its threads before
//   anything they use is freed; the destructor stops both first.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "engine/foundation/core/engine_server.h"
#include "engine/foundation/core/thread_timer.h"
#include "engine/server/admin/admin_sessions.h"
#include "engine/server/connections/base_session.h"
#include "engine/server/configuration/configuration.h"
#include "engine/server/scheduled_events.h"
#include "engine/server/server_host.h"
#include "engine/server/server_log.h"
#include "engine/server/connections/session_ids.h"
#include "engine/wire/wire_format.h"
#include "engine/wire/wire_socket.h"
#include "platform/rtl/date_time.h"

namespace zeltra {

class TBaseThread;
class TServerListener;

// What the server is made with. The passwords and the built-in administrator
// come from the host's settings, never from a command line.
struct TDataServerSettings {
    std::string ServerName;
    std::string ServerDescription;
    std::string MainAddress;  // empty: all addresses
    int32_t MainPort = 12005;
    int32_t MainThreadCacheSize = 10;
    std::string AdminAddress;
    int32_t AdminPort = 12006;
    int32_t AdminThreadCacheSize = 1;
    bool EncryptedOnly = false;
    std::string EncryptionPassword;
    std::string ConfigFileName;
    std::string ConfigPassword;
    TBuiltInAdministrator Administrator;
    uint32_t MaxMessageSize = kDefaultMaxMessageSize;
};

// What a server's host sets beside the engine's server parameters.
struct TDataServerHost {
    TBuiltInAdministrator Administrator;
    uint32_t MaxMessageSize = kDefaultMaxMessageSize;
};

class TDataServer;

// The engine's server parameters, with the host's administrator and limits.
TDataServerSettings DataServerSettingsOf(const TServerSettings& engineSettings,
                                         const TDataServerHost& host = {});
// Makes the engine, when it runs as a server, create a TDataServer; Made,
// when given, is told of each server made (a host asks it for its ports).
void InstallDataServer(TDataEngine& engine, const TDataServerHost& host = {},
                       std::function<void(TDataServer&)> made = nullptr);

// The configuration file's name: trimmed, "dbsrvr" when empty, with its
// ".scf" extension in lower case or ".scf" appended.
std::string ServerConfigFileName(std::string_view given);

struct TSessionInfo {
    uint32_t SessionID = 0;
    rtl::TDateTime Created = 0;
    rtl::TDateTime LastUse = 0;
    std::string UserName;
    std::string Address;
    bool Encrypted = false;
    std::string LastAddress;
};

class TDataServer : public TEngineServer, public IServerHost {
public:
    TDataServer(TDataEngine& engine, TDataServerSettings settings);
    ~TDataServer() override;
    TDataServer(const TDataServer&) = delete;
    TDataServer& operator=(const TDataServer&) = delete;

    // ---- Start and stop (errors are logged, then raised) ----------------------
    void StartAdminServer() override;
    void StopAdminServer();
    // Nothing while running.
    void StartServer() override;
    // Nothing while stopped; the sessions stay.
    void StopServer();
    // The ports the listeners are bound to; 0 when not listening.
    uint16_t BoundMainPort();
    uint16_t BoundAdminPort();

    // ---- Information ------------------------------------------------------------
    const TDataServerSettings& Settings() const { return settings_; }
    const std::string& ServerName() const { return settings_.ServerName; }
    const std::string& ServerDescription() const { return settings_.ServerDescription; }
    const std::string& ConfigFileName() const { return configFileName_; }
    bool EncryptedOnly() const { return settings_.EncryptedOnly; }
    TConfiguration& Configuration() { return *configuration_; }
    TServerLog& ServerLog() { return log_; }
    // -1 while stopped, else whole seconds since the start.
    int64_t GetUptime();
    int32_t GetSessionCount();
    int32_t GetConnectedSessionCount();
    // Number counts from 1 in creation order.
    bool GetSessionInfo(int32_t number, TSessionInfo& info);
    bool CanConnect();

    // ---- Main sessions ---------------------------------------------------------
    // Makes a session for the thread's connection, attaches it and fires its
    // connect hook; a failure leaves no session behind.
    TServerSession& NewSession(TBaseThread& thread);
    void LoginSession(TBaseSession& session, const rtl::ShortString& userName);
    // Attaches the session of that ID to the thread when the client's text and
    // tag match; waits while another request or connection holds it.
    bool ReconnectSession(TBaseThread& thread, uint32_t sessionID);
    // End of a connection: a logged-in session stays detached, any other is freed.
    bool ReleaseMainSession(TBaseSession& session);
    // Logout: the session is detached, removed and freed.
    bool RemoveSession(TBaseSession& session);
    // The admin server's disconnect (ReleaseMainSession) or, with remove,
    // removal (RemoveSession) of the main session of that ID; false when
    // there is none. A connected session's connection is closed first, and
    // this waits until its thread has let go of it.
    bool ReleaseSessionByID(uint32_t sessionID, bool remove);
    // The sweep of sessions without a connection (the timer runs it).
    void RemoveDeadSessions();
    // The sweep runs every that many seconds from now on; 0 stops it.
    void SetDeadSessionInterval(uint16_t seconds);

    // ---- Scheduled events (the event timer runs the check every minute) ---------
    void CheckScheduledEvents() { scheduledEvents_->CheckScheduledEvents(); }
    TScheduledEvents& ScheduledEvents() { return *scheduledEvents_; }

    // ---- Admin sessions ----------------------------------------------------------
    TAdminSessions& AdminSessions() { return *adminSessions_; }

    // ---- IServerHost -------------------------------------------------------------
    TDataEngine& Engine() override { return engine_; }
    std::chrono::milliseconds ConnectTimeout() override;
    uint32_t MaxMessageSize() override { return settings_.MaxMessageSize; }
    const TMD5Digest& WireKey() override { return keyDigest_; }
    void WriteLog(const TLogEntry& entry) override { log_.WriteLog(entry); }
    void ReleaseSession(TBaseSession& session) override { ReleaseMainSession(session); }

private:
    using TSessionList = std::vector<std::unique_ptr<TServerSession>>;

    // Closing: the session's connection was told to end; its thread lets go of it.
    enum class TFound { Done, NotFound, Busy, Closing };

    // Logs the start or stop entry, runs the action, logs and raises a failure.
    template <typename TAction>
    void StartOrStop(TLogCategory category, std::string_view what, const std::string& address, int32_t port,
                     std::string_view errorText, TAction action);
    void WarnOfDefaultSecrets();
    TSessionList::iterator Find(const TBaseSession& session);
    // Under the list lock; null when not in the list.
    TServerSession* FindByPointer(const TBaseSession& session);
    TServerSession* FindByID(uint32_t sessionID);
    TFound TryReconnect(TBaseThread& thread, uint32_t sessionID, uint64_t& claim);
    // Under the list lock: detaches the session, and with forget takes it out
    // of the list (the caller frees it after leaving the lock). Only the
    // session's own thread detaches it: the thread reads its session between
    // requests, unlocked, so another caller closes the connection and waits.
    TFound TryRelease(TBaseSession& session, bool removeAlways, bool byOwner,
                      std::unique_ptr<TServerSession>& removed);
    // Under the list lock, locate names the session (null: none).
    bool ReleaseOrRemove(const std::function<TServerSession*()>& locate, bool removeAlways, bool byOwner);
    void FreeRemoved(std::unique_ptr<TServerSession> session, std::string_view userName,
                     std::string_view address);
    void LogRemovalError(const std::exception& error, std::string_view userName, std::string_view address,
                         uint32_t sessionID);
    // One walk of the sweep: true when it removed a session.
    bool RemoveOneDeadSession(const TConfigSettings& settings);
    std::unique_ptr<TBaseThread> NewServerThread(TWireSocket socket);
    std::unique_ptr<TBaseThread> NewAdminThread(TWireSocket socket);

    TDataEngine& engine_;
    TDataServerSettings settings_;
    TServerLog log_;
    std::string configFileName_;
    TMD5Digest keyDigest_{};
    std::unique_ptr<TConfiguration> configuration_;
    std::unique_ptr<TAdminSessions> adminSessions_;

    std::mutex listenerLock_;
    std::unique_ptr<TServerListener> mainListener_;
    std::unique_ptr<TServerListener> adminListener_;
    rtl::TDateTime startTime_ = 0;
    std::atomic<bool> serverStopped_{true};

    std::recursive_mutex mainLock_;
    TSessionList mainSessions_;
    int32_t connectedCount_ = 0;
    TSessionIdSource sessionIds_;

    std::unique_ptr<TThreadTimer> deadSessionTimer_;
    std::unique_ptr<TScheduledEvents> scheduledEvents_;
    std::unique_ptr<TThreadTimer> eventTimer_;
};

}  // namespace zeltra
