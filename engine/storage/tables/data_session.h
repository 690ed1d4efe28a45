#pragma once
// A session of the engine: one user's working context, with the settings that
// govern locking, flushing and progress, the open databases, the table
// passwords and the callbacks through which the engine asks the application.
// Sessions are created and freed by the engine core and used by one thread
// at a time.
//
// A remote session turns its database and password operations into
// requests to a database server; the server keeps the passwords and opens
// the databases by name.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/foundation/core/engine_session.h"
#include "engine/storage/tables/data_password.h"
#include "engine/storage/tables/session_callback.h"
#include "engine/wire/trace_record.h"
#include "engine/wire/wire_format.h"
#include "platform/rtl/short_string.h"

namespace zeltra {

class TDataEngine;
class TDataDirectory;
class TRemoteConnection;

enum TLockProtocol : uint8_t { lpPessimistic = 0, lpOptimistic = 1 };

// Answers whether to search again (the handler may have added passwords).
using TPasswordCallback = TSessionCallback<bool()>;
using TDatabaseDirectoryCallback =
    TSessionCallback<void(const rtl::ShortString& name, rtl::ShortString& directory)>;
using TDatabaseRightsCallback = TSessionCallback<void(const rtl::ShortString& name, uint32_t& rights)>;
using TCheckRightCallback = TSessionCallback<void(const rtl::ShortString& directory, uint32_t right)>;
using TProcedureProgressCallback =
    TSessionCallback<void(const rtl::ShortString& status, int16_t percent, bool& abort)>;
using TRemoteTraceEvent = std::function<void(const TTraceRecord&)>;
// continueAsking false gives up; stopAsking makes every later question give up at once.
using TRemoteReconnectEvent = std::function<void(bool& continueAsking, bool& stopAsking)>;
// Bytes moved so far and the percent done of one request or reply.
using TRemoteProgressEvent = std::function<void(int64_t bytes, int32_t percent)>;
// A reply did not come in time: stayConnected true waits again, false ends the connection.
using TRemoteTimeoutEvent = std::function<void(bool& stayConnected)>;

class TDataSession : public IEngineSession {
public:
    explicit TDataSession(TDataEngine& engine);
    TDataSession(const TDataSession&) = delete;
    TDataSession& operator=(const TDataSession&) = delete;
    ~TDataSession() override;

    TDataEngine& Engine() const { return engine_; }

    // ---- Settings ------------------------------------------------------------

    // The setters of these six send the session's parameters again while a
    // remote session is logged in, so the server works with the same ones.
    uint16_t ProgressSteps() const { return progressSteps_; }
    void SetProgressSteps(uint16_t value) { SetParam(progressSteps_, value); }
    // 100 div ProgressSteps, 100 for none: progress is reported whenever the
    // percent done has grown by at least this much.
    uint16_t GetProgressPercentStep() const;
    bool ForceBufferFlush() const { return forceBufferFlush_; }
    void SetForceBufferFlush(bool value) { SetParam(forceBufferFlush_, value); }
    bool StrictChangeDetection() const { return strictChangeDetection_; }
    void SetStrictChangeDetection(bool value) { SetParam(strictChangeDetection_, value); }
    // Record, table and semaphore locks: tries after the first, and the wait before each.
    uint8_t LockRetryCount() const { return lockRetryCount_; }
    void SetLockRetryCount(uint8_t value) { SetParam(lockRetryCount_, value); }
    uint16_t LockWaitTime() const { return lockWaitTime_; }
    void SetLockWaitTime(uint16_t milliseconds) { SetParam(lockWaitTime_, milliseconds); }
    TLockProtocol LockProtocol() const { return lockProtocol_; }
    void SetLockProtocol(TLockProtocol value) { SetParam(lockProtocol_, value); }
    // The auto-increment value the session's last insert gave, for the identity query.
    int32_t LastIdentityValue = 0;

    // The private directory as set, the current directory when set empty;
    // trimmed, with a trailing delimiter. While none is set it is this
    // user's own folder within the temporary path (os::OwnTempFolder), made
    // when missing; that folder, set or not (a server gives its sessions
    // its own), raises naming it when it cannot be made or is not a folder
    // of this user's alone, since other users of the machine share the
    // temporary path itself.
    rtl::ShortString GetPrivateDirectory() const;
    // Empty gives the current directory.
    void SetPrivateDirectory(const rtl::ShortString& directory);

    // ---- Remote settings -----------------------------------------------------
    // Read when the session turns remote; the connection then lives until it
    // turns local again.

    bool Remote() const { return remote_ != nullptr; }
    // True connects to the server (11280 when it cannot be reached, the
    // server's code when it refuses); false drops the connection.
    void SetRemote(bool value);
    // Null while local.
    TRemoteConnection* RemoteConnection() const { return remote_.get(); }
    // The connection a remote request goes through; 11276 while there is none.
    TRemoteConnection& ConnectionOrRaise() const;
    // Logs in (asking handler when the user and password set do not do) and
    // sends the session's settings. The handler is asked during the login only.
    void RemoteLogin(const std::function<bool(std::string& user, std::string& password)>& askLogin);
    rtl::ShortString RemoteHost;
    rtl::ShortString RemoteAddress = "127.0.0.1";
    int32_t RemotePort = 12005;
    rtl::ShortString RemoteService;
    rtl::ShortString RemoteUser;
    rtl::ShortString RemotePassword;
    bool RemoteEncryption = false;
    // Starts as the engine's DefaultPassword.
    rtl::ShortString RemoteEncryptionPassword;
    // The largest message taken or sent, before and after inflating.
    uint32_t MaxMessageSize = kDefaultMaxMessageSize;
    // These are handed to the connection when the session turns remote;
    // while it is remote a change reaches the connection at once.
    uint16_t RemoteTimeout() const { return remoteTimeout_; }
    // Seconds a reply is waited for before the time-out event is asked.
    void SetRemoteTimeout(uint16_t seconds);
    // The zlib level of request payloads, 0 for none.
    uint8_t RemoteCompression() const { return remoteCompression_; }
    void SetRemoteCompression(uint8_t level);
    bool RemoteTrace() const { return remoteTrace_; }
    void SetRemoteTrace(bool value);
    // The keep-alive runs while logged in with RemotePing on.
    bool RemotePing() const { return remotePing_; }
    void SetRemotePing(bool value);
    uint16_t RemotePingInterval() const { return remotePingInterval_; }
    void SetRemotePingInterval(uint16_t seconds);
    void SetRemoteTraceEvent(TRemoteTraceEvent event);
    void SetRemoteReconnectEvent(TRemoteReconnectEvent event);
    // Without one, a reply that does not come in time ends the connection.
    void SetRemoteTimeoutEvent(TRemoteTimeoutEvent event);
    // Silent while a keep-alive ping is pending.
    void SetRemoteSendProgressEvent(TRemoteProgressEvent event);
    void SetRemoteReceiveProgressEvent(TRemoteProgressEvent event);
    // For error texts: the host when set, else the address; empty for a local session.
    rtl::ShortString GetRemoteName() const;

    // ---- Databases -----------------------------------------------------------

    // The open database of this directory (and, with matchName, this name),
    // with one more use; a new one when there is none. "Memory" in any case
    // names the in-memory database, whose directory may be empty. A name
    // with a path separator, "..", a control character or more than 60
    // characters raises 11293 and opens nothing. A remote session asks the
    // server to open the database of that name (request 60) and keys it by
    // name; the server's refusal raises and opens nothing.
    TDataDirectory& OpenDataDirectory(const rtl::ShortString& name, const rtl::ShortString& directory,
                                      bool keepTablesOpen, bool matchName);
    // One use less; the database is freed with its last use (a remote one
    // tells the server, request 70, whose failure is ignored). A database not
    // of this session, or without uses, is left alone.
    void CloseDataDirectory(TDataDirectory* database);
    const std::vector<std::unique_ptr<TDataDirectory>>& Databases() const { return databases_; }

    // ---- Passwords -----------------------------------------------------------
    // Objects are never freed while the session lives, since open tables borrow
    // their cipher contexts: a removed password waits in RemovedPasswords and
    // comes back when its text is added again.

    // Nothing for an empty text or one already active. A remote session
    // sends the three changes to the server (requests 80, 90, 100), which
    // keeps the passwords; its own lists stay untouched.
    void AddPassword(const rtl::ShortString& password);
    void RemovePassword(const rtl::ShortString& password);
    void RemoveAllPasswords();
    bool HasPassword(const rtl::ShortString& password) const { return FindPassword(password) != nullptr; }
    const TDataPassword* FindPassword(const rtl::ShortString& password) const;
    // The first active password, in the order added, that fits the check value.
    const TDataPassword* FindPasswordByCheckValue(const TPasswordCheckValue& checkValue) const;
    // Takes the first removed object of this text out of RemovedPasswords; null when none.
    std::unique_ptr<TDataPassword> ExtractRemovedPassword(const rtl::ShortString& password);
    // Only for a session that no table uses any more.
    void FreeRemovedPasswords() { removedPasswords_.clear(); }
    const std::vector<std::unique_ptr<TDataPassword>>& ActivePasswords() const { return activePasswords_; }
    const std::vector<std::unique_ptr<TDataPassword>>& RemovedPasswords() const { return removedPasswords_; }

    // ---- Callbacks -----------------------------------------------------------

    void SetPasswordCallback(TPasswordCallback callback) { passwordCallback_ = std::move(callback); }
    // Whether the caller should search the passwords again; false without a callback.
    bool DoPassword() const { return passwordCallback_ ? passwordCallback_() : false; }
    void SetDatabaseDirectoryCallback(TDatabaseDirectoryCallback callback) {
        databaseDirectoryCallback_ = std::move(callback);
    }
    void DoGetDatabaseDirectory(const rtl::ShortString& name, rtl::ShortString& directory) const;
    void SetDatabaseRightsCallback(TDatabaseRightsCallback callback) {
        databaseRightsCallback_ = std::move(callback);
    }
    void DoGetDatabaseRights(const rtl::ShortString& name, uint32_t& rights) const;
    void SetCheckRightCallback(TCheckRightCallback callback) { checkRightCallback_ = std::move(callback); }
    void DoCheckDatabaseRight(const rtl::ShortString& directory, uint32_t right) const;
    void SetProcedureProgressCallback(TProcedureProgressCallback callback) {
        procedureProgressCallback_ = std::move(callback);
    }
    void DoProcedureProgress(const rtl::ShortString& status, int16_t percent, bool& abort) const;

    // ---- Server side ---------------------------------------------------------

    // Set while the session runs the application's own code: the session
    // component's work and the engine's trigger, record-error and procedure
    // events. The password callback in force on entering comes back on leaving.
    bool InEngineEvent() const override { return inEngineEvent_; }
    void SetInEngineEvent(bool value) override;
    // The session serves a client of this database server.
    bool IsServerSession() const;
    // Of a server session: its client's user, and the user with the session's ID.
    rtl::ShortString SessionName;
    rtl::ShortString UserName;
    // Points every assigned callback at the thread now serving the session.
    void SetCallbackThread(void* thread);
    // Runs the engine's server-procedure event on this session; the outputs start empty.
    void ExecuteServerProcedure(const rtl::ShortString& procedureName, const TServerProcedureParams& input,
                                TServerProcedureParams& output);

private:
    rtl::ShortString ServerName() const;
    template <typename T>
    void SetParam(T& stored, T value) {
        if (stored == value) return;
        stored = value;
        SendSessionParams();
    }
    // Request 40 of a logged-in remote session; nothing otherwise.
    void SendSessionParams();
    void SendPasswordRequest(uint16_t code, const rtl::ShortString& password);
    TDataDirectory& OpenRemoteDataDirectory(const rtl::ShortString& name, bool keepTablesOpen);
    TDataDirectory& AddDatabase(std::unique_ptr<TDataDirectory> database, bool keepTablesOpen);

    TDataEngine& engine_;
    std::unique_ptr<TRemoteConnection> remote_;
    std::optional<rtl::ShortString> privateDir_;  // none while none is set
    uint16_t progressSteps_ = 20;
    bool forceBufferFlush_ = false;
    bool strictChangeDetection_ = false;
    uint8_t lockRetryCount_ = 15;
    uint16_t lockWaitTime_ = 100;
    TLockProtocol lockProtocol_ = lpPessimistic;
    bool inEngineEvent_ = false;

    TPasswordCallback passwordCallback_;
    TPasswordCallback keptPasswordCallback_;
    TDatabaseDirectoryCallback databaseDirectoryCallback_;
    TDatabaseRightsCallback databaseRightsCallback_;
    TCheckRightCallback checkRightCallback_;
    TProcedureProgressCallback procedureProgressCallback_;
    TRemoteTraceEvent remoteTraceEvent_;
    TRemoteReconnectEvent remoteReconnectEvent_;
    TRemoteTimeoutEvent remoteTimeoutEvent_;
    uint16_t remoteTimeout_ = 300;
    uint8_t remoteCompression_ = 0;
    bool remoteTrace_ = false;
    bool remotePing_ = false;
    uint16_t remotePingInterval_ = 60;
    void PassProgressEvents();
    TRemoteProgressEvent remoteSendProgressEvent_;
    TRemoteProgressEvent remoteReceiveProgressEvent_;

    // Declared before the databases, so they outlive the tables that borrow them.
    std::vector<std::unique_ptr<TDataPassword>> activePasswords_;
    std::vector<std::unique_ptr<TDataPassword>> removedPasswords_;
    std::vector<std::unique_ptr<TDataDirectory>> databases_;
};

}  // namespace zeltra
