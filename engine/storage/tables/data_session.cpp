/*
 * Keeps what one session has open: a use-counted list of databases, the table passwords, an
 * optional connection to a server, and the callbacks that report to the application. Opening a
 * database or changing a password acts on the local lists or, in a remote session, becomes a
 * request on the connection. Connection settings are kept in fields here, so they can be set
 * before SetRemote connects and are passed on to a connection already running. RemoteLogin comes
 * after SetRemote and ends by sending the session's lock and buffering settings. Databases are
 * freed before passwords, because open tables borrow cipher contexts from them.
 */
#include "engine/storage/tables/data_session.h"

#include <algorithm>

#include "engine/foundation/core/data_engine.h"
#include "engine/foundation/files/file_result.h"
#include "engine/foundation/text/object_names.h"
#include "engine/foundation/text/path_names.h"
#include "engine/foundation/values/list_comparers.h"
#include "engine/storage/tables/data_directory.h"
#include "engine/wire/remote_connection.h"
#include "engine/wire/wire_versions.h"
#include "platform/os/file_names.h"
#include "platform/os/own_temp_folder.h"

namespace zeltra {
namespace {

// The first item that matches, in list order, or end(). The lists hold owning pointers, so match
// gets the object itself and no entry may be null; taking List by reference lets const methods
// search too.
template <typename List, typename Match>
auto FindIn(List& list, Match match) {
    return std::find_if(list.begin(), list.end(), [&](const auto& item) { return match(*item); });
}

}  // namespace

TDataSession::TDataSession(TDataEngine& engine)
    : RemoteEncryptionPassword(engine.DefaultPassword), engine_(engine) {}

TDataSession::~TDataSession() {
    // Tables borrow the cipher contexts of the passwords, so they go first.
    databases_.clear();
}

uint16_t TDataSession::GetProgressPercentStep() const {
    // Whole percents between two reports, rounded down: 20 steps give 5, 8 steps give 12. No steps
    // gives 100 and avoids a division by zero.
    return progressSteps_ == 0 ? 100 : static_cast<uint16_t>(100 / progressSteps_);
}

rtl::ShortString TDataSession::GetPrivateDirectory() const {
    const rtl::ShortString own = os::OwnTempFolder();
    // A directory set by the caller wins unless it is the process's own temp folder; one set as
    // empty means the current directory as it is at this call. The own folder takes the path
    // below, which makes sure it exists.
    if (privateDir_ && privateDir_->view() != own.view())
        return AddPathDelimiter(privateDir_->empty() ? os::GetCurrentDir() : *privateDir_);
    // Made on each call that needs it, so callers can write there at once; a failure is raised
    // with the system's error code and the folder's name.
    if (const os::TOSStatus made = os::MakeOwnFolder(own.view()); !made) {
        const TFileError error = OSFailure(made.Error());
        engine_.RaiseError(error.Code, {.TableName = own, .OSErrorCode = error.OSCode});
    }
    return own;
}

void TDataSession::SetPrivateDirectory(const rtl::ShortString& directory) {
    privateDir_ = AddPathDelimiter(directory);
}

void TDataSession::SetRemote(bool value) {
    if (!value) {
        remote_.reset();
        return;
    }
    // A connection that exists is kept as it is: setting true twice neither reconnects nor reads
    // the host, address or user fields again. To apply changed ones, set false first.
    if (remote_) return;
    remote_ = std::make_unique<TRemoteConnection>(
        GetDataEngine(),
        TRemoteSettings{.Host = RemoteHost.str(),
                        .Address = RemoteAddress.str(),
                        .Port = RemotePort,
                        .Service = RemoteService.str(),
                        .User = RemoteUser.str(),
                        .Password = RemotePassword.str(),
                        .Timeout = remoteTimeout_,
                        .Compression = remoteCompression_,
                        .Trace = remoteTrace_,
                        .Ping = remotePing_,
                        .PingInterval = remotePingInterval_,
                        .Encryption = RemoteEncryption,
                        .EncryptionPassword = RemoteEncryptionPassword.str(),
                        .MaxMessageSize = MaxMessageSize},
        TRemoteEvents{
            .Reconnect = remoteReconnectEvent_, .Trace = remoteTraceEvent_, .Timeout = remoteTimeoutEvent_});
    // The events are attached before Connect, so that they are already in place for whatever the
    // server sends while the connection is being made.
    PassProgressEvents();
    // The server asks for a table password as the local tables do: the handler may add one.
    remote_->Client().Events().Password = [this] { return DoPassword(); };
    // The wire answers a server procedure's progress itself, with what the callback left in Abort.
    remote_->Client().Events().ProcedureProgress = [this](const rtl::ShortString& status, int16_t percent,
                                                          bool& abort) {
        DoProcedureProgress(status, percent, abort);
    };
    try {
        remote_->Connect();
    } catch (...) {
        // A connection that failed to connect is dropped, so remote_ does not hold it and a later
        // SetRemote(true) starts afresh from the current settings.
        remote_.reset();
        throw;
    }
}

void TDataSession::RemoteLogin(
    const std::function<bool(std::string& user, std::string& password)>& askLogin) {
    {
        // The question belongs to this login: whoever answers it need not
        // outlive it, so nothing keeps it once the login is done or refused.
        struct TForgetQuestion {
            // The destructor clears the question on both ways out, including when Login throws.
            TRemoteEvents& Events;
            ~TForgetQuestion() { Events.Login = nullptr; }
        } forget{remote_->Events()};
        forget.Events.Login = askLogin;
        remote_->Login();
    }
    // Outside the block above, so the question is already forgotten; a refused login throws before
    // reaching this and sends no settings.
    SendSessionParams();
}

void TDataSession::SendSessionParams() {
    // Called without a connection or before the login, this sends nothing; the values stay in
    // their fields, and RemoteLogin sends them once the login is through.
    if (!remote_ || !remote_->LoggedIn()) return;
    remote_->SendSessionParams({.ForceBufferFlush = forceBufferFlush_,
                                .StrictChangeDetection = strictChangeDetection_,
                                .LockRetryCount = lockRetryCount_,
                                .LockWaitTime = lockWaitTime_,
                                .LockProtocol = static_cast<uint8_t>(lockProtocol_),
                                .ProgressSteps = progressSteps_});
}

// Like the setters after it, keeps the value in a field for a connection made later and hands it
// to the running one, if any. Both steps are needed: SetRemote builds the connection from the
// fields only.
void TDataSession::SetRemoteTraceEvent(TRemoteTraceEvent event) {
    remoteTraceEvent_ = std::move(event);
    if (remote_) remote_->SetTraceEvent(remoteTraceEvent_);
}

// The connection takes both events and the percent step in one call, so changing either event
// sends the other again unchanged.
void TDataSession::PassProgressEvents() {
    if (remote_)
        remote_->SetProgressEvents(remoteSendProgressEvent_, remoteReceiveProgressEvent_,
                                   GetProgressPercentStep());
}

void TDataSession::SetRemoteSendProgressEvent(TRemoteProgressEvent event) {
    remoteSendProgressEvent_ = std::move(event);
    PassProgressEvents();
}

void TDataSession::SetRemoteReceiveProgressEvent(TRemoteProgressEvent event) {
    remoteReceiveProgressEvent_ = std::move(event);
    PassProgressEvents();
}

void TDataSession::SetRemoteReconnectEvent(TRemoteReconnectEvent event) {
    remoteReconnectEvent_ = std::move(event);
    if (remote_) remote_->Events().Reconnect = remoteReconnectEvent_;
}

void TDataSession::SetRemoteTimeoutEvent(TRemoteTimeoutEvent event) {
    remoteTimeoutEvent_ = std::move(event);
    if (remote_) remote_->SetTimeoutEvent(remoteTimeoutEvent_);
}

void TDataSession::SetRemoteTimeout(uint16_t seconds) {
    remoteTimeout_ = seconds;
    if (remote_) remote_->SetTimeout(seconds);
}

void TDataSession::SetRemoteCompression(uint8_t level) {
    remoteCompression_ = level;
    if (remote_) remote_->SetCompression(level);
}

void TDataSession::SetRemoteTrace(bool value) {
    remoteTrace_ = value;
    if (remote_) remote_->SetTrace(value);
}

void TDataSession::SetRemotePing(bool value) {
    remotePing_ = value;
    if (remote_) remote_->SetRemotePing(value);
}

void TDataSession::SetRemotePingInterval(uint16_t seconds) {
    remotePingInterval_ = seconds;
    if (remote_) remote_->SetRemotePingInterval(seconds);
}

// For callers that need a live connection: they get a reference, or error ZELTRA_REMOTECOMMLOST,
// and never have to test for null.
TRemoteConnection& TDataSession::ConnectionOrRaise() const {
    if (!remote_) GetDataEngine().RaiseError(ZELTRA_REMOTECOMMLOST, {.RemoteName = GetRemoteName()});
    return *remote_;
}

rtl::ShortString TDataSession::GetRemoteName() const {
    return Remote() ? ServerName() : rtl::ShortString();
}

rtl::ShortString TDataSession::ServerName() const {
    // The host name comes first; the address names the server only when no host is set.
    return RemoteHost.empty() ? RemoteAddress : RemoteHost;
}

TDataDirectory& TDataSession::OpenDataDirectory(const rtl::ShortString& name,
                                                const rtl::ShortString& directory, bool keepTablesOpen,
                                                bool matchName) {
    // The name never reaches a path, but it keys the database and names it in
    // messages: the same rule as table names, before anything is opened.
    if (!IsValidObjectName(name.view(), true)) engine_.RaiseError(ZELTRA_REMOTEINVDB, {.DatabaseName = name});
    // A server knows its databases by name, so directory and matchName play no part from here on.
    if (Remote()) return OpenRemoteDataDirectory(name, keepTablesOpen);
    rtl::ShortString key = AddPathDelimiter(directory);
    // An empty directory means the current one, fixed now so that a later change of the current
    // directory does not change the key. The in-memory database keeps the empty key, which sets it
    // apart from every directory.
    if (key.empty() && !IsInMemoryDirectory(name)) key = AddPathDelimiter(os::GetCurrentDir());
    const auto found = FindIn(databases_, [&](const TDataDirectory& database) {
        // Without matchName, a second name for the same directory shares the database already
        // open, which keeps its first name and its own KeepTablesOpen. With it, each name gets its
        // own object.
        return CompareNameKeys(key, database.Directory()) == 0 &&
               (!matchName || CompareNameKeys(name, database.DatabaseName()) == 0);
    });
    if (found != databases_.end()) {
        (*found)->AddRef();
        return **found;
    }
    return AddDatabase(std::make_unique<TDataDirectory>(*this, name, key), keepTablesOpen);
}

TDataDirectory& TDataSession::AddDatabase(std::unique_ptr<TDataDirectory> database, bool keepTablesOpen) {
    database->KeepTablesOpen = keepTablesOpen;
    // A new database starts with no uses, so this counts the opener's own; each open needs one
    // CloseDataDirectory. The reference returned stays valid when the list grows, because the list
    // moves pointers and not the databases.
    database->AddRef();
    databases_.push_back(std::move(database));
    return *databases_.back();
}

// The server opens a database for every request 60 and answers its handle;
// the client keeps one object per name, as the server knows it by name.
TDataDirectory& TDataSession::OpenRemoteDataDirectory(const rtl::ShortString& name, bool keepTablesOpen) {
    uint32_t handle = 0;
    bool readOnly = false;
    remote_->Exchange(
        REQUEST_OPENDATADIR,
        [&](TMessageWriter& w) {
            w.WriteText(name.view());
            // Sent only to a server whose version knows the flag; its place after the name is part
            // of the request's layout.
            if (remote_->ServerVersion() >= wire_version::kKeepTablesOpen) w.WriteBool(keepTablesOpen);
        },
        [&](TMessageReader& reply) {
            // The values must be read in the order the server wrote them: the handle, then the
            // read-only flag.
            handle = reply.ReadValue<uint32_t>();
            readOnly = reply.ReadBool();
        });
    const auto found = FindIn(databases_, [&](const TDataDirectory& database) {
        return CompareNameKeys(name, database.DatabaseName()) == 0;
    });
    if (found != databases_.end()) {
        (*found)->AddRef();
        return **found;
    }
    return AddDatabase(std::make_unique<TDataDirectory>(*this, name, TRemoteDatabase{handle, readOnly}),
                       keepTablesOpen);
}

void TDataSession::CloseDataDirectory(TDataDirectory* database) {
    // The pointer is only compared with the list's entries, never followed, so null or a database
    // no longer listed does nothing.
    const auto found = FindIn(databases_, [&](const TDataDirectory& item) { return &item == database; });
    if (found == databases_.end() || (*found)->UseCount() == 0) return;
    (*found)->Release();
    // Opened twice, a database survives the first close, going from 2 uses to 1, and is freed by
    // the second.
    if ((*found)->UseCount() > 0) return;
    // Out of the list before it goes, so nothing finds it half freed.
    std::unique_ptr<TDataDirectory> freed = std::move(*found);
    databases_.erase(found);
    if (freed->IsRemote() && remote_) {
        try {
            // The handle is read from the object taken off the list, which lives until this method
            // returns. A failed request is swallowed, so closing still frees the client's side
            // when the connection is gone.
            remote_->Exchange(REQUEST_CLOSEDATADIR,
                              [&](TMessageWriter& w) { w.WriteValue<uint32_t>(freed->RemoteHandle()); });
        } catch (const std::exception&) {
            // The server frees what its session held when the session ends.
        }
    }
}

void TDataSession::SendPasswordRequest(uint16_t code, const rtl::ShortString& password) {
    remote_->Exchange(code, [&](TMessageWriter& w) {
        // The request that removes all passwords carries no text; the other two carry the password
        // concerned.
        if (code != REQUEST_DELALLPASSWORDS) w.WriteText(password.view());
    });
}

void TDataSession::AddPassword(const rtl::ShortString& password) {
    if (Remote()) return SendPasswordRequest(REQUEST_ADDPASSWORD, password);
    if (password.empty() || HasPassword(password)) return;
    // A password removed earlier comes back as the same object, with the context that open tables
    // may still borrow, and needs no new digest or cipher setup. Only a text not seen before in
    // this session gets a new object.
    std::unique_ptr<TDataPassword> object = ExtractRemovedPassword(password);
    if (!object) {
        object = std::make_unique<TDataPassword>(*this);
        object->SetPassword(password);
    }
    activePasswords_.push_back(std::move(object));
}

void TDataSession::RemovePassword(const rtl::ShortString& password) {
    if (Remote()) return SendPasswordRequest(REQUEST_DELPASSWORD, password);
    const auto found =
        FindIn(activePasswords_, [&](const TDataPassword& item) { return item.MatchesText(password); });
    if (found == activePasswords_.end()) return;
    // Moved and not freed: a table opened with this password may still use its cipher context. The
    // removed object no longer opens further tables, since the Find methods search the active list
    // only.
    removedPasswords_.push_back(std::move(*found));
    activePasswords_.erase(found);
}

void TDataSession::RemoveAllPasswords() {
    if (Remote()) return SendPasswordRequest(REQUEST_DELALLPASSWORDS, {});
    // Each object moves to the removed list for the same reason as in RemovePassword; taking from
    // the back leaves them there in reverse order.
    while (!activePasswords_.empty()) {
        removedPasswords_.push_back(std::move(activePasswords_.back()));
        activePasswords_.pop_back();
    }
}

const TDataPassword* TDataSession::FindPassword(const rtl::ShortString& password) const {
    const auto found =
        FindIn(activePasswords_, [&](const TDataPassword& item) { return item.MatchesText(password); });
    return found == activePasswords_.end() ? nullptr : found->get();
}

const TDataPassword* TDataSession::FindPasswordByCheckValue(const TPasswordCheckValue& checkValue) const {
    // Tries each active password in the order added, decrypting the check value with its context
    // until one yields its own digest. Null means that no active password fits.
    const auto found = FindIn(activePasswords_,
                              [&](const TDataPassword& item) { return item.MatchesCheckValue(checkValue); });
    return found == activePasswords_.end() ? nullptr : found->get();
}

std::unique_ptr<TDataPassword> TDataSession::ExtractRemovedPassword(const rtl::ShortString& password) {
    const auto found =
        FindIn(removedPasswords_, [&](const TDataPassword& item) { return item.MatchesText(password); });
    // Null tells AddPassword to make a new object. Otherwise ownership passes to the caller and
    // the emptied entry is erased, so an object is never in both lists.
    if (found == removedPasswords_.end()) return nullptr;
    std::unique_ptr<TDataPassword> object = std::move(*found);
    removedPasswords_.erase(found);
    return object;
}

void TDataSession::DoGetDatabaseDirectory(const rtl::ShortString& name, rtl::ShortString& directory) const {
    // Without a callback, directory keeps the value the caller passed in; the same holds for
    // rights and abort in the methods below.
    if (databaseDirectoryCallback_) databaseDirectoryCallback_(name, directory);
}

void TDataSession::DoGetDatabaseRights(const rtl::ShortString& name, uint32_t& rights) const {
    if (databaseRightsCallback_) databaseRightsCallback_(name, rights);
}

void TDataSession::DoCheckDatabaseRight(const rtl::ShortString& directory, uint32_t right) const {
    if (checkRightCallback_) checkRightCallback_(directory, right);
}

void TDataSession::DoProcedureProgress(const rtl::ShortString& status, int16_t percent, bool& abort) const {
    if (procedureProgressCallback_) procedureProgressCallback_(status, percent, abort);
}

void TDataSession::SetInEngineEvent(bool value) {
    // A repeated true must stop here: it would otherwise overwrite the kept callback with one that
    // was set during the event.
    if (value == inEngineEvent_) return;
    inEngineEvent_ = value;
    if (value) {
        // A copy, so the current callback goes on working during the event; whatever replaces it
        // meanwhile is discarded when the event ends and the kept one returns.
        keptPasswordCallback_ = passwordCallback_;
    } else {
        passwordCallback_ = std::move(keptPasswordCallback_);
        keptPasswordCallback_ = {};
    }
}

bool TDataSession::IsServerSession() const {
    // While an event handler runs, the session of a server engine counts as an ordinary one.
    return engine_.IsServer && !inEngineEvent_;
}

void TDataSession::SetCallbackThread(void* thread) {
    (inEngineEvent_ ? keptPasswordCallback_ : passwordCallback_).SetData(thread);
    databaseDirectoryCallback_.SetData(thread);
    databaseRightsCallback_.SetData(thread);
    checkRightCallback_.SetData(thread);
    procedureProgressCallback_.SetData(thread);
    for (const std::unique_ptr<TDataDirectory>& database : databases_) database->SetCallbackThread(thread);
}

void TDataSession::ExecuteServerProcedure(const rtl::ShortString& procedureName,
                                          const TServerProcedureParams& input,
                                          TServerProcedureParams& output) {
    engine_.DoServerProcedure(*this, procedureName, input, output);
}

}  // namespace zeltra
