#pragma once
// The engine component: the one component face of the process's engine core.
// It keeps the engine's settings and hands them to the core, starts and stops
// the core, lists the session components, owns the custom function
// declarations and turns the core's hooks into events.
//
// Invariants:
// - there is one instance per process (GlobalEngine); a second creation
//   hands back the same object, a third is refused;
// - settings marked "while inactive" never change while the core runs,
//   except while the component is being loaded;
// - a setting the core reads at once lives in the core only, so the two can
//   never disagree; the ones read at start live here until the core starts.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/components/custom_functions.h"
#include "engine/components/record_dataset.h"
#include "engine/foundation/core/data_engine.h"
#include "platform/dataset/components/component.h"
#include "platform/dataset/values/variant.h"

namespace zeltra {

class TZELTRASession;
class TZELTRADatabase;
class TZELTRAParams;

enum class TEngineType : uint8_t { etClient, etServer };

class TZELTRAEngine : public dataset::TComponent {
public:
    using TNotifyEvent = std::function<void(TZELTRAEngine& sender)>;
    using TCryptoInitEvent =
        std::function<void(TZELTRAEngine& sender, std::span<const uint8_t> key,
                           std::unique_ptr<TCryptoContext>& outData, int32_t& outDataBytes)>;
    using TCryptoBlockEvent =
        std::function<void(TZELTRAEngine& sender, TCryptoContext& data, std::span<uint8_t, 8> blockBuffer)>;
    using TCryptoResetEvent = std::function<void(TZELTRAEngine& sender, TCryptoContext& data)>;
    using TCompressEvent = std::function<void(TZELTRAEngine& sender, std::span<const uint8_t> inBuffer,
                                              uint8_t level, std::vector<uint8_t>& outBuffer)>;
    using TDecompressEvent = std::function<void(TZELTRAEngine& sender, std::span<const uint8_t> inBuffer,
                                                std::vector<uint8_t>& outBuffer)>;
    using TTextIndexFilterEvent = std::function<void(TZELTRAEngine& sender, const std::string& tableName,
                                                     const std::string& fieldName, std::string& textToIndex)>;
    using TTextIndexTokenFilterEvent =
        std::function<void(TZELTRAEngine& sender, const std::string& tableName, const std::string& fieldName,
                           const std::string& textIndexToken, bool& include)>;
    using TTriggerEvent = std::function<void(TZELTRAEngine& sender, TZELTRASession* triggerSession,
                                             TZELTRADatabase* triggerDatabase, const std::string& tableName,
                                             TZELTRARecord& currentRecord)>;
    enum class TDataAction : uint8_t {
        daFail = RECORDACTION_FAIL,
        daAbort = RECORDACTION_ABORT,
        daRetry = RECORDACTION_RETRY
    };
    // A call of a declared function: its arguments by name and type, Result
    // starting as Null.
    using TCustomFunctionEvent = std::function<void(TZELTRAEngine& sender, const std::string& functionName,
                                                    TZELTRAParams& functionParams, dataset::Variant& result)>;
    using TErrorEvent =
        std::function<void(TZELTRAEngine& sender, TZELTRASession* errorSession,
                           TZELTRADatabase* errorDatabase, const std::string& tableName,
                           TZELTRARecord& currentRecord, const std::exception& e, TDataAction& action)>;

    // The class-level creation: the instance, made on first use; "An engine
    // component already exists" once two creations are alive.
    static TZELTRAEngine* Create();
    // One creation less; the last one stops the core, frees every session
    // component and the instance.
    static void Release(TZELTRAEngine* engine);

    TDataEngine& Core() const { return core_; }

    // ---- State ---------------------------------------------------------------

    bool Active() const { return core_.Started(); }
    void SetActive(bool value);
    static std::string EngineVersion() { return kEngineVersionText; }
    void CheckInactive() const;
    void ResetDefaults();

    // ---- Settings the core reads at once ---------------------------------------

    TEngineType EngineType() const { return core_.IsServer ? TEngineType::etServer : TEngineType::etClient; }
    void SetEngineType(TEngineType value);
    std::string EngineSignature() const { return core_.EngineSignature().str(); }
    void SetEngineSignature(const std::string& value);
    bool LargeFileSupport() const { return core_.LargeFileSupport; }
    void SetLargeFileSupport(bool value);
    bool CreateTempTablesInDatabase() const { return core_.CreateTempTablesInDatabase; }
    void SetCreateTempTablesInDatabase(bool value);

    int32_t MaxTableDataBufferSize() const { return core_.MaxTableDataBufferSize; }
    void SetMaxTableDataBufferSize(int32_t value);
    int32_t MaxTableDataBufferCount() const { return core_.MaxTableDataBufferCount; }
    void SetMaxTableDataBufferCount(int32_t value);
    int32_t MaxTableIndexBufferSize() const { return core_.MaxTableIndexBufferSize; }
    void SetMaxTableIndexBufferSize(int32_t value);
    int32_t MaxTableIndexBufferCount() const { return core_.MaxTableIndexBufferCount; }
    void SetMaxTableIndexBufferCount(int32_t value);
    int32_t MaxTableBlobBufferSize() const { return core_.MaxTableBlobBufferSize; }
    void SetMaxTableBlobBufferSize(int32_t value);
    int32_t MaxTableBlobBufferCount() const { return core_.MaxTableBlobBufferCount; }
    void SetMaxTableBlobBufferCount(int32_t value);

    // The table file extensions, each with its leading ".".
    enum class TExtension {
        Data,
        Index,
        Blob,
        DataBackup,
        IndexBackup,
        BlobBackup,
        DataUpgrade,
        IndexUpgrade,
        BlobUpgrade,
        DataTemp,
        IndexTemp,
        BlobTemp,
    };
    std::string Extension(TExtension which) const;
    // A text without its leading "." gets one.
    void SetExtension(TExtension which, const std::string& value);

    uint8_t TableFilterIndexThreshhold() const { return core_.TableFilterIndexThreshhold; }
    // A value above 100 is ignored.
    void SetTableFilterIndexThreshhold(uint8_t value);
    // The table lock waits (milliseconds between tries) and retry counts.
    uint16_t TableReadLockWaitTime() const { return core_.TableReadLockWaitTime; }
    void SetTableReadLockWaitTime(uint16_t value);
    uint16_t TableReadLockRetryCount() const { return core_.TableReadLockRetryCount; }
    void SetTableReadLockRetryCount(uint16_t value);
    uint16_t TableWriteLockWaitTime() const { return core_.TableWriteLockWaitTime; }
    void SetTableWriteLockWaitTime(uint16_t value);
    uint16_t TableWriteLockRetryCount() const { return core_.TableWriteLockRetryCount; }
    void SetTableWriteLockRetryCount(uint16_t value);
    uint16_t TableTransLockWaitTime() const { return core_.TableTransLockWaitTime; }
    void SetTableTransLockWaitTime(uint16_t value);
    uint16_t TableTransLockRetryCount() const { return core_.TableTransLockRetryCount; }
    void SetTableTransLockRetryCount(uint16_t value);
    uint16_t TableMaxReadLockCount() const { return core_.TableMaxReadLockCount; }
    // 0 is ignored.
    void SetTableMaxReadLockCount(uint16_t value);
    // The password wherever wire encryption or the server's configuration
    // file is given none (TDataEngine::DefaultPassword). Write-only: a secret
    // is never read back for display.
    void SetDefaultPassword(const std::string& value);

    // ---- Settings read when the core starts --------------------------------------

    const std::string& LockFileName() const { return lockFileName_; }
    void SetLockFileName(const std::string& value);
    // The server's settings. A password left empty is the engine's default
    // password when the core starts. Changed only while inactive.
    const TServerSettings& ServerSettings() const { return serverSettings_; }
    void SetServerSettings(const TServerSettings& value);

    // ---- Read by the components --------------------------------------------------

    bool FilterRecordCounts = true;

    TZELTRAFunctions& Functions() { return functions_; }
    void SetFunctions(const TZELTRAFunctions& value) { functions_.Assign(value); }

    // ---- Sessions ------------------------------------------------------------------

    // FindSession, else "Session name '%s' is not valid".
    TZELTRASession& GetSession(std::string_view name);
    // An empty name gives DefaultSession; else the first session listed of
    // that name, compared without regard to case.
    TZELTRASession* FindSession(std::string_view name);
    void AddSession(TZELTRASession* session);
    void RemoveSession(TZELTRASession* session);
    int32_t AllocAutoSessionNumber();
    void ReleaseAutoSessionNumber(int32_t number);
    // Last to first.
    void DeactivateSessions();
    void FreeSessions();

    // ---- Events --------------------------------------------------------------------
    // Setting one installs the core's hook, clearing it gives the core back
    // its own way (Blowfish, zlib, no filtering).

    void SetOnCryptoInit(TCryptoInitEvent event);
    void SetOnEncryptBlock(TCryptoBlockEvent event);
    void SetOnDecryptBlock(TCryptoBlockEvent event);
    void SetOnCryptoReset(TCryptoResetEvent event);
    void SetOnCompress(TCompressEvent event);
    void SetOnDecompress(TDecompressEvent event);
    void SetOnTextIndexFilter(TTextIndexFilterEvent event);
    void SetOnTextIndexTokenFilter(TTextIndexTokenFilterEvent event);
    // Without a handler every custom function is NULL.
    void SetOnCustomFunction(TCustomFunctionEvent event);
    TNotifyEvent OnStartup;
    TNotifyEvent OnShutdown;
    // A scheduled event of the server is due; runs on the event's own thread.
    // Completed starts False; an event left not completed is due again.
    using TServerScheduledEvent =
        std::function<void(TZELTRAEngine& sender, const std::string& eventName, bool& completed)>;
    TServerScheduledEvent OnServerScheduledEvent;

    // What a server engine tells of itself, each on the thread of the server
    // call that fires it (a client's connection thread for the connection
    // events). UserData is the host's own: the connect handler hands it out
    // and the later events of that session receive it.
    TNotifyEvent OnServerStart;
    TNotifyEvent OnServerStop;
    // Every entry the server writes, as its 416-byte record (a copy of its own).
    using TServerLogEvent = std::function<void(TZELTRAEngine& sender, const TServerLogRecord& logRecord)>;
    TServerLogEvent OnServerLogEvent;
    // The entries the host keeps, for an administrator to read: their
    // number (starting at 0), and entry Number (zero bytes unless filled).
    using TServerLogCountEvent = std::function<void(TZELTRAEngine& sender, int32_t& logCount)>;
    TServerLogCountEvent OnServerLogCount;
    using TServerLogRecordEvent =
        std::function<void(TZELTRAEngine& sender, int32_t number, TServerLogRecord& logRecord)>;
    TServerLogRecordEvent OnServerLogRecord;
    using TServerConnectEvent =
        std::function<void(TZELTRAEngine& sender, bool isEncrypted, const std::string& connectAddress,
                           TServerUserData& userData)>;
    TServerConnectEvent OnServerConnect;
    using TServerReconnectEvent =
        std::function<void(TZELTRAEngine& sender, bool isEncrypted, const std::string& connectAddress,
                           TServerUserData userData)>;
    TServerReconnectEvent OnServerReconnect;
    using TServerLoginEvent =
        std::function<void(TZELTRAEngine& sender, const std::string& userName, TServerUserData userData)>;
    TServerLoginEvent OnServerLogin;
    using TServerLogoutEvent = std::function<void(TZELTRAEngine& sender, TServerUserData& userData)>;
    TServerLogoutEvent OnServerLogout;
    using TServerDisconnectEvent = std::function<void(TZELTRAEngine& sender, TServerUserData userData,
                                                      const std::string& lastConnectAddress)>;
    TServerDisconnectEvent OnServerDisconnect;
    // A client of the server called a server procedure; runs on the
    // client's connection thread. The session's RemoteParams hold the call's
    // parameters, and what the handler leaves there goes back to the client.
    using TServerProcedureEvent = std::function<void(TZELTRAEngine& sender, TZELTRASession& serverSession,
                                                     const std::string& procedureName)>;
    TServerProcedureEvent OnServerProcedure;

    // Around each insert, update and delete of a record. A before-handler's
    // field changes go into the record written; an exception that is no
    // engine error reaches the writer as engine error 11314.
    TTriggerEvent BeforeInsertTrigger;
    TTriggerEvent AfterInsertTrigger;
    TTriggerEvent BeforeUpdateTrigger;
    TTriggerEvent AfterUpdateTrigger;
    TTriggerEvent BeforeDeleteTrigger;
    TTriggerEvent AfterDeleteTrigger;
    // When an insert, update or delete failed; Action starts as daFail.
    TErrorEvent OnInsertError;
    TErrorEvent OnUpdateError;
    TErrorEvent OnDeleteError;

protected:
    void Loaded() override;

private:
    TZELTRAEngine();
    ~TZELTRAEngine() override;

    template <typename T>
    void ChangeCoreSetting(T& coreSetting, T value);
    // The core's hook for a component event: an adapter while the event is set.
    template <typename Event, typename Hook, typename Adapter>
    void InstallEvent(Event& stored, Event event, void (TDataEngine::*install)(Hook), Adapter adapter);
    // Gives the core back its own ways.
    void ClearEvents();
    // The core's hook for an event whose adapter stays installed: it calls
    // the event's handler, while there is one, with the core's arguments.
    template <typename Hook, typename Event>
    void ForwardHook(void (TDataEngine::*install)(Hook), const Event& event, bool installed);
    // The adapters of the server's events, installed or cleared together.
    void SetServerHooks(bool installed);
    void LoadFunctionList(TCustomFunctionList& list, std::size_t maxCount) const;
    // The handler's result converted into the declared result type; NULL
    // when it has none or cannot be converted.
    TCustomFunctionResult DoCustomFunction(const TCustomFunctionCall& call);
    void DoTrigger(uint8_t kind, const TRecordEvent& event);
    uint8_t DoRecordError(uint8_t kind, const TRecordEvent& event, const std::exception& error);
    TZELTRASession* SessionOf(const TRecordEvent& event);
    TZELTRASession* SessionOf(const IEngineSession& core);
    void DoServerProcedure(IEngineSession& core, const rtl::ShortString& procedureName,
                           const TServerProcedureParams& input, TServerProcedureParams& output);
    // The cursor's record object, made when first needed.
    TZELTRARecord& RecordOf(const TDataCursor* cursor);
    rtl::ShortString& CoreExtension(TExtension which) const;

    TDataEngine& core_;
    bool loadedActive_ = false;
    std::string lockFileName_;
    TServerSettings serverSettings_;
    TZELTRAFunctions functions_{*this};
    std::recursive_mutex sessionsSection_;
    std::vector<TZELTRASession*> sessions_;
    std::vector<bool> autoSessionNumbers_;
    std::map<const TDataCursor*, std::unique_ptr<TZELTRARecord>> records_;

    TCryptoInitEvent onCryptoInit_;
    TCryptoBlockEvent onEncryptBlock_;
    TCryptoBlockEvent onDecryptBlock_;
    TCryptoResetEvent onCryptoReset_;
    TCompressEvent onCompress_;
    TDecompressEvent onDecompress_;
    TTextIndexFilterEvent onTextIndexFilter_;
    TTextIndexTokenFilterEvent onTextIndexTokenFilter_;
    TCustomFunctionEvent onCustomFunction_;
};

// The engine component and the session "Default" of the process, made by
// StartComponents; null before.
extern TZELTRAEngine* GlobalEngine;
extern TZELTRASession* DefaultSession;

// The components' start, once per process, before any other component is
// made: GlobalEngine and DefaultSession. Both are freed when the process
// ends, after every session component they list is stopped.
void StartComponents();

}  // namespace zeltra
