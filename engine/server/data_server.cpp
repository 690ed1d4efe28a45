/*
 * Runs the main and the administration listener and owns the main sessions that their connections
 * use. A session outlives its connection: when a logged-in client drops, the session stays in the
 * list without a thread until a reconnect, a removal or the dead-session sweep takes it. mainLock_
 * guards the list and the connected count, listenerLock_ guards starting and stopping. Requests
 * lock their session before the list, so code that already holds the list merely tries a session's
 * lock and retries later when it is busy.
 */
#include "engine/server/data_server.h"

#include <algorithm>
#include <thread>

#include "engine/foundation/core/data_engine.h"
#include "engine/foundation/text/text_helpers.h"
#include "engine/foundation/values/date_arithmetic.h"
#include "engine/server/admin/admin_thread.h"
#include "engine/server/connections/server_listener.h"
#include "engine/server/connections/server_thread.h"
#include "engine/storage/tables/data_session.h"
#include "engine/wire/wire_cipher.h"
#include "platform/rtl/ansi_case.h"
#include "platform/rtl/clock.h"

namespace zeltra {
namespace {

using namespace std::chrono_literals;

// How long an operation waits before it looks again at a busy session.
constexpr auto kBusyWait = 200ms;

constexpr std::string_view kConfigExtension = ".scf";

// The scheduled events are looked at once a minute.
constexpr int32_t kEventCheckInterval = 60000;

}  // namespace

// Gives the name exactly one configuration extension. An empty name becomes "dbsrvr.scf",
// "main.SCF" becomes "main.scf" and "my.server" becomes "my.server.scf". In "/srv/v1.2/main" the
// last dot lies before the last slash, so it belongs to a folder and the result is
// "/srv/v1.2/main.scf".
std::string ServerConfigFileName(std::string_view given) {
    std::string name(TrimText(given));
    if (name.empty()) name = "dbsrvr";
    const std::size_t separator = name.find_last_of('/');
    const std::size_t dot = name.find_last_of('.');
    const bool hasExtension = dot != std::string::npos && (separator == std::string::npos || dot > separator);
    if (hasExtension && rtl::AnsiSameText(std::string_view(name).substr(dot), kConfigExtension))
        name.resize(dot);
    return name + std::string(kConfigExtension);
}

// The administrator and the message size come from the host program; the other values come from
// the engine's settings.
TDataServerSettings DataServerSettingsOf(const TServerSettings& engineSettings, const TDataServerHost& host) {
    return TDataServerSettings{.ServerName = engineSettings.ServerName.str(),
                               .ServerDescription = engineSettings.ServerDescription.str(),
                               .MainAddress = engineSettings.ServerMainAddress.str(),
                               .MainPort = engineSettings.ServerMainPort,
                               .MainThreadCacheSize = engineSettings.ServerMainThreadCacheSize,
                               .AdminAddress = engineSettings.ServerAdminAddress.str(),
                               .AdminPort = engineSettings.ServerAdminPort,
                               .AdminThreadCacheSize = engineSettings.ServerAdminThreadCacheSize,
                               .EncryptedOnly = engineSettings.ServerEncryptedOnly,
                               .EncryptionPassword = engineSettings.ServerEncryptionPassword.str(),
                               .ConfigFileName = engineSettings.ServerConfigFileName.str(),
                               .ConfigPassword = engineSettings.ServerConfigPassword.str(),
                               .Administrator = host.Administrator,
                               .MaxMessageSize = host.MaxMessageSize};
}

void InstallDataServer(TDataEngine& engine, const TDataServerHost& host,
                       std::function<void(TDataServer&)> made) {
    // The factory keeps a reference to the engine, which must outlive it, but its own copies of
    // host and made. The hook made sees each server before the engine receives it.
    engine.SetServerFactory([&engine, host, made = std::move(made)](const TServerSettings& settings) {
        auto server = std::make_unique<TDataServer>(engine, DataServerSettingsOf(settings, host));
        if (made) made(*server);
        return server;
    });
}

TDataServer::TDataServer(TDataEngine& engine, TDataServerSettings settings)
    : engine_(engine), settings_(std::move(settings)), log_(engine) {
    // The steps below depend on their order: the password is settled before the file is loaded,
    // the loaded settings feed the dead-session timer, and each timer starts after the objects its
    // tick works on.
    keyDigest_ = WireKeyOf(settings_.EncryptionPassword);
    configuration_ = std::make_unique<TConfiguration>(log_, engine_, settings_.Administrator);
    configFileName_ = ServerConfigFileName(settings_.ConfigFileName);
    // An empty configuration password falls back to the engine's default, so Load and later saves
    // use the same one.
    if (settings_.ConfigPassword.empty()) settings_.ConfigPassword = engine_.DefaultPassword.str();
    configuration_->SetFileName(configFileName_);
    configuration_->SetPassword(settings_.ConfigPassword);
    configuration_->Load();
    configuration_->CheckTempDirectory();
    adminSessions_ = std::make_unique<TAdminSessions>(*this, *configuration_, log_);
    WarnOfDefaultSecrets();
    deadSessionTimer_ = std::make_unique<TThreadTimer>();
    deadSessionTimer_->SetOnTimer([this](TThreadTimer*) { RemoveDeadSessions(); });
    SetDeadSessionInterval(configuration_->GetSettings().DeadSessionInterval);
    // Made before the event timer, whose ticks check these events.
    scheduledEvents_ = std::make_unique<TScheduledEvents>(*configuration_, log_, engine_);
    eventTimer_ = std::make_unique<TThreadTimer>();
    eventTimer_->SetOnTimer([this](TThreadTimer*) { CheckScheduledEvents(); });
    eventTimer_->SetInterval(kEventCheckInterval);
    eventTimer_->SetEnabled(true);
}

// The timer is off while its interval changes. Seconds become milliseconds, so 30 gives 30000, and
// 0 leaves the sweep switched off.
void TDataServer::SetDeadSessionInterval(uint16_t seconds) {
    deadSessionTimer_->SetEnabled(false);
    deadSessionTimer_->SetInterval(seconds * 1000);
    deadSessionTimer_->SetEnabled(seconds > 0);
}

TDataServer::~TDataServer() {
    // The timers go first, so that no tick starts a sweep or an event while the server is being
    // taken apart.
    eventTimer_.reset();
    deadSessionTimer_.reset();
    try {
        // Stopping the listeners joins their connection threads, so the sessions freed further
        // down are no longer in use by a request.
        StopServer();
    } catch (...) {
        // Logged by StopServer; destruction goes on.
    }
    try {
        StopAdminServer();
    } catch (...) {
    }
    // Runs still going finish, and their LastRun is saved below.
    scheduledEvents_.reset();
    // Saved after the scheduled events have ended and before the sessions go.
    configuration_->Save();
    {
        std::lock_guard guard(mainLock_);
        while (!mainSessions_.empty()) {
            try {
                mainSessions_.pop_back();
            } catch (...) {
                // Freeing goes on with the next session.
            }
        }
    }
    // Freed after StopAdminServer, because the administration threads joined there use these
    // sessions.
    adminSessions_.reset();
}

// Secrets still at their defaults are a risk an administrator must hear of;
// the entries never show a password.
void TDataServer::WarnOfDefaultSecrets() {
    const std::string defaultPassword = engine_.DefaultPassword.str();
    auto warn = [&](std::string_view message) {
        log_.WriteServerLog(TLogKind::Warning, TLogCategory::ServerStart, message);
    };
    // Checked on the setting itself, as an empty wire password is not replaced by the default.
    if (settings_.EncryptionPassword.empty() || settings_.EncryptionPassword == defaultPassword)
        warn("The wire encryption password is empty or the default one");
    // The constructor has already replaced an empty password with the default, so this one
    // comparison covers both cases.
    if (settings_.ConfigPassword == defaultPassword)
        warn("The configuration password is empty or the default one");
    // Tries a real login with the built-in name and password, so the warning stops once either has
    // been changed in the configuration.
    const TBuiltInAdministrator defaults;
    if (configuration_->CheckLogin(defaults.UserName, defaults.Password))
        warn("The administrator \"" + defaults.UserName + "\" still has the default password");
}

// ---- Start and stop -------------------------------------------------------------------

template <typename TAction>
void TDataServer::StartOrStop(TLogCategory category, std::string_view what, const std::string& address,
                              int32_t port, std::string_view errorText, TAction action) {
    // Logs the attempt before the action runs, so a start or stop that hangs or fails still leaves
    // an entry. For port 12000 and no address the entry ends in "on all addresses and port 12000".
    std::string message(what);
    message += address.empty() ? " on all addresses and port " : " on address " + address + " and port ";
    message += std::to_string(port);
    log_.WriteServerLog(TLogKind::Information, category, message);
    try {
        action();
    } catch (const std::exception& e) {
        // errorText ends with an opening bracket, which is closed here after the exception's text.
        // The exception then goes on to the caller.
        log_.WriteServerLog(TLogKind::Error, category, std::string(errorText) + e.what() + "]");
        throw;
    }
}

void TDataServer::StartAdminServer() {
    std::lock_guard guard(listenerLock_);
    StartOrStop(TLogCategory::ServerStart, "Starting admin server", settings_.AdminAddress,
                settings_.AdminPort, "Internal error starting admin server [", [&] {
                    // An earlier listener is freed first, since it would still hold the port the
                    // new one asks for. Calling this on a running administration server therefore
                    // restarts it.
                    adminListener_.reset();
                    adminListener_ = std::make_unique<TServerListener>(
                        settings_.AdminAddress, static_cast<uint16_t>(settings_.AdminPort),
                        settings_.AdminThreadCacheSize,
                        [this](TWireSocket socket) { return NewAdminThread(std::move(socket)); });
                });
}

void TDataServer::StopAdminServer() {
    std::lock_guard guard(listenerLock_);
    StartOrStop(TLogCategory::ServerStop, "Stopping admin server", settings_.AdminAddress,
                settings_.AdminPort, "Internal error stopping admin server [",
                [&] { adminListener_.reset(); });
}

void TDataServer::StartServer() {
    std::lock_guard guard(listenerLock_);
    // A second start changes nothing, unlike StartAdminServer, which replaces its listener.
    if (!serverStopped_) return;
    StartOrStop(TLogCategory::ServerStart, "Starting server", settings_.MainAddress, settings_.MainPort,
                "Internal error starting server [", [&] {
                    // If the listener cannot be made, the exception leaves before the lines below,
                    // so the server still counts as stopped and can be started again.
                    mainListener_ = std::make_unique<TServerListener>(
                        settings_.MainAddress, static_cast<uint16_t>(settings_.MainPort),
                        settings_.MainThreadCacheSize,
                        [this](TWireSocket socket) { return NewServerThread(std::move(socket)); });
                    startTime_ = rtl::Now();
                    serverStopped_ = false;
                    engine_.DoServerStart();
                });
}

void TDataServer::StopServer() {
    std::lock_guard guard(listenerLock_);
    if (serverStopped_) return;
    StartOrStop(TLogCategory::ServerStop, "Stopping server", settings_.MainAddress, settings_.MainPort,
                "Internal error stopping server [", [&] {
                    // Set before the listener is freed: its destructor joins connection threads,
                    // and those may ask for the connected count, which answers 0 from this flag
                    // without needing listenerLock_.
                    serverStopped_ = true;
                    mainListener_.reset();
                    engine_.DoServerStop();
                });
}

// The port really listened on, which differs from the setting when that is 0; 0 here means there
// is no listener.
uint16_t TDataServer::BoundMainPort() {
    std::lock_guard guard(listenerLock_);
    return mainListener_ ? mainListener_->Port() : 0;
}

uint16_t TDataServer::BoundAdminPort() {
    std::lock_guard guard(listenerLock_);
    return adminListener_ ? adminListener_->Port() : 0;
}

std::unique_ptr<TBaseThread> TDataServer::NewServerThread(TWireSocket socket) {
    return std::make_unique<TServerThread>(*this, std::move(socket));
}

std::unique_ptr<TBaseThread> TDataServer::NewAdminThread(TWireSocket socket) {
    return std::make_unique<TAdminThread>(*this, std::move(socket));
}

// ---- Information ----------------------------------------------------------------------

std::chrono::milliseconds TDataServer::ConnectTimeout() {
    return std::chrono::seconds(configuration_->GetSettings().ConnectTimeout);
}

int64_t TDataServer::GetUptime() {
    std::lock_guard guard(listenerLock_);
    // -1 tells a stopped server from one that has just started and has an uptime of 0 seconds.
    return serverStopped_ ? -1 : SecondsBetween(startTime_, rtl::Now());
}

// Counts every listed session, including those waiting for a reconnect; GetConnectedSessionCount
// leaves those out.
int32_t TDataServer::GetSessionCount() {
    std::lock_guard guard(mainLock_);
    return static_cast<int32_t>(mainSessions_.size());
}

int32_t TDataServer::GetConnectedSessionCount() {
    // Without the listener lock: connection threads ask while a stop joins them.
    if (serverStopped_) return 0;
    std::lock_guard guard(mainLock_);
    return connectedCount_;
}

bool TDataServer::GetSessionInfo(int32_t number, TSessionInfo& info) {
    std::lock_guard guard(mainLock_);
    // Numbers run from 1 to the list's size, so number 3 reads index 2. They are positions, not
    // identifiers, and shift when an earlier session is removed.
    if (number < 1 || number > static_cast<int32_t>(mainSessions_.size())) return false;
    const TServerSession& session = *mainSessions_[static_cast<std::size_t>(number - 1)];
    // Copied while the list is locked, so the caller's information stays valid after the session
    // is gone.
    info = TSessionInfo{.SessionID = session.SessionID,
                        .Created = session.Created,
                        .LastUse = session.LastUsed,
                        .UserName = session.UserName.str(),
                        .Address = session.ConnectAddress.str(),
                        .Encrypted = session.Encrypted,
                        .LastAddress = session.LastConnectAddress.str()};
    return true;
}

bool TDataServer::CanConnect() {
    return GetConnectedSessionCount() < configuration_->GetSettings().MaxConnections;
}

// ---- Main sessions ------------------------------------------------------------------------

TDataServer::TSessionList::iterator TDataServer::Find(const TBaseSession& session) {
    // Compares addresses without reading the session, so it also works for one already freed. The
    // caller holds mainLock_ for as long as it uses the iterator.
    return std::find_if(mainSessions_.begin(), mainSessions_.end(),
                        [&](const std::unique_ptr<TServerSession>& s) { return s.get() == &session; });
}

TServerSession& TDataServer::NewSession(TBaseThread& thread) {
    const std::string tempDirectory = configuration_->GetSettings().TempDirectory;
    auto session = std::make_unique<TServerSession>(*this, rtl::ShortString(tempDirectory));
    TServerSession& added = *session;
    // The session's lock before the list's: the order of a request, which
    // holds its session when it takes the list (a login does).
    added.Lock();
    std::lock_guard guard(mainLock_);
    try {
        // The list lock is held here, which the identifier source requires, and it stays held
        // until the session is listed, so two connections cannot take the same number.
        added.SessionID = sessionIds_.Next([&](uint32_t id) {
            return std::any_of(mainSessions_.begin(), mainSessions_.end(),
                               [&](const std::unique_ptr<TServerSession>& s) { return s->SessionID == id; });
        });
        // From here on the local pointer is empty and the list owns the session; the catch block
        // uses this to tell how far the work got.
        mainSessions_.push_back(std::move(session));
        added.AttachThread(thread);
        ++connectedCount_;
        added.DoConnect();
    } catch (...) {
        // Clears the thread's pointer to the session, which is about to be destroyed; otherwise
        // DoneConnection would later use a dangling one.
        if (added.HasThread()) {
            --connectedCount_;
            thread.SetSession(nullptr);
        }
        // Unlocked before the erase below, because erasing destroys the session together with its
        // lock.
        added.Unlock();
        if (!session) mainSessions_.erase(Find(added));
        throw;
    }
    added.Unlock();
    return added;
}

void TDataServer::LoginSession(TBaseSession& session, const rtl::ShortString& userName) {
    // A login request already holds this session's lock, so the lock must allow the same thread to
    // take it again.
    session.Lock();
    // Declared before the list guard and so destroyed after it: the list is released first, then
    // the session, also when something throws.
    struct TUnlock {
        TBaseSession& Session;
        ~TUnlock() { Session.Unlock(); }
    } unlock{session};
    std::lock_guard guard(mainLock_);
    session.UserName = userName;
    // An administration session has no core session, so the cast fails and this part is skipped.
    // For user "ann" and session 4711 the core session is named "ann_4711".
    if (auto* serverSession = dynamic_cast<TServerSession*>(&session)) {
        serverSession->CoreSession().SessionName =
            rtl::ShortString(userName.str() + "_" + std::to_string(session.SessionID));
        serverSession->CoreSession().UserName = userName;
    }
    session.DoLogin();
}

TDataServer::TFound TDataServer::TryReconnect(TBaseThread& thread, uint32_t sessionID, uint64_t& claim) {
    // One attempt that does not wait for the session. It holds the list, so waiting for a session
    // whose request wants the list would deadlock; Busy lets the caller drop the list lock and
    // come back.
    std::lock_guard guard(mainLock_);
    TServerSession* found = FindByID(sessionID);
    if (found == nullptr) return TFound::NotFound;
    TServerSession& session = *found;
    // The session must have been made by the same client process. A mismatch gets the same answer
    // as an unknown number.
    if (!rtl::AnsiSameText(session.ClientIdentification.view(), thread.ClientIdentification.view()) ||
        session.ProcessID != thread.ProcessID)
        return TFound::NotFound;
    // The claim is kept by ReconnectSession between attempts, so an attempt overtaken by a newer
    // reconnect to the same session gives up instead of competing for it.
    if (!session.HoldsNewestReconnect(claim)) return TFound::NotFound;
    if (!session.TryLock()) return TFound::Busy;
    if (session.HasThread()) {
        // The older connection detaches its session once it has ended.
        session.Thread()->CloseConnection();
        session.Unlock();
        return TFound::Busy;
    }
    try {
        session.AttachThread(thread);
        ++connectedCount_;
        session.DoReconnect();
    } catch (...) {
        session.Unlock();
        throw;
    }
    session.Unlock();
    return TFound::Done;
}

bool TDataServer::ReconnectSession(TBaseThread& thread, uint32_t sessionID) {
    // Starts at 0 and is passed to each attempt by reference, so the retries count as one
    // reconnect.
    uint64_t claim = 0;
    for (;;) {
        const TFound found = TryReconnect(thread, sessionID, claim);
        // Only Busy is tried again. When an older connection still holds the session, the first
        // attempt closes it and a later one finds the session without a thread.
        if (found != TFound::Busy) return found == TFound::Done;
        std::this_thread::sleep_for(kBusyWait);
    }
}

TDataServer::TFound TDataServer::TryRelease(TBaseSession& session, bool removeAlways, bool byOwner,
                                            std::unique_ptr<TServerSession>& removed) {
    std::lock_guard guard(mainLock_);
    auto found = Find(session);
    if (found == mainSessions_.end()) return TFound::NotFound;
    // Tried rather than waited for, as in TryReconnect, because the list is already locked.
    if (!session.TryLock()) return TFound::Busy;
    // Someone other than the session's own thread may not detach it while a connection lives.
    // Closing the connection makes that thread release the session itself, and Closing tells the
    // caller to look again.
    if (!byOwner && session.HasThread()) {
        session.Thread()->CloseConnection();
        session.Unlock();
        return TFound::Closing;
    }
    // Done before the name is cleared, while the session still carries the user it was counted
    // for.
    ReleaseUserConnection(session, *configuration_);
    // An empty name marks a session for removal below. It also covers a session that never logged
    // in, which has nothing to reconnect to.
    if (removeAlways) session.UserName = {};
    // Counted down before DetachThread, after which HasThread no longer tells that there was a
    // connection.
    if (session.HasThread()) --connectedCount_;
    try {
        session.DetachThread();
    } catch (...) {
        session.Unlock();
        // A failed detach still takes a nameless session off the list before the exception goes
        // on.
        if (session.UserName.empty()) {
            removed = std::move(*found);
            mainSessions_.erase(found);
        }
        throw;
    }
    session.Unlock();
    if (session.UserName.empty()) {
        // Handed to the caller instead of being destroyed here, so that it can be freed after the
        // list lock is given back.
        removed = std::move(*found);
        mainSessions_.erase(found);
    }
    return TFound::Done;
}

bool TDataServer::ReleaseOrRemove(const std::function<TServerSession*()>& locate, bool removeAlways,
                                  bool byOwner) {
    // A session whose thread removed it once its connection was closed is done with.
    bool closed = false;
    // Each round looks the session up anew, since it may have gone during the pause. Removing a
    // connected session by number takes two steps: the first round closes the connection; a later
    // one removes the session left behind, or finds that its thread already did, which closed
    // turns into success.
    for (;;) {
        std::unique_ptr<TServerSession> removed;
        std::string userName;
        std::string address;
        TFound found = TFound::NotFound;
        {
            // TryRelease locks mainLock_ again on this thread, so it must stay a recursive mutex.
            // Holding it here keeps the located session alive until TryRelease has it.
            std::lock_guard guard(mainLock_);
            TServerSession* session = locate();
            if (session != nullptr) {
                // Copied first, because TryRelease may clear the name and a later log entry needs
                // it.
                userName = session->UserName.str();
                address = session->LastConnectAddress.str();
                const uint32_t sessionID = session->SessionID;
                try {
                    found = TryRelease(*session, removeAlways, byOwner, removed);
                } catch (const std::exception& e) {
                    // A failure is logged and ends the loop as done, so the caller gets true and
                    // no second attempt follows.
                    found = TFound::Done;
                    LogRemovalError(e, userName, address, sessionID);
                }
            }
        }
        // Runs outside the list lock, so a slow destructor does not hold up other connections.
        FreeRemoved(std::move(removed), userName, address);
        if (found == TFound::Closing)
            closed = true;
        else if (found != TFound::Busy)
            return found == TFound::Done || closed;
        std::this_thread::sleep_for(kBusyWait);
    }
}

void TDataServer::FreeRemoved(std::unique_ptr<TServerSession> session, std::string_view userName,
                              std::string_view address) {
    if (!session) return;
    // Read before reset, since the error entry is written when the session no longer exists.
    const uint32_t sessionID = session->SessionID;
    try {
        session.reset();
    } catch (const std::exception& e) {
        LogRemovalError(e, userName, address, sessionID);
    }
}

void TDataServer::LogRemovalError(const std::exception& error, std::string_view userName,
                                  std::string_view address, uint32_t sessionID) {
    log_.WriteLog(TLogEntry{.Kind = TLogKind::Error,
                            .Category = TLogCategory::Disconnect,
                            .DateTime = rtl::Now(),
                            .Message = "Internal error removing session [" + std::string(error.what()) + "]",
                            .Address = address,
                            .UserName = userName,
                            .SessionID = sessionID});
}

bool TDataServer::ReleaseMainSession(TBaseSession& session) {
    // Keeps a logged-in session for a reconnect and removes one without a user. The calling thread
    // owns the session, so it detaches without closing the connection first.
    return ReleaseOrRemove([&] { return FindByPointer(session); }, false, true);
}

bool TDataServer::RemoveSession(TBaseSession& session) {
    // Used by logout: the session goes even though it has a user.
    return ReleaseOrRemove([&] { return FindByPointer(session); }, true, true);
}

bool TDataServer::ReleaseSessionByID(uint32_t sessionID, bool remove) {
    // Called by someone other than the session's thread, so a live connection is closed first.
    // With remove false, a logged-in session stays and can be reconnected.
    return ReleaseOrRemove([&] { return FindByID(sessionID); }, remove, false);
}

// Returns null for a session no longer listed. The caller holds mainLock_, as the pointer is good
// only while the list cannot change.
TServerSession* TDataServer::FindByPointer(const TBaseSession& session) {
    const auto found = Find(session);
    return found == mainSessions_.end() ? nullptr : found->get();
}

TServerSession* TDataServer::FindByID(uint32_t sessionID) {
    const auto found =
        std::find_if(mainSessions_.begin(), mainSessions_.end(),
                     [&](const std::unique_ptr<TServerSession>& s) { return s->SessionID == sessionID; });
    return found == mainSessions_.end() ? nullptr : found->get();
}

// ---- Dead-session sweep -------------------------------------------------------------------

bool TDataServer::RemoveOneDeadSession(const TConfigSettings& settings) {
    // Removes at most one session and reports whether it did; the erase invalidates the iterator,
    // so the caller scans again from the start. The caller holds mainLock_.
    const rtl::TDateTime now = rtl::Now();
    int dead = 0;
    for (auto it = mainSessions_.begin(); it != mainSessions_.end(); ++it) {
        TServerSession& session = **it;
        if (session.HasThread()) continue;
        ++dead;
        // Dead sessions are counted in list order. With a maximum of 2 and four dead, none
        // expired, the third goes in this scan, the former fourth in the next, and the first two
        // stay.
        const bool overCount = dead > settings.MaxDeadSessions;
        // An expiration of 0 turns this test off. With 300, a session last used 300 seconds ago
        // stays and one at 301 goes.
        const bool expired = settings.DeadSessionExpiration != 0 &&
                             SecondsBetween(session.LastUsed, now) > settings.DeadSessionExpiration;
        if (!overCount && !expired) continue;
        const std::string userName = session.UserName.str();
        const std::string address = session.LastConnectAddress.str();
        const uint32_t sessionID = session.SessionID;
        // Taken off the list before DoLogout can throw; a failing session left there would be
        // found again by the next scan and keep the sweep from ending.
        std::unique_ptr<TServerSession> removed = std::move(*it);
        mainSessions_.erase(it);
        auto entry = [&](TLogKind kind, const std::string& message) {
            log_.WriteLog(TLogEntry{.Kind = kind,
                                    .Category = TLogCategory::DeadSession,
                                    .DateTime = rtl::Now(),
                                    .Message = message,
                                    .Address = address,
                                    .UserName = userName,
                                    .SessionID = sessionID});
        };
        try {
            removed->DoLogout();
            removed.reset();
            entry(TLogKind::Warning, "Dead session removed");
        } catch (const std::exception& e) {
            entry(TLogKind::Error, "Internal error removing dead session [" + std::string(e.what()) + "]");
        }
        // True after a failure too, so one bad session does not stop the sweep from reaching the
        // others.
        return true;
    }
    return false;
}

void TDataServer::RemoveDeadSessions() {
    // One copy of the settings serves all scans, so a change made meanwhile takes effect at the
    // next sweep.
    const TConfigSettings settings = configuration_->GetSettings();
    std::lock_guard guard(mainLock_);
    while (RemoveOneDeadSession(settings)) {
    }
}

}  // namespace zeltra
