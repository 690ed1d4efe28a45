#pragma once
// The session component: the component face of one engine session. While
// active it owns its core session; it lists the database components that
// belong to it, opens and closes databases for datasets, and answers the
// core's table-password question.
//
// A remote session connects and logs in when it starts and logs out when it
// stops; while it runs, the core's remote questions and reports reach the
// component's events through adapters installed after the connect. A start
// that fails leaves the session stopped, without a core session.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/components/query_params.h"
#include "engine/storage/tables/data_session.h"
#include "platform/dataset/components/component.h"

namespace zeltra {

class TZELTRADatabase;

enum class TSessionType : uint8_t { stLocal, stRemote };

// The settings of a remote session that may change only while it is inactive.
// An empty EncryptionPassword is the engine's default password.
struct TSessionRemoteSettings {
    bool Encryption = false;
    std::string EncryptionPassword;
    std::string Host;
    std::string Address = "127.0.0.1";
    int32_t Port = 12005;
    std::string Service;
    std::string User;
    std::string Password;
};

// The dialogs through which the application may ask its user, installed at
// start-up; without one the question answers False.
using TSessionPasswordDialog = std::function<bool(class TZELTRASession& session)>;
using TRemoteLoginDialog = std::function<bool(std::string& userName, std::string& password)>;
void SetSessionPasswordDialog(TSessionPasswordDialog dialog);
void SetRemoteLoginDialog(TRemoteLoginDialog dialog);

class TZELTRASession : public dataset::TComponent {
public:
    using TNotifyEvent = std::function<void(TZELTRASession& sender)>;
    using TPasswordEvent = std::function<void(TZELTRASession& sender, bool& continueAsking)>;
    using TLoginEvent = std::function<void(TZELTRASession& sender, std::string& userName,
                                           std::string& password, bool& continueLogin)>;

    explicit TZELTRASession(dataset::TComponent* owner);
    ~TZELTRASession() override;

    // Null while inactive.
    TDataSession* CoreSession() const { return core_; }
    bool IsDefault() const { return isDefault_; }
    // Set by the engine component for the first session it lists.
    void MarkDefault() { isDefault_ = true; }

    // ---- State ---------------------------------------------------------------

    bool Active() const { return core_ != nullptr; }
    void SetActive(bool value);
    static std::string EngineVersion();
    void CheckActive() const;
    void CheckInactive() const;

    const std::string& SessionName() const { return sessionName_; }
    void SetSessionName(const std::string& value);
    bool AutoSessionName() const { return autoSessionName_; }
    void SetAutoSessionName(bool value);
    void SetName(const std::string& name) override;

    // ---- Settings --------------------------------------------------------------
    // "Live" ones reach an active core session at once.

    bool KeepConnections = true;
    bool ForceBufferFlush() const { return forceBufferFlush_; }
    void SetForceBufferFlush(bool value);
    bool StrictChangeDetection() const { return strictChangeDetection_; }
    void SetStrictChangeDetection(bool value);
    uint8_t LockRetryCount() const { return lockRetryCount_; }
    void SetLockRetryCount(uint8_t value);
    uint16_t LockWaitTime() const { return lockWaitTime_; }
    void SetLockWaitTime(uint16_t milliseconds);
    TLockProtocol LockProtocol() const { return lockProtocol_; }
    void SetLockProtocol(TLockProtocol value);
    uint16_t ProgressSteps() const { return progressSteps_; }
    // A value above 100 is ignored.
    void SetProgressSteps(uint16_t value);
    const std::string& PrivateDir() const { return privateDir_; }
    void SetPrivateDir(const std::string& value);

    TSessionType SessionType() const { return sessionType_; }
    void SetSessionType(TSessionType value);
    const TSessionRemoteSettings& RemoteSettings() const { return remote_; }
    void SetRemoteSettings(const TSessionRemoteSettings& value);
    uint8_t RemoteCompression() const { return remoteCompression_; }
    void SetRemoteCompression(uint8_t value);
    bool RemoteTrace() const { return remoteTrace_; }
    void SetRemoteTrace(bool value);
    uint16_t RemoteTimeout() const { return remoteTimeout_; }
    // Seconds; below 60 becomes 60.
    void SetRemoteTimeout(uint16_t seconds);
    bool RemotePing() const { return remotePing_; }
    void SetRemotePing(bool value);
    uint16_t RemotePingInterval() const { return remotePingInterval_; }
    // Seconds; below 30 becomes 30.
    void SetRemotePingInterval(uint16_t seconds);

    using TTimeoutEvent = std::function<void(TZELTRASession& sender, bool& stayConnected)>;
    using TSendReceiveProgressEvent =
        std::function<void(TZELTRASession& sender, int32_t numBytes, uint16_t percentDone)>;
    using TTraceEvent = std::function<void(TZELTRASession& sender, const TTraceRecord& traceRecord)>;
    using TReconnectEvent =
        std::function<void(TZELTRASession& sender, bool& continueReconnect, bool& stopAsking)>;
    using TProcedureProgressEvent = std::function<void(TZELTRASession& sender, const std::string& status,
                                                       uint16_t percentDone, bool& abort)>;

    TNotifyEvent OnStartup;
    TNotifyEvent OnShutdown;
    TPasswordEvent OnPassword;
    TLoginEvent OnRemoteLogin;
    // Of a remote session; asked on the thread that sends or receives.
    TTimeoutEvent OnRemoteTimeout;
    TSendReceiveProgressEvent OnRemoteSendProgress;
    TSendReceiveProgressEvent OnRemoteReceiveProgress;
    TTraceEvent OnRemoteTrace;
    TReconnectEvent OnRemoteReconnect;
    TProcedureProgressEvent OnRemoteProcedureProgress;

    // ---- Passwords -------------------------------------------------------------

    void AddPassword(const std::string& password);
    void RemovePassword(const std::string& password);
    void RemoveAllPasswords();
    // The core's table-password question: OnPassword, else False for a server
    // engine, else the application's dialog, else False.
    bool AskPassword();
    // The question of a remote login without user name or password:
    // OnRemoteLogin, else the application's dialog, else False.
    bool AskRemoteLogin(std::string& userName, std::string& password);

    // ---- Databases ---------------------------------------------------------------

    void AddDatabase(TZELTRADatabase* database);
    void RemoveDatabase(TZELTRADatabase* database);
    int32_t DatabaseCount() const { return static_cast<int32_t>(databases_.size()); }
    TZELTRADatabase* Databases(int32_t index) const { return databases_.at(static_cast<std::size_t>(index)); }
    // The first database of the list with that name, compared without regard to case.
    TZELTRADatabase* FindDatabase(std::string_view name) const;
    // For datasets: the database of that name, a temporary one when the
    // session has none, opened with one more user.
    TZELTRADatabase& OpenDatabase(const std::string& name);
    // One user less; the last one closes it (frees a temporary one) unless
    // it keeps its connection.
    void CloseDatabase(TZELTRADatabase* database);

    // For a component the engine's adapters make for a core session that
    // already exists: it takes the core session's settings, never frees it.
    void AttachCoreSession(TDataSession& session);
    // The parameters of a server procedure call the engine's adapter runs
    // on this session: the call's on entry, the results on leaving.
    TZELTRAParams& RemoteParams() { return remoteParams_; }

protected:
    void Loaded() override;

private:
    void StartSession();
    void StopSession();
    // The core's remote callbacks that lead to the events above, installed
    // once connected and cleared at the logout.
    void InstallRemoteAdapters();
    void ClearRemoteAdapters();
    void MakeAutoSessionName();
    void PropagateSessionName();
    // Stores a live setting and hands it to an active core session.
    template <typename T>
    void SetLive(T& stored, T value, void (TDataSession::*coreSetter)(T));

    TDataSession* core_ = nullptr;
    bool attached_ = false;
    TZELTRAParams remoteParams_{this};
    std::vector<TZELTRADatabase*> databases_;
    bool loadedActive_ = false;
    bool isDefault_ = false;
    bool autoSessionName_ = false;
    bool autoNaming_ = false;
    std::string sessionName_;
    int32_t autoSessionNumber_ = -1;
    std::string privateDir_;
    uint16_t progressSteps_ = 20;
    bool forceBufferFlush_ = false;
    bool strictChangeDetection_ = false;
    uint8_t lockRetryCount_ = 15;
    uint16_t lockWaitTime_ = 100;
    TLockProtocol lockProtocol_ = lpPessimistic;
    TSessionType sessionType_ = TSessionType::stLocal;
    TSessionRemoteSettings remote_;
    uint8_t remoteCompression_ = 0;
    bool remoteTrace_ = false;
    uint16_t remoteTimeout_ = 300;
    bool remotePing_ = false;
    uint16_t remotePingInterval_ = 60;
};

}  // namespace zeltra
