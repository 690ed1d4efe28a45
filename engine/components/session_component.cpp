/*
 * Keeps a session's settings and databases, and turns them into a running core session on demand.
 * core_ is the one state that tells active from inactive: StartSession creates it and hands over
 * the stored settings, StopSession lets the databases go first and then drops it. Setters store
 * their value; some also pass it to a running core, others are refused until the session stops.
 * Datasets reach databases through OpenDatabase and CloseDatabase, which must be called in pairs
 * because a user count decides when a database closes. Password and login questions from the core
 * come back here and go to an event first, then to an installed dialog.
 */
#include "engine/components/session_component.h"

#include <algorithm>

#include "engine/components/component_messages.h"
#include "engine/components/component_text.h"
#include "engine/components/database_component.h"
#include "engine/components/engine_component.h"
#include "engine/foundation/text/path_names.h"
#include "engine/wire/remote_connection.h"
#include "platform/dataset/components/database_error.h"
#include "platform/rtl/ansi_case.h"

namespace zeltra {

namespace {

// Installed at start-up, before any session asks.
TSessionPasswordDialog& PasswordDialog() {
    // Built on the first call, so a dialog can be installed from another file's static
    // initialisation without depending on the order in which files are initialised.
    static TSessionPasswordDialog dialog;
    return dialog;
}

TRemoteLoginDialog& RemoteLoginDialog() {
    static TRemoteLoginDialog dialog;
    return dialog;
}

// A database name that stands for a folder rather than a database, written
// with either delimiter.
bool IsDirectoryName(std::string_view name) {
    // Delimiters are unified before the tests, so both spellings of a folder get the same answer.
    // The in-memory directory also passes as a path name and has to be excluded by itself.
    const rtl::ShortString text = NormalizePathDelimiters(Cut(name));
    return IsPathName(text) && !IsInMemoryDirectory(text);
}

}  // namespace

// Replaces the dialog installed before; an empty function removes it, and AskPassword then answers
// False when no event is assigned.
void SetSessionPasswordDialog(TSessionPasswordDialog dialog) {
    PasswordDialog() = std::move(dialog);
}

void SetRemoteLoginDialog(TRemoteLoginDialog dialog) {
    RemoteLoginDialog() = std::move(dialog);
}

// Refuses to join an owner that already holds an automatically named session. SetAutoSessionName
// makes the opposite check, so such a session stays the only one of its owner.
TZELTRASession::TZELTRASession(dataset::TComponent* owner) : TComponent(owner) {
    StartComponents();
    if (owner != nullptr) {
        for (int32_t n = 0; n < owner->ComponentCount(); ++n) {
            auto* other = dynamic_cast<TZELTRASession*>(owner->Components(n));
            if (other != nullptr && other != this && other->AutoSessionName()) {
                // A constructor that throws never runs ~TZELTRASession, so the component leaves
                // the owner's list here, before the error is raised.
                owner->RemoveComponent(this);
                dataset::DatabaseError(messages::kAutoSessionExists);
            }
        }
    }
    // Comes last, so the engine lists only sessions that passed the check above.
    GlobalEngine->AddSession(this);
}

TZELTRASession::~TZELTRASession() {
    try {
        // An exception must not leave a destructor, so a failing stop is reported to the
        // application and the rest of the cleanup still runs.
        SetActive(false);
    } catch (...) {
        dataset::HandleApplicationException();
    }
    const bool wasDefault = DefaultSession == this;
    // The loop walks a copy and the member is emptied first, so a database that takes itself off
    // the list while leaving cannot disturb the iteration.
    const std::vector<TZELTRADatabase*> databases = databases_;
    databases_.clear();
    for (TZELTRADatabase* database : databases) database->LeaveSession(wasDefault);
    if (autoSessionName_) GlobalEngine->ReleaseAutoSessionNumber(autoSessionNumber_);
    GlobalEngine->RemoveSession(this);
    if (wasDefault) DefaultSession = nullptr;
}

std::string TZELTRASession::EngineVersion() {
    return kEngineVersionText;
}

void TZELTRASession::CheckActive() const {
    if (!Active()) dataset::DatabaseError(messages::kSessionInactive);
}

void TZELTRASession::CheckInactive() const {
    if (Active()) dataset::DatabaseError(messages::kSessionActive);
}

// ---- Active ------------------------------------------------------------------

void TZELTRASession::SetActive(bool value) {
    // While the owner is being loaded the other properties may not have been read yet, so the wish
    // is only noted; Loaded acts on it.
    if (IsLoading()) {
        loadedActive_ = value;
        return;
    }
    if (value == Active()) return;
    if (value)
        StartSession();
    else
        StopSession();
}

// Everything up to CreateSession can fail with nothing to undo, as core_ is still null. After
// that, a failure has to go through StopSession.
void TZELTRASession::StartSession() {
    if (GlobalEngine->EngineType() == TEngineType::etServer && sessionType_ == TSessionType::stRemote)
        dataset::DatabaseError(messages::kRemoteSessionInServer);
    GlobalEngine->SetActive(true);
    // Runs before the name is checked and while the session still counts as inactive, so the
    // handler can supply the session name or remote settings.
    if (OnStartup) OnStartup(*this);
    if (sessionName_.empty()) dataset::DatabaseError(messages::kSessionNameMissing);
    // Any other session runs on top of an active default session; the default one skips this line,
    // which ends the recursion.
    if (this != DefaultSession && DefaultSession != nullptr) DefaultSession->SetActive(true);
    core_ = GlobalEngine->Core().CreateSession<TDataSession>();
    try {
        if (!privateDir_.empty()) core_->SetPrivateDirectory(Cut(privateDir_));
        core_->SetStrictChangeDetection(strictChangeDetection_);
        core_->SetForceBufferFlush(forceBufferFlush_);
        core_->SetLockRetryCount(lockRetryCount_);
        core_->SetLockWaitTime(lockWaitTime_);
        core_->SetLockProtocol(lockProtocol_);
        core_->SetProgressSteps(progressSteps_);
        core_->SetPasswordCallback({.Code = [this](void*) { return AskPassword(); }});
        core_->SetInEngineEvent(true);
        // A local session is complete here; the remote settings below are not handed to its core.
        if (sessionType_ == TSessionType::stLocal) {
            core_->SetRemote(false);
            return;
        }
        core_->RemoteEncryption = remote_.Encryption;
        if (!remote_.EncryptionPassword.empty())
            core_->RemoteEncryptionPassword = Cut(remote_.EncryptionPassword);
        core_->SetRemoteCompression(remoteCompression_);
        core_->RemoteHost = Cut(remote_.Host);
        core_->RemoteAddress = Cut(remote_.Address);
        core_->RemotePort = remote_.Port;
        core_->RemoteService = Cut(remote_.Service);
        core_->SetRemoteTrace(remoteTrace_);
        core_->RemoteUser = Cut(remote_.User);
        core_->RemotePassword = Cut(remote_.Password);
        core_->SetRemoteTimeout(remoteTimeout_);
        core_->SetRemotePing(remotePing_);
        core_->SetRemotePingInterval(remotePingInterval_);
        // Remote mode goes on only after address, encryption and time-outs are in place. The
        // adapters follow before the login, so their events can already fire while it runs.
        core_->SetRemote(true);
        InstallRemoteAdapters();
        core_->RemoteLogin(
            [this](std::string& user, std::string& password) { return AskRemoteLogin(user, password); });
    } catch (...) {
        // core_ is set by now, so this frees the half-started core session, makes Active() False
        // again and calls OnShutdown before the error goes on to the caller.
        StopSession();
        throw;
    }
}

void TZELTRASession::StopSession() {
    // A freed database leaves the list itself.
    const std::vector<TZELTRADatabase*> databases = databases_;
    // Databases go while the core session still exists, the latest added first. Temporary ones
    // were made by OpenDatabase and are freed; the others belong to someone else and are only
    // closed.
    for (auto it = databases.rbegin(); it != databases.rend(); ++it) {
        TZELTRADatabase* database = *it;
        if (database->Temporary())
            delete database;
        else
            database->Close();
    }
    if (core_ != nullptr && core_->Remote()) {
        // The logout comes before the adapters are cleared, so events can still report on it.
        core_->RemoteConnection()->Logout();
        ClearRemoteAdapters();
    }
    // An attached core session belongs to whoever passed it to AttachCoreSession and is only let
    // go. Resetting the flag matters: a later start creates a core session that this component
    // must free.
    if (attached_)
        attached_ = false;
    else
        GlobalEngine->Core().FreeSession(core_);
    core_ = nullptr;
    // Called with core_ already null, so the handler sees an inactive session.
    if (OnShutdown) OnShutdown(*this);
}

void TZELTRASession::Loaded() {
    TComponent::Loaded();
    try {
        // Databases of the same owner may have been created after the name was made, so they get
        // it now, before the session starts.
        if (autoSessionName_) PropagateSessionName();
        if (loadedActive_) SetActive(true);
    } catch (...) {
        // At design time a failed start is only reported, so loading can finish; at run time it
        // reaches the loader.
        if (!IsDesigning()) throw;
        dataset::HandleApplicationException();
    }
}

// ---- Names -------------------------------------------------------------------

void TZELTRASession::SetSessionName(const std::string& value) {
    if (value == sessionName_) return;
    // autoNaming_ is True only inside MakeAutoSessionName, the one way to change the name of an
    // automatically named session.
    if (autoSessionName_ && !autoNaming_) dataset::DatabaseError(messages::kAutoSessionActive);
    CheckInactive();
    // An empty name skips the search for duplicates and is accepted here; StartSession is what
    // refuses it.
    if (!value.empty()) {
        const TZELTRASession* other = GlobalEngine->FindSession(value);
        if (other != nullptr && other != this)
            dataset::DatabaseErrorFmt(messages::kSessionNameExists, {value});
    }
    sessionName_ = value;
}

void TZELTRASession::SetAutoSessionName(bool value) {
    if (value == autoSessionName_) return;
    if (value) {
        CheckInactive();
        if (Owner() != nullptr) {
            for (int32_t n = 0; n < Owner()->ComponentCount(); ++n) {
                auto* other = dynamic_cast<TZELTRASession*>(Owner()->Components(n));
                if (other != nullptr && other != this) dataset::DatabaseError(messages::kAutoSessionOnly);
            }
        }
        // The number has to be drawn first, because the name is built from it.
        autoSessionNumber_ = GlobalEngine->AllocAutoSessionNumber();
        autoSessionName_ = true;
        MakeAutoSessionName();
        return;
    }
    // The session keeps its last generated name, which can now be changed by hand; only the number
    // goes back to the engine, and -1 marks that none is held.
    GlobalEngine->ReleaseAutoSessionNumber(autoSessionNumber_);
    autoSessionNumber_ = -1;
    autoSessionName_ = false;
}

void TZELTRASession::SetName(const std::string& name) {
    TComponent::SetName(name);
    if (autoSessionName_) MakeAutoSessionName();
}

// Numbers count from 0 and names from 1: a component named Session with number 0 becomes
// Session_1. The flag is cleared on failure too, or names set by hand would pass the check in
// SetSessionName.
void TZELTRASession::MakeAutoSessionName() {
    autoNaming_ = true;
    try {
        SetSessionName(Name() + "_" + std::to_string(autoSessionNumber_ + 1));
    } catch (...) {
        autoNaming_ = false;
        throw;
    }
    autoNaming_ = false;
    PropagateSessionName();
}

// Takes over every database of the same owner, whatever session it named before. A name that
// differs only in case is left as it is.
void TZELTRASession::PropagateSessionName() {
    if (Owner() == nullptr) return;
    for (int32_t n = 0; n < Owner()->ComponentCount(); ++n) {
        auto* database = dynamic_cast<TZELTRADatabase*>(Owner()->Components(n));
        if (database != nullptr && !rtl::AnsiSameText(database->SessionName(), sessionName_))
            database->SetSessionName(sessionName_);
    }
}

// ---- Settings ----------------------------------------------------------------

template <typename T>
void TZELTRASession::SetLive(T& stored, T value, void (TDataSession::*coreSetter)(T)) {
    // An unchanged value never reaches the core. A changed one is stored even while inactive, and
    // StartSession hands it over later.
    if (value == stored) return;
    stored = value;
    if (core_ != nullptr) (core_->*coreSetter)(value);
}

void TZELTRASession::SetForceBufferFlush(bool value) {
    SetLive(forceBufferFlush_, value, &TDataSession::SetForceBufferFlush);
}

void TZELTRASession::SetStrictChangeDetection(bool value) {
    SetLive(strictChangeDetection_, value, &TDataSession::SetStrictChangeDetection);
}

void TZELTRASession::SetLockRetryCount(uint8_t value) {
    SetLive(lockRetryCount_, value, &TDataSession::SetLockRetryCount);
}

void TZELTRASession::SetLockWaitTime(uint16_t milliseconds) {
    SetLive(lockWaitTime_, milliseconds, &TDataSession::SetLockWaitTime);
}

void TZELTRASession::SetLockProtocol(TLockProtocol value) {
    SetLive(lockProtocol_, value, &TDataSession::SetLockProtocol);
}

void TZELTRASession::SetProgressSteps(uint16_t value) {
    if (value > 100) return;
    SetLive(progressSteps_, value, &TDataSession::SetProgressSteps);
}

void TZELTRASession::SetPrivateDir(const std::string& value) {
    if (value == privateDir_) return;
    privateDir_ = value;
    // Does not go through SetLive because the core gets the text through Cut, while the member
    // keeps the whole string.
    if (core_ != nullptr) core_->SetPrivateDirectory(Cut(value));
}

void TZELTRASession::SetSessionType(TSessionType value) {
    if (value == sessionType_) return;
    CheckInactive();
    sessionType_ = value;
}

void TZELTRASession::SetRemoteSettings(const TSessionRemoteSettings& value) {
    // StartSession reads these values once, so a change during a session would not reach the
    // running core.
    CheckInactive();
    remote_ = value;
}

void TZELTRASession::SetRemoteCompression(uint8_t value) {
    SetLive(remoteCompression_, value, &TDataSession::SetRemoteCompression);
}

void TZELTRASession::SetRemoteTrace(bool value) {
    SetLive(remoteTrace_, value, &TDataSession::SetRemoteTrace);
}

void TZELTRASession::SetRemoteTimeout(uint16_t seconds) {
    // The limit applies before the comparison: 10 becomes 60, and if 60 is already stored nothing
    // is sent. The explicit type is needed because the literal is an int.
    SetLive(remoteTimeout_, std::max<uint16_t>(seconds, 60), &TDataSession::SetRemoteTimeout);
}

void TZELTRASession::SetRemotePing(bool value) {
    SetLive(remotePing_, value, &TDataSession::SetRemotePing);
}

void TZELTRASession::SetRemotePingInterval(uint16_t seconds) {
    SetLive(remotePingInterval_, std::max<uint16_t>(seconds, 30), &TDataSession::SetRemotePingInterval);
}

// ---- Passwords ---------------------------------------------------------------

void TZELTRASession::AddPassword(const std::string& password) {
    // Passwords live in the core session and no copy is kept here, so they have to be added again
    // after a restart.
    CheckActive();
    core_->AddPassword(Cut(password));
}

void TZELTRASession::RemovePassword(const std::string& password) {
    CheckActive();
    core_->RemovePassword(Cut(password));
}

void TZELTRASession::RemoveAllPasswords() {
    CheckActive();
    core_->RemoveAllPasswords();
}

bool TZELTRASession::AskPassword() {
    if (OnPassword) {
        // Starts False, so a handler that does nothing declines. The handler's answer is final;
        // the dialog is not tried after it.
        bool continueAsking = false;
        OnPassword(*this, continueAsking);
        return continueAsking;
    }
    if (GlobalEngine->EngineType() == TEngineType::etServer) return false;
    const TSessionPasswordDialog& dialog = PasswordDialog();
    return dialog ? dialog(*this) : false;
}

bool TZELTRASession::AskRemoteLogin(std::string& userName, std::string& password) {
    if (OnRemoteLogin) {
        // Starts True, unlike in AskPassword: a handler that only fills in the name and password
        // lets the login go on.
        bool continueLogin = true;
        OnRemoteLogin(*this, userName, password, continueLogin);
        return continueLogin;
    }
    // Needs no test for a server engine, since StartSession already refuses remote sessions there.
    const TRemoteLoginDialog& dialog = RemoteLoginDialog();
    return dialog ? dialog(userName, password) : false;
}

// ---- Databases ---------------------------------------------------------------

void TZELTRASession::AddDatabase(TZELTRADatabase* database) {
    databases_.push_back(database);
}

void TZELTRASession::RemoveDatabase(TZELTRADatabase* database) {
    // A database that is not in the list is ignored, so removing it twice does no harm.
    std::erase(databases_, database);
}

TZELTRADatabase* TZELTRASession::FindDatabase(std::string_view name) const {
    // Names are kept with the engine's delimiters, and a folder as the engine
    // keeps it: at most 255 characters.
    const std::string key =
        WithEngineDelimiters(std::string(IsDirectoryName(name) ? name.substr(0, 255) : name));
    // The key must have the same form as the stored name. A folder name of 300 characters is
    // looked up by its first 255; uncut it would miss its own entry, and OpenDatabase would make a
    // second temporary database.
    const auto found = std::find_if(
        databases_.begin(), databases_.end(),
        [&key](const TZELTRADatabase* database) { return rtl::AnsiSameText(database->DatabaseName(), key); });
    return found == databases_.end() ? nullptr : *found;
}

TZELTRADatabase& TZELTRASession::OpenDatabase(const std::string& name) {
    SetActive(true);
    TZELTRADatabase* database = FindDatabase(name);
    // Set only for a database created in this call. When opening fails, just that one is deleted;
    // for a listed database this stays null and the delete does nothing.
    TZELTRADatabase* made = nullptr;
    if (database == nullptr) {
        made = database = new TZELTRADatabase(this);
        try {
            database->MarkTemporary();
            database->SetDatabaseName(name);
            // In a remote session the name is the server's database, even if it looks like a
            // folder. A local name that is no folder gets neither setting.
            if (sessionType_ == TSessionType::stRemote)
                database->SetRemoteDatabase(name);
            else if (IsDirectoryName(name))
                database->SetDirectory(name);
            database->SetKeepConnection(KeepConnections);
        } catch (...) {
            delete made;
            throw;
        }
    }
    try {
        database->Open();
    } catch (...) {
        delete made;
        throw;
    }
    // Counted only after a successful open, so a failed call needs no matching CloseDatabase.
    database->AddUser();
    return *database;
}

// May free the database, so the caller must not use the pointer afterwards. With KeepConnection
// on, going from one user to none changes nothing but the count, and the database stays open until
// the session stops.
void TZELTRASession::CloseDatabase(TZELTRADatabase* database) {
    database->ReleaseUser();
    if (database->UserCount() > 0 || database->KeepConnection()) return;
    if (!database->Temporary())
        database->Close();
    else if (!database->IsDestroying())
        delete database;
}

// Makes the session active at once, without StartSession or OnStartup. The settings are copied
// straight into the members, so the getters match the core and nothing is written back to it.
void TZELTRASession::AttachCoreSession(TDataSession& session) {
    core_ = &session;
    attached_ = true;
    privateDir_ = session.GetPrivateDirectory().str();
    strictChangeDetection_ = session.StrictChangeDetection();
    forceBufferFlush_ = session.ForceBufferFlush();
    lockRetryCount_ = session.LockRetryCount();
    lockWaitTime_ = session.LockWaitTime();
    lockProtocol_ = session.LockProtocol();
    progressSteps_ = session.ProgressSteps();
    session.SetPasswordCallback({.Code = [this](void*) { return AskPassword(); }});
}

}  // namespace zeltra
