#pragma once
// A client's session on the server. It outlives its connection: a logged-in
// session whose connection drops stays with the server, detached, until the
// client reconnects to it or the dead-session sweep removes it.
//
// Invariants: a session is served by at most one connection at a time; its
// lock is held for the whole of a request (callbacks and the requests served
// while one waits run on the same thread and do not take it again), and the
// busy flag tells other threads to wait. Handles of its objects live in its
// own table (session_handles.h).
#include <chrono>
#include <cstdint>
#include <mutex>

#include "engine/foundation/core/engine_hooks.h"
#include "engine/foundation/core/safe_object.h"
#include "engine/server/connections/session_handles.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/short_string.h"

namespace zeltra {

class IServerHost;
class TBaseThread;
class TConfiguration;
class TDataSession;

// How long a session-list operation waits before it looks again at a busy session.
inline constexpr std::chrono::milliseconds kBusySessionWait{200};

class TBaseSession : public TSafeObject {
public:
    explicit TBaseSession(IServerHost& host);
    ~TBaseSession() override;

    void Lock();
    void Unlock();
    // Takes the lock only when no other thread holds it. A session list's
    // lock is held while a session's is taken, and a request holding its
    // session may ask for the list (a login does): the list's holder
    // therefore never waits for a session, it tries again later.
    bool TryLock();
    bool HasThread() const { return thread_ != nullptr; }
    TBaseThread* Thread() const { return thread_; }

    virtual void AttachThread(TBaseThread& thread);
    // Logs out a session without a user, tells the host of a logged-in one's
    // disconnect, then closes and lets go of the connection.
    virtual void DetachThread();

    // A reconnect waits for the session's older connection to end. The
    // client gives up a reconnect before it sends the next, so only the
    // newest may wait on: an older one left waiting would take the session
    // from the client's live connection. The first call takes the claim;
    // false once a newer reconnect has taken one. The session list's lock
    // guards it.
    bool HoldsNewestReconnect(uint64_t& claim);

    virtual void DoConnect() {}
    virtual void DoReconnect() {}
    virtual void DoLogin() {}
    virtual void DoLogout() {}
    virtual void DoDisconnect() {}

    TSessionHandles& Handles() { return handles_; }

    // Random, never 0, unique among the server's live sessions (data_server.h).
    uint32_t SessionID = 0;
    rtl::TDateTime Created = 0;
    rtl::TDateTime LastUsed = 0;
    rtl::ShortString UserName;
    rtl::ShortString ConnectAddress;
    rtl::ShortString LastConnectAddress;
    rtl::ShortString ClientIdentification;
    uint32_t ProcessID = 0;
    bool Encrypted = false;
    // The user holds one of its connections through the connection attached
    // now (set by the login or reconnect that took it). Whoever detaches the
    // connection gives it back, once (ReleaseUserConnection).
    bool UserCounted = false;

protected:
    IServerHost& Host() { return host_; }

private:
    IServerHost& host_;
    std::recursive_mutex lock_;
    TBaseThread* thread_ = nullptr;
    TSessionHandles handles_;
    uint64_t reconnectClaims_ = 0;
};

// Gives back the user's connection held through the session's current
// connection, if it holds one; the caller holds the session's lock.
void ReleaseUserConnection(TBaseSession& session, TConfiguration& configuration);

// Holds a session's lock for the length of a request; a request served while
// a callback waits already holds it.
class TSessionRequestLock {
public:
    TSessionRequestLock(TBaseSession& session, bool take) : session_(take ? &session : nullptr) {
        if (session_ != nullptr) session_->Lock();
    }
    // Releases a lock the caller has taken already (TBaseSession::TryLock).
    struct TTaken {};
    TSessionRequestLock(TBaseSession& session, TTaken) : session_(&session) {}
    ~TSessionRequestLock() {
        if (session_ != nullptr) session_->Unlock();
    }
    TSessionRequestLock(const TSessionRequestLock&) = delete;
    TSessionRequestLock& operator=(const TSessionRequestLock&) = delete;

private:
    TBaseSession* session_;
};

// The main server's session: the client's databases, cursors and statements
// live in its core engine session, whose password requests go to the client
// as callbacks on the connection that serves the session (no retry while
// none does).
class TServerSession : public TBaseSession {
public:
    // privateDirectory: the configuration's temporary folder, expanded.
    TServerSession(IServerHost& host, const rtl::ShortString& privateDirectory);
    ~TServerSession() override;

    TDataSession& CoreSession() { return *coreSession_; }
    TServerUserData UserData() const { return userData_; }

    // The core session's callbacks follow the connection serving the session.
    void AttachThread(TBaseThread& thread) override;
    void DetachThread() override;

    void DoConnect() override;
    void DoReconnect() override;
    void DoLogin() override;
    void DoLogout() override;
    void DoDisconnect() override;

private:
    TDataSession* coreSession_;
    TServerUserData userData_ = nullptr;
};

}  // namespace zeltra
