/*
 * Serves the requests that manage a main-server connection and passes other codes down a chain of
 * dispatchers. Connect or Reconnect ties a server session to this thread, Login gives that session
 * its user, and DoneConnection detaches it when the connection ends. CloseAfterReply carries the
 * verdict between the steps: while it is true, the connection ends after the reply.
 */
#include "engine/server/connections/server_thread.h"

#include <vector>

#include "engine/foundation/core/data_engine.h"
#include "engine/server/connections/base_session.h"
#include "engine/server/data_server.h"
#include "engine/storage/tables/data_session.h"
#include "engine/wire/wire_cipher.h"

namespace zeltra {
TServerThread::TServerThread(TDataServer& server, TWireSocket socket)
    : TSessionThread(server, std::move(socket)), server_(server) {}

// The thread ends and is joined here, not in a base destructor, because a running thread calls
// this class's overrides, which are gone once the base destructor starts.
TServerThread::~TServerThread() {
    Terminate();
    Join();
}

void TServerThread::DispatchSessionRequest(uint16_t code) {
    // A dispatcher returns false for a code that is not its own, so the chain stops at the first
    // one that takes the request.
    if (code == REQUEST_SESSIONPARAMS)
        SessionParams();
    else if (!DispatchDatabaseRequest(code) && !DispatchCursorRequest(code) && !DispatchRecordRequest(code) &&
             !DispatchBlobRequest(code) && !DispatchSearchRequest(code) && !DispatchStatementRequest(code) &&
             !DispatchMaintenanceRequest(code))
        SendInvalidRequest();
}

// The first failing check refuses, so one reply goes out. The new connection is not counted yet:
// with a limit of 10, nine connected sessions let it in and ten do not.
bool TServerThread::PassesConnectChecks(std::string_view what) {
    const std::string prefix(what);
    if (server_.EncryptedOnly() && !Encrypted) {
        Refuse(ZELTRA_REMOTEENCRYPTREQ, TLogCategory::EncryptionRequired,
               prefix + " rejected, encrypted connection required");
    } else if (!server_.CanConnect()) {
        Refuse(ZELTRA_REMOTEMAXCONNECT, TLogCategory::ConnectionLimit,
               prefix + " rejected, max connections reached");
    } else if (!server_.Configuration().IsAddressAllowed(RemoteAddress().view())) {
        Refuse(ZELTRA_REMOTEADDRESSBLOCK, TLogCategory::AddressBlocked,
               prefix + " rejected, address is blocked");
    } else {
        return true;
    }
    return false;
}

void TServerThread::Connect() {
    if (Session() != nullptr) {
        SendInvalidRequest();
        return;
    }
    ReadClient(nullptr);
    // Set before the checks, so that a refusal or an exception ends the connection; cleared once
    // the session exists.
    CloseAfterReply = true;
    if (!ClientVersionSupported()) {
        Refuse(ZELTRA_REMOTEVERSION, TLogCategory::VersionMismatch,
               "Connection rejected, incorrect client version");
        return;
    }
    if (!PassesConnectChecks("Connection")) return;
    TServerSession& session = server_.NewSession(*this);
    CloseAfterReply = false;
    ReplyConnectAccepted(session.SessionID);
    Log(TLogKind::Information, TLogCategory::Connect, "Connection accepted");
}

void TServerThread::Reconnect() {
    if (Session() != nullptr) {
        SendInvalidRequest();
        return;
    }
    uint32_t sessionID = 0;
    ReadClient(&sessionID);
    CloseAfterReply = true;
    if (!PassesConnectChecks("Re-connection")) return;
    // The session is attached before the user limit is checked. If the limit refuses,
    // CloseAfterReply is still true, and DoneConnection detaches the session again.
    if (!server_.ReconnectSession(*this, sessionID)) {
        Refuse(ZELTRA_REMOTECONNECT, TLogCategory::SessionNotFound,
               "Re-connection rejected, session not found");
    } else if (!server_.Configuration().AddUserConnection(GetUserName().view())) {
        Refuse(ZELTRA_REMOTEMAXCONNECT, TLogCategory::ConnectionLimit,
               "Connection rejected, max user connections reached");
    } else {
        Session()->UserCounted = true;
        CloseAfterReply = false;
        BeginReply(0);
        FinishReply();
        Log(TLogKind::Information, TLogCategory::Reconnect, "Re-connection accepted");
    }
}

void TServerThread::Login() {
    if (!Session()->UserName.empty()) {
        SendInvalidRequest();
        return;
    }
    rtl::ShortString userName;
    rtl::ShortString password;
    const bool readable = ReadLogin(false, userName, password);
    TConfiguration& configuration = server_.Configuration();
    bool refused = true;
    // The user's connection is counted last, so a denied login or a wrong password takes no count
    // that would have to be given back.
    if (configuration.GetSettings().DenyLogins) {
        Refuse(ZELTRA_REMOTENOLOGIN, TLogCategory::LoginDenied, "Login denied", &userName);
    } else if (!readable || !configuration.CheckLogin(userName.view(), password.view())) {
        Refuse(ZELTRA_REMOTEINVLOGIN, TLogCategory::InvalidLogin, "Invalid login", &userName);
    } else if (!configuration.AddUserConnection(userName.view())) {
        Refuse(ZELTRA_REMOTEMAXCONNECT, TLogCategory::ConnectionLimit,
               "Connection rejected, max user connections reached", &userName);
    } else {
        refused = false;
        server_.LoginSession(*Session(), userName);
        Session()->UserCounted = true;
        BeginReply(0);
        FinishReply();
        Log(TLogKind::Information, TLogCategory::Login, "Login");
    }
    // A client that keeps guessing loses its connection.
    if (refused && ++refusedLogins_ >= kRefusedLoginsBeforeClose) CloseAfterReply = true;
}

void TServerThread::Logout() {
    // Logged first, since RemoveSession clears the user name and frees the session. The session
    // can be null, as logout is dispatched before the session check.
    Log(TLogKind::Information, TLogCategory::Logout, "Logout");
    TBaseSession* session = Session();
    if (session != nullptr) server_.RemoveSession(*session);
    // No reply: the closed connection is the answer.
    CloseConnection();
}

void TServerThread::SessionParams() {
    TDataSession& core = static_cast<TServerSession*>(Session())->CoreSession();
    // All values are read, in wire order, before the first setter runs, so a read that throws
    // leaves the session's settings unchanged.
    const bool forceBufferFlush = Params().ReadBool();
    const bool strictChangeDetection = Params().ReadBool();
    const auto lockRetryCount = Params().ReadValue<uint8_t>();
    const auto lockWaitTime = Params().ReadValue<uint16_t>();
    const auto lockProtocol = Params().ReadValue<uint8_t>();
    const auto progressSteps = Params().ReadValue<uint16_t>();
    core.SetForceBufferFlush(forceBufferFlush);
    core.SetStrictChangeDetection(strictChangeDetection);
    core.SetLockRetryCount(lockRetryCount);
    core.SetLockWaitTime(lockWaitTime);
    // Any value other than lpOptimistic becomes pessimistic, so an unknown number does not reach
    // the core session.
    core.SetLockProtocol(lockProtocol == lpOptimistic ? lpOptimistic : lpPessimistic);
    core.SetProgressSteps(progressSteps);
    BeginReply(0);
    FinishReply();
}

void TServerThread::DoneConnection() {
    Log(TLogKind::Information, TLogCategory::Disconnect, "Connection closed");
    TBaseSession* session = Session();
    // A logged-in session stays listed without a thread, ready for a reconnect; one without a user
    // is removed.
    if (session != nullptr) server_.ReleaseMainSession(*session);
    // This thread object may serve another connection next, which must start from zero.
    refusedLogins_ = 0;
    TBaseThread::DoneConnection();
}

}  // namespace zeltra
