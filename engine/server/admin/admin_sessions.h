#pragma once
// The admin server's sessions. An admin session outlives its connection
// like a main one: a logged-in administrator whose connection drops can
// reconnect to it; one that never logged in goes with its connection.
// Admin sessions have no core session, no host hooks and no counters, and
// the dead-session sweep never touches them.
//
// Invariants: the list lock is taken before a session's lock, and no
// operation waits for a busy session while holding it. A session leaves the
// list before it is freed.
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/server/connections/base_session.h"
#include "engine/server/connections/session_ids.h"

namespace zeltra {

class TConfiguration;
class TServerLog;

class TAdminSession : public TBaseSession {
public:
    using TBaseSession::TBaseSession;
};

class TAdminSessions {
public:
    TAdminSessions(IServerHost& host, TConfiguration& configuration, TServerLog& log);
    // Frees the sessions from the last to the first.
    ~TAdminSessions();
    TAdminSessions(const TAdminSessions&) = delete;
    TAdminSessions& operator=(const TAdminSessions&) = delete;

    // A session without a user, attached to the thread.
    TAdminSession& NewSession(TBaseThread& thread);
    void LoginSession(TBaseSession& session, const rtl::ShortString& userName);
    // Attaches the session of that ID to the thread when the client's text
    // (case ignored) and tag match; waits while it is busy or another
    // connection still holds it.
    bool ReconnectSession(TBaseThread& thread, uint32_t sessionID);
    // End of a connection: a logged-in session stays detached, any other is freed.
    bool ReleaseSession(TBaseSession& session);
    // Logout: the user is cleared, the connection closed, the session freed.
    bool RemoveSession(TBaseSession& session);

private:
    using TList = std::vector<std::unique_ptr<TAdminSession>>;
    enum class TFound { Done, NotFound, Busy };

    TList::iterator Find(const TBaseSession& session);
    TFound TryReconnect(TBaseThread& thread, uint32_t sessionID, uint64_t& claim);
    TFound TryRelease(TBaseSession& session, bool removeAlways, std::unique_ptr<TAdminSession>& removed);
    bool Release(TBaseSession& session, bool removeAlways);

    IServerHost& host_;
    TConfiguration& configuration_;
    TServerLog& log_;
    std::recursive_mutex lock_;
    TList sessions_;
    TSessionIdSource ids_;
};

}  // namespace zeltra
