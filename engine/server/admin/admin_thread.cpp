/*
 * Runs an admin connection from its first request to its close. Connect obtains a new session from
 * the shared admin sessions, Reconnect takes up an earlier one, and Login gives a session its
 * user. After that DispatchSessionRequest checks the administrator right and offers the code to
 * two groups of handlers in turn. CloseAfterReply carries the decision to end the connection, and
 * DoneConnection hands the session back.
 */
#include "engine/server/admin/admin_thread.h"

#include "engine/foundation/core/data_engine.h"
#include "engine/foundation/core/raise_error.h"
#include "engine/server/admin/admin_sessions.h"
#include "engine/server/data_server.h"

namespace zeltra {

TAdminThread::TAdminThread(TDataServer& server, TWireSocket socket)
    : TSessionThread(server, std::move(socket)), server_(server) {}

// The thread is ended here and not left to a base destructor, because it calls this class's
// overrides and uses its members, which are gone once this destructor has finished.
TAdminThread::~TAdminThread() {
    Terminate();
    Join();
}

void TAdminThread::DispatchSessionRequest(uint16_t code) {
    // Comes first because it raises for a user who is no administrator, and then neither handler
    // sees the request.
    CheckAdministrator();
    if (!ServeConfigurationRequest(code) && !ServeServerRequest(code)) SendInvalidRequest();
}

void TAdminThread::CheckAdministrator() {
    const rtl::ShortString userName = GetUserName();
    if (!server_.Configuration().IsAdministrator(userName.view()))
        RaiseEngineError(ZELTRA_REMOTENOTADMIN, {.UserName = userName});
}

// The admin server takes encrypted connections only, whatever the main
// server's setting, and counts no connections.
void TAdminThread::Connect() {
    if (Session() != nullptr) {
        SendInvalidRequest();
        return;
    }
    ReadClient(nullptr);
    // Set ahead of the checks so that each refusal below also ends the connection; only the
    // accepting branch takes it back.
    CloseAfterReply = true;
    if (!ClientVersionSupported()) {
        Refuse(ZELTRA_REMOTEVERSION, TLogCategory::ConnectionLimit,
               "Connection rejected, incorrect client version");
    } else if (!Encrypted) {
        Refuse(ZELTRA_REMOTEENCRYPTREQ, TLogCategory::ConnectionLimit,
               "Admin connection rejected, encrypted connection required");
    } else if (!server_.Configuration().IsAddressAllowed(RemoteAddress().view())) {
        Refuse(ZELTRA_REMOTEADDRESSBLOCK, TLogCategory::AddressBlocked,
               "Admin connection rejected, address is blocked");
    } else {
        // Created after the last check, so a refused connection leaves no session behind. The
        // reply carries its ID, which the client sends back to reconnect.
        const TAdminSession& session = server_.AdminSessions().NewSession(*this);
        CloseAfterReply = false;
        ReplyConnectAccepted(session.SessionID);
        Log(TLogKind::Information, TLogCategory::Connect, "Admin connection accepted");
    }
}

void TAdminThread::Reconnect() {
    if (Session() != nullptr) {
        SendInvalidRequest();
        return;
    }
    uint32_t sessionID = 0;
    ReadClient(&sessionID);
    CloseAfterReply = true;
    if (!Encrypted) {
        Refuse(ZELTRA_REMOTEENCRYPTREQ, TLogCategory::ConnectionLimit,
               "Admin re-connection rejected, encrypted connection required");
    } else if (!server_.Configuration().IsAddressAllowed(RemoteAddress().view())) {
        Refuse(ZELTRA_REMOTEADDRESSBLOCK, TLogCategory::AddressBlocked,
               "Admin re-connection rejected, address is blocked");
    } else if (!server_.AdminSessions().ReconnectSession(*this, sessionID)) {
        // This call may block for a while, as it waits for a busy session or for an older
        // connection to let go.
        Refuse(ZELTRA_REMOTECONNECT, TLogCategory::SessionNotFound,
               "Admin re-connection rejected, session not found");
    } else if (!server_.Configuration().AddUserConnection(GetUserName().view())) {
        // By now the session is attached to this thread. It isn't detached here; that is left to
        // DoneConnection when the connection closes.
        Refuse(ZELTRA_REMOTEMAXCONNECT, TLogCategory::ConnectionLimit,
               "Connection rejected, max user connections reached");
    } else {
        // Set only after AddUserConnection has succeeded, so that the flag matches a count really
        // taken.
        Session()->UserCounted = true;
        CloseAfterReply = false;
        ReplyDone();
        Log(TLogKind::Information, TLogCategory::Reconnect, "Admin re-connection accepted");
    }
}

void TAdminThread::Login() {
    // A second login on the same session is turned away before anything is read, and it doesn't
    // count as a refused login.
    if (!Session()->UserName.empty()) {
        SendInvalidRequest();
        return;
    }
    rtl::ShortString userName;
    rtl::ShortString password;
    const bool readable = ReadLogin(true, userName, password);
    TConfiguration& configuration = server_.Configuration();
    // Starts as true so that only the accepting branch has to clear it, and a new refusal branch
    // is counted without further code.
    bool refused = true;
    if (!readable || !configuration.CheckLogin(userName.view(), password.view())) {
        Refuse(ZELTRA_REMOTEINVLOGIN, TLogCategory::InvalidLogin, "Invalid admin login", &userName);
    } else if (!configuration.IsAdministrator(userName.view())) {
        // Reached only when the password was right, so a wrong password gets the same error code
        // whether or not the user is an administrator.
        Refuse(ZELTRA_REMOTENOTADMIN, TLogCategory::InvalidLogin, "Invalid admin login", &userName);
    } else if (!configuration.AddUserConnection(userName.view())) {
        // Asked last because success takes up one of the user's connections; a login refused
        // earlier has nothing to give back.
        Refuse(ZELTRA_REMOTEMAXCONNECT, TLogCategory::ConnectionLimit,
               "Connection rejected, max user connections reached", &userName);
    } else {
        refused = false;
        server_.AdminSessions().LoginSession(*Session(), userName);
        Session()->UserCounted = true;
        ReplyDone();
        Log(TLogKind::Information, TLogCategory::Login, "Admin login");
    }
    // Unreadable, wrong, non-administrator and over-limit logins all count. The first two refusals
    // leave the connection open for another try, the third closes it.
    if (refused && ++refusedLogins_ >= kRefusedLoginsBeforeClose) CloseAfterReply = true;
}

void TAdminThread::Logout() {
    // Logged first, while the session still exists, as RemoveSession frees it.
    Log(TLogKind::Information, TLogCategory::Logout, "Logout");
    if (TBaseSession* session = Session()) server_.AdminSessions().RemoveSession(*session);
    // No reply: the closed connection is the answer.
    CloseConnection();
}

void TAdminThread::DoneConnection() {
    TBaseThread::DoneConnection();
    Log(TLogKind::Information, TLogCategory::Disconnect, "Admin connection closed");
    // There may be no session, for example after a refused connect. Otherwise this call is what
    // lets a reconnect waiting on another thread go on.
    if (TBaseSession* session = Session()) server_.AdminSessions().ReleaseSession(*session);
    // Lets a later connection on this object start with its full number of tries.
    refusedLogins_ = 0;
}

}  // namespace zeltra
