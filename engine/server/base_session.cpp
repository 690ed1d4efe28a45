/*
 * Ties a client session to the thread that serves it and reports the session's life to the engine.
 * AttachThread copies the peer's details from the thread; DetachThread first runs DoLogout or
 * DoDisconnect, then closes the connection and clears the link. TServerSession turns these hooks
 * into engine calls, and the value its DoConnect receives goes along with each later call.
 */
#include "engine/server/base_session.h"

#include "engine/foundation/core/data_engine.h"
#include "engine/server/base_thread.h"
#include "engine/server/configuration.h"
#include "engine/server/server_host.h"
#include "engine/storage/tables/data_session.h"
#include "platform/rtl/clock.h"

namespace zeltra {

TBaseSession::TBaseSession(IServerHost& host) : host_(host) {
    Created = rtl::Now();
    LastUsed = Created;
}

TBaseSession::~TBaseSession() = default;

void TBaseSession::Lock() {
    lock_.lock();
    busy_ = true;
}

void TBaseSession::Unlock() {
    // Cleared while the lock is still held; after unlock() it could overwrite the true just set by
    // the next holder.
    busy_ = false;
    lock_.unlock();
}

void TBaseSession::AttachThread(TBaseThread& thread) {
    thread_ = &thread;
    thread.SetSession(this);
    ConnectAddress = thread.RemoteAddress();
    LastConnectAddress = ConnectAddress;
    ClientIdentification = thread.ClientIdentification;
    ProcessID = thread.ProcessID;
    Encrypted = thread.Encrypted;
    LastUsed = rtl::Now();
}

void TBaseSession::DetachThread() {
    // A session without a user name is logged out even with no thread attached; a named one is
    // disconnected, and only while it has a thread.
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
    // Cleared first, so a second call does not give the same connection back twice.
    session.UserCounted = false;
    configuration.RemoveUserConnection(session.UserName.view());
}

TServerSession::TServerSession(IServerHost& host, const rtl::ShortString& privateDirectory)
    : TBaseSession(host), coreSession_(host.Engine().CreateSession<TDataSession>()) {
    coreSession_->SetPrivateDirectory(privateDirectory);
    // The cast back from void* relies on AttachThread handing over a TBaseThread*; without a
    // thread the answer is false.
    coreSession_->SetPasswordCallback({.Code = [](void* thread) {
        return thread != nullptr && static_cast<TBaseThread*>(thread)->PasswordCallback();
    }});
}

void TServerSession::AttachThread(TBaseThread& thread) {
    TBaseSession::AttachThread(thread);
    coreSession_->SetCallbackThread(&thread);
}

void TServerSession::DetachThread() {
    // The base goes first, so the callback thread is still set while the hooks and CloseConnection
    // run.
    TBaseSession::DetachThread();
    coreSession_->SetCallbackThread(nullptr);
}

TServerSession::~TServerSession() {
    Host().Engine().FreeSession(coreSession_);
}

void TServerSession::DoConnect() {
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
