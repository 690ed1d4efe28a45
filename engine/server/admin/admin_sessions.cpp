/*
 * Keeps the admin sessions in one list shared by the connection threads and takes each from
 * creation through login, detaching and reattaching to its end. The user name decides what a
 * release does: a session without one is freed, one with a name stays in the list for a reconnect,
 * and removal clears the name first. Reconnect and release are built as single tries that report
 * Busy, with a loop around them that sleeps after the list lock has been let go.
 */
#include "engine/server/admin/admin_sessions.h"

#include <algorithm>
#include <string>
#include <thread>

#include "engine/server/connections/base_thread.h"
#include "engine/server/configuration/configuration.h"
#include "engine/server/server_log.h"
#include "platform/rtl/ansi_case.h"
#include "platform/rtl/clock.h"

namespace zeltra {

TAdminSessions::TAdminSessions(IServerHost& host, TConfiguration& configuration, TServerLog& log)
    : host_(host), configuration_(configuration), log_(log) {}

TAdminSessions::~TAdminSessions() {
    std::lock_guard guard(lock_);
    while (!sessions_.empty()) sessions_.pop_back();
}

// Compares addresses, not IDs. The caller must hold lock_ and use the iterator before the list
// changes.
TAdminSessions::TList::iterator TAdminSessions::Find(const TBaseSession& session) {
    return std::find_if(sessions_.begin(), sessions_.end(),
                        [&](const std::unique_ptr<TAdminSession>& s) { return s.get() == &session; });
}

TAdminSession& TAdminSessions::NewSession(TBaseThread& thread) {
    auto session = std::make_unique<TAdminSession>(host_);
    // Moving the pointer into the list doesn't move the session itself, so this reference stays
    // good after the move and when the vector grows.
    TAdminSession& added = *session;
    // The session's lock before the list's, as a request that holds its session takes them.
    TSessionRequestLock sessionLock(added, true);
    std::lock_guard guard(lock_);
    // The callback reports an ID as taken when a listed session has it. The choice and the push
    // below happen under one hold of lock_, so two threads can't pick the same ID.
    added.SessionID = ids_.Next([&](uint32_t id) {
        return std::any_of(sessions_.begin(), sessions_.end(),
                           [&](const std::unique_ptr<TAdminSession>& s) { return s->SessionID == id; });
    });
    sessions_.push_back(std::move(session));
    // Attached while both locks are held, so no other thread finds the session in the list without
    // its thread.
    added.AttachThread(thread);
    return added;
}

void TAdminSessions::LoginSession(TBaseSession& session, const rtl::ShortString& userName) {
    // Both locks are needed for the name, as TryRelease reads it under lock_ after letting the
    // session's lock go.
    TSessionRequestLock sessionLock(session, true);
    std::lock_guard guard(lock_);
    session.UserName = userName;
}

TAdminSessions::TFound TAdminSessions::TryReconnect(TBaseThread& thread, uint32_t sessionID,
                                                    uint64_t& claim) {
    std::lock_guard guard(lock_);
    auto found =
        std::find_if(sessions_.begin(), sessions_.end(),
                     [&](const std::unique_ptr<TAdminSession>& s) { return s->SessionID == sessionID; });
    if (found == sessions_.end()) return TFound::NotFound;
    TAdminSession& session = **found;
    // A wrong client text or tag gets the same answer as an unknown ID.
    if (!rtl::AnsiSameText(session.ClientIdentification.view(), thread.ClientIdentification.view()) ||
        session.ProcessID != thread.ProcessID)
        return TFound::NotFound;
    if (!session.HoldsNewestReconnect(claim)) return TFound::NotFound;
    // Only a try is allowed here: NewSession and LoginSession take the session's lock before
    // lock_, so waiting for it under lock_ could deadlock.
    if (!session.TryLock()) return TFound::Busy;
    TSessionRequestLock sessionLock(session, TSessionRequestLock::TTaken{});
    if (session.HasThread()) {
        // The older connection detaches its session once it has ended.
        session.Thread()->CloseConnection();
        // The caller tries again until the older connection has let go. If that session had a
        // user, a later try finds it detached and attaches it; if not, its release erased it and
        // the try ends as NotFound.
        return TFound::Busy;
    }
    session.AttachThread(thread);
    return TFound::Done;
}

bool TAdminSessions::ReconnectSession(TBaseThread& thread, uint32_t sessionID) {
    // Kept outside the loop so that all tries of this reconnect pass on the same claim; once the
    // session no longer accepts it, the wait ends with false.
    uint64_t claim = 0;
    for (;;) {
        const TFound found = TryReconnect(thread, sessionID, claim);
        if (found != TFound::Busy) return found == TFound::Done;
        std::this_thread::sleep_for(kBusySessionWait);
    }
}

TAdminSessions::TFound TAdminSessions::TryRelease(TBaseSession& session, bool removeAlways,
                                                  std::unique_ptr<TAdminSession>& removed) {
    std::lock_guard guard(lock_);
    auto found = Find(session);
    if (found == sessions_.end()) return TFound::NotFound;
    if (!session.TryLock()) return TFound::Busy;
    {
        // The inner block ends this lock before the session can be moved out and freed, as a lock
        // must not outlive the session it belongs to.
        TSessionRequestLock sessionLock(session, TSessionRequestLock::TTaken{});
        // Runs before the name is cleared, so it still sees which user the session belonged to.
        ReleaseUserConnection(session, configuration_);
        if (removeAlways) session.UserName = {};
        session.DetachThread();
    }
    if (session.UserName.empty()) {
        // Handed to the caller, which destroys the session after lock_ has been released.
        removed = std::move(*found);
        sessions_.erase(found);
    }
    return TFound::Done;
}

bool TAdminSessions::Release(TBaseSession& session, bool removeAlways) {
    for (;;) {
        // Copied up front because TryRelease may clear the name and the session may be gone by the
        // time an error is logged.
        const std::string userName = session.UserName.str();
        const std::string address = session.LastConnectAddress.str();
        const uint32_t sessionID = session.SessionID;
        std::unique_ptr<TAdminSession> removed;
        TFound found = TFound::Done;
        try {
            found = TryRelease(session, removeAlways, removed);
            removed.reset();
        } catch (const std::exception& e) {
            // The session has left the list whatever failed on the way.
            log_.WriteLog(
                TLogEntry{.Kind = TLogKind::Error,
                          .Category = TLogCategory::Disconnect,
                          .DateTime = rtl::Now(),
                          .Message = "Internal error removing admin session [" + std::string(e.what()) + "]",
                          .Address = address,
                          .UserName = userName,
                          .SessionID = sessionID});
        }
        if (found != TFound::Busy) return found == TFound::Done;
        std::this_thread::sleep_for(kBusySessionWait);
    }
}

bool TAdminSessions::ReleaseSession(TBaseSession& session) {
    return Release(session, false);
}

bool TAdminSessions::RemoveSession(TBaseSession& session) {
    return Release(session, true);
}

}  // namespace zeltra
