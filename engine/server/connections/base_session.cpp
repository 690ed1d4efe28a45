/*
 * Ties a client's session to the connection thread serving it and passes the core engine session's
 * questions back to that thread. Attaching copies the connection's address, identification and
 * encryption flag into the session and then points the core session's callbacks at the thread;
 * detaching undoes both, in the same order. The login, logout and connect hooks are empty in the
 * base class, and the server session forwards them to the engine along with the user data its
 * connect hook obtained.
 */
#include "engine/server/connections/base_session.h"

#include "engine/foundation/core/data_engine.h"
#include "engine/foundation/core/raise_error.h"
#include "engine/server/connections/base_thread.h"
#include "engine/server/configuration/configuration.h"
#include "engine/server/server_host.h"
#include "engine/server/connections/server_thread.h"
#include "engine/storage/tables/data_session.h"
#include "platform/rtl/clock.h"

namespace zeltra {
namespace {

// The serving thread of a session of the main server; null while detached.
TServerThread* ServingThread(void* thread) {
    // The pointer was stored as a TBaseThread*, so it must return to that type before the
    // dynamic_cast; a thread of another kind gives null, just as a null pointer does.
    return dynamic_cast<TServerThread*>(static_cast<TBaseThread*>(thread));
}

// The core session's questions that the server answers itself, on the
// thread serving the session. Without one, no database is named and every
// right is refused.
void SetCoreSessionCallbacks(TDataSession& core) {
    core.SetDatabaseDirectoryCallback(
        {.Code = [](void* thread, const rtl::ShortString& name, rtl::ShortString& directory) {
            if (TServerThread* serving = ServingThread(thread)) directory = serving->DatabaseDirectory(name);
        }});
    core.SetDatabaseRightsCallback({.Code = [](void* thread, const rtl::ShortString& name, uint32_t& rights) {
        TServerThread* serving = ServingThread(thread);
        rights = serving != nullptr ? serving->DatabaseRights(name) : 0;
    }});
    core.SetCheckRightCallback({.Code = [](void* thread, const rtl::ShortString& directory, uint32_t right) {
        TServerThread* serving = ServingThread(thread);
        // This callback has no result to carry a refusal, so it refuses by raising.
        if (serving == nullptr) RaiseEngineError(ZELTRA_REMOTENOTAUTH, {.DatabaseName = directory});
        serving->CheckDirectoryRight(directory, right);
    }});
    core.SetProcedureProgressCallback(
        {.Code = [](void* thread, const rtl::ShortString& status, int16_t percent, bool& abort) {
            // With no thread attached, abort keeps the value the caller passed in.
            if (thread != nullptr)
                abort = static_cast<TBaseThread*>(thread)->ProcedureProgressCallback(status.view(), percent,
                                                                                     abort);
        }});
}

}  // namespace

TBaseSession::TBaseSession(IServerHost& host) : host_(host) {
    Created = rtl::Now();
    LastUsed = Created;
}

TBaseSession::~TBaseSession() = default;

void TBaseSession::Lock() {
    lock_.lock();
}

bool TBaseSession::TryLock() {
    return lock_.try_lock();
}

bool TBaseSession::HoldsNewestReconnect(uint64_t& claim) {
    // Zero means no claim taken yet. If one reconnect takes 1 and a later one takes 2, the first
    // asks again with 1, finds the counter at 2 and gets false.
    if (claim == 0) claim = ++reconnectClaims_;
    return claim == reconnectClaims_;
}

void TBaseSession::Unlock() {
    lock_.unlock();
}

void TBaseSession::AttachThread(TBaseThread& thread) {
    thread_ = &thread;
    thread.SetSession(this);
    ConnectAddress = thread.RemoteAddress();
    // This copy survives DetachThread, which clears only ConnectAddress.
    LastConnectAddress = ConnectAddress;
    ClientIdentification = thread.ClientIdentification;
    ProcessID = thread.ProcessID;
    Encrypted = thread.Encrypted;
    LastUsed = rtl::Now();
}

void TBaseSession::DetachThread() {
    // The hooks run before the connection is closed and its fields are cleared. A session without
    // a user gets its logout even when no thread is attached; a logged-in one already detached
    // gets no second disconnect.
    if (UserName.empty())
        DoLogout();
    else if (thread_ != nullptr)
        DoDisconnect();
    if (thread_ == nullptr) return;
    thread_->CloseConnection();
    LastUsed = rtl::Now();
    thread_->SetSession(nullptr);
    ConnectAddress = {};
    Encrypted = false;
    thread_ = nullptr;
}

void ReleaseUserConnection(TBaseSession& session, TConfiguration& configuration) {
    if (!session.UserCounted) return;
    // Cleared before the count is given back, so a repeated call returns early and cannot lower it
    // twice.
    session.UserCounted = false;
    configuration.RemoveUserConnection(session.UserName.view());
}

TServerSession::TServerSession(IServerHost& host, const rtl::ShortString& privateDirectory)
    : TBaseSession(host), coreSession_(host.Engine().CreateSession<TDataSession>()) {
    coreSession_->SetPrivateDirectory(privateDirectory);
    coreSession_->SetPasswordCallback({.Code = [](void* thread) {
        return thread != nullptr && static_cast<TBaseThread*>(thread)->PasswordCallback();
    }});
    SetCoreSessionCallbacks(*coreSession_);
}

void TServerSession::AttachThread(TBaseThread& thread) {
    TBaseSession::AttachThread(thread);
    coreSession_->SetCallbackThread(&thread);
}

void TServerSession::DetachThread() {
    // The base goes first so that the logout or disconnect hook still runs with the callback
    // thread set.
    TBaseSession::DetachThread();
    coreSession_->SetCallbackThread(nullptr);
}

TServerSession::~TServerSession() {
    // The handles hold databases of the core session: they go first.
    Handles().Clear();
    Host().Engine().FreeSession(coreSession_);
}

void TServerSession::DoConnect() {
    // The later hooks hand this value back to the engine; it is null until this call.
    userData_ = Host().Engine().DoServerConnect(Encrypted, ConnectAddress);
}

void TServerSession::DoReconnect() {
    Host().Engine().DoServerReconnect(Encrypted, ConnectAddress, userData_);
}

void TServerSession::DoLogin() {
    Host().Engine().DoServerLogin(UserName, userData_);
}

void TServerSession::DoLogout() {
    Host().Engine().DoServerLogout(userData_);
}

void TServerSession::DoDisconnect() {
    Host().Engine().DoServerDisconnect(userData_, LastConnectAddress);
}

}  // namespace zeltra
