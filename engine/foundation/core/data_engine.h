#pragma once
// The engine core object: one per process, reached through GetDataEngine.
// It holds the settings, the limits fixed at start-up, the hooks, the
// custom-function list and the sessions. Every failure of the engine leaves
// through RaiseError.
#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/foundation/core/engine_error.h"
#include "engine/foundation/core/engine_hooks.h"
#include "engine/foundation/core/engine_limits.h"
#include "engine/foundation/core/engine_server.h"
#include "engine/foundation/core/engine_session.h"
#include "engine/foundation/core/error_codes.h"
#include "engine/foundation/core/request_codes.h"
#include "engine/foundation/crypto/md5.h"
#include "engine/foundation/files/file_copy.h"
#include "engine/foundation/files/file_registry.h"
#include "engine/foundation/text/data_locale.h"
#include "engine/foundation/text/text_index_words.h"

namespace zeltra {

// Versions are fixed point with four decimals: 4.30 is 43000.
inline constexpr int64_t kEngineVersion = 43000;
inline constexpr const char* kEngineVersionText = "4.30 Build 2";
inline constexpr uint8_t kCurrentTableVersion = 6;

// Files and peers made with this signature stay readable whatever signature
// an engine is later given.
inline constexpr const char* kDefaultEngineSignature = "'ZELTRA Engine Signature'";
inline constexpr std::size_t kMaxCustomFunctions = 1023;
// Only DefaultPassword's initial value: no other code may name it.
inline constexpr const char* kDefaultEnginePassword = "quintorbale";

class TDataEngine {
public:
    TDataEngine();
    TDataEngine(const TDataEngine&) = delete;
    TDataEngine& operator=(const TDataEngine&) = delete;
    ~TDataEngine();

    // ---- Errors --------------------------------------------------------------

    // Fills the last-error record and raises EZELTRAEngineError. The pending
    // socket error of the calling thread goes into the record and is reset.
    [[noreturn]] void RaiseError(uint16_t errorCode, const TErrorContext& context = {});

    // The message of a code filled from the last-error record (at most 254 characters).
    std::string GetErrorMessage(uint16_t errorCode);
    ShortString GetErrorName(uint16_t errorCode) const { return ErrorName(errorCode); }
    ShortString GetRequestName(uint16_t requestCode) const { return RequestName(requestCode); }
    // The code of a caught exception; any exception that is not the engine's counts as 11047.
    static uint16_t GetErrorCode(const std::exception& e);

    // A pending socket failure is per thread, so one thread's failure never
    // lands in the exception another thread raises. File failures come with
    // their results instead (TErrorContext::OSErrorCode).
    static void SetPendingSocketError(int32_t socketError) { pendingSocketError_ = socketError; }
    static int32_t PendingSocketError() { return pendingSocketError_; }

    void EnterErrorSection() { errorSection_.lock(); }
    void LeaveErrorSection() { errorSection_.unlock(); }

    // ---- Settings ------------------------------------------------------------
    // Written by the engine component only while the engine is stopped; read
    // without locking while it runs.

    bool IsServer = false;
    bool LargeFileSupport = false;
    ShortString LockFileName = "zeltra.lck";

    ShortString TableDataExtension = ".dat";
    ShortString TableIndexExtension = ".idx";
    ShortString TableBlobExtension = ".blb";
    ShortString TableDataBackupExtension = ".dbk";
    ShortString TableIndexBackupExtension = ".ibk";
    ShortString TableBlobBackupExtension = ".bbk";
    ShortString TableDataUpgradeExtension = ".dup";
    ShortString TableIndexUpgradeExtension = ".iup";
    ShortString TableBlobUpgradeExtension = ".bup";
    ShortString TableDataTempExtension = ".dat";
    ShortString TableIndexTempExtension = ".idx";
    ShortString TableBlobTempExtension = ".blb";

    bool CreateTempTablesInDatabase = false;

    // The password of wire encryption and of the server's configuration file
    // wherever no other is given. Every client and server of one network must
    // agree on it, so it is one setting, with the engine's historic value as
    // its default, that a program may change before its first session starts.
    // A secret: never logged, never shown.
    ShortString DefaultPassword = kDefaultEnginePassword;

    int32_t MaxTableDataBufferSize = 32768;
    int32_t MaxTableDataBufferCount = 8192;
    int32_t MaxTableIndexBufferSize = 65536;
    int32_t MaxTableIndexBufferCount = 8192;
    int32_t MaxTableBlobBufferSize = 32768;
    int32_t MaxTableBlobBufferCount = 8192;

    uint8_t TableFilterIndexThreshhold = 1;

    uint16_t TableReadLockWaitTime = 3;
    uint16_t TableReadLockRetryCount = 32768;
    uint16_t TableWriteLockWaitTime = 3;
    uint16_t TableWriteLockRetryCount = 32768;
    uint16_t TableTransLockWaitTime = 3;
    uint16_t TableTransLockRetryCount = 32768;
    uint16_t TableMaxReadLockCount = 100;

    // Only the digest is stored in files and messages.
    const ShortString& EngineSignature() const { return engineSignature_; }
    const TMD5Digest& SignatureDigest() const { return signatureDigest_; }
    void SetEngineSignature(const ShortString& signature);
    // Readers accept this engine's digest and that of the default signature.
    bool AcceptsSignatureDigest(const TMD5Digest& digest) const;

    // ---- Start and stop ------------------------------------------------------

    bool Started() const { return started_; }
    // Fixes the limits, loads the custom functions and, in server mode,
    // creates the server with the factory the server installed.
    void Startup(const ShortString& lockFileName, const TServerSettings& serverSettings = {});
    void StartAdminServer();
    void StartMainServer();
    // Refused (EDatabaseError, nothing changed) while any file is open: the
    // shared file objects go with the stop, and an open file still uses its own.
    void Shutdown();
    void SetServerFactory(TServerFactory factory) { serverFactory_ = std::move(factory); }
    bool HasServer() const { return server_ != nullptr; }

    // Valid only while started.
    const TEngineLimits& Limits() const { return limits_; }

    static bool IsKnownTableVersion(uint8_t version) { return version <= kCurrentTableVersion; }
    // "1.00" .. "4.00"; empty for an unknown version.
    static ShortString GetTableVersionText(uint8_t version);

    // ---- Custom functions ----------------------------------------------------

    // Names compare without regard to case. Null when none is declared.
    const TCustomFunctionDeclaration* FindCustomFunction(std::string_view name) const;
    void LoadCustomFunctions();
    void FreeCustomFunctions();
    // Changes whenever the list is loaded or freed, so that a declaration
    // found earlier is known to be gone and is looked up again. Never 0.
    uint64_t CustomFunctionGeneration() const { return customFunctionGeneration_.load(); }

    // ---- Sessions ------------------------------------------------------------

    // A new session of the kind the caller names (the storage layer's
    // TDataSession), owned by the engine.
    template <typename TSession = TDataSession>
    TSession* CreateSession() {
        auto session = std::make_unique<TSession>(*this);
        TSession* created = session.get();
        AddSession(std::move(session));
        return created;
    }
    // A session not in the list is left alone.
    void FreeSession(IEngineSession* session);
    void FreeSessions();
    std::size_t SessionCount();
    void EnterSessionsSection() { sessionsSection_.lock(); }
    void LeaveSessionsSection() { sessionsSection_.unlock(); }

    // ---- Hooks ---------------------------------------------------------------
    // Installed while the engine is idle; an empty hook restores the default.

    void SetCryptoInitHook(TCryptoInitHook hook) { hooks_.CryptoInit = std::move(hook); }
    void SetEncryptBlockHook(TCryptoBlockHook hook) { hooks_.EncryptBlock = std::move(hook); }
    void SetDecryptBlockHook(TCryptoBlockHook hook) { hooks_.DecryptBlock = std::move(hook); }
    void SetCryptoResetHook(TCryptoResetHook hook) { hooks_.CryptoReset = std::move(hook); }
    void SetCompressHook(TCompressHook hook) { hooks_.Compress = std::move(hook); }
    void SetDecompressHook(TDecompressHook hook) { hooks_.Decompress = std::move(hook); }
    void SetTextIndexFilterHook(TTextIndexFilterHook hook) { hooks_.TextIndexFilter = std::move(hook); }
    void SetTextIndexTokenFilterHook(TTextIndexTokenFilterHook hook) {
        hooks_.TextIndexTokenFilter = std::move(hook);
    }
    void SetCustomFunctionHook(TCustomFunctionHook hook) { hooks_.CustomFunction = std::move(hook); }
    void SetFunctionListHook(TFunctionListHook hook) { hooks_.FunctionList = std::move(hook); }
    void SetTriggerHook(TTriggerHook hook) { hooks_.Trigger = std::move(hook); }
    void SetRecordErrorHook(TRecordErrorHook hook) { hooks_.RecordError = std::move(hook); }
    void SetServerStartHook(TServerNotifyHook hook) { hooks_.ServerStart = std::move(hook); }
    void SetServerStopHook(TServerNotifyHook hook) { hooks_.ServerStop = std::move(hook); }
    void SetServerLogEventHook(TServerLogEventHook hook) { hooks_.ServerLogEvent = std::move(hook); }
    void SetServerLogCountHook(TServerLogCountHook hook) { hooks_.ServerLogCount = std::move(hook); }
    void SetServerLogRecordHook(TServerLogRecordHook hook) { hooks_.ServerLogRecord = std::move(hook); }
    void SetServerConnectHook(TServerConnectHook hook) { hooks_.ServerConnect = std::move(hook); }
    void SetServerReconnectHook(TServerReconnectHook hook) { hooks_.ServerReconnect = std::move(hook); }
    void SetServerLoginHook(TServerLoginHook hook) { hooks_.ServerLogin = std::move(hook); }
    void SetServerLogoutHook(TServerLogoutHook hook) { hooks_.ServerLogout = std::move(hook); }
    void SetServerDisconnectHook(TServerDisconnectHook hook) { hooks_.ServerDisconnect = std::move(hook); }
    void SetServerScheduledEventHook(TServerScheduledEventHook hook) {
        hooks_.ServerScheduledEvent = std::move(hook);
    }
    void SetServerProcedureHook(TServerProcedureHook hook) { hooks_.ServerProcedure = std::move(hook); }

    // ---- Encryption ----------------------------------------------------------
    // Without hooks: Blowfish in CBC mode keyed with the given bytes, zero IV.

    std::unique_ptr<TCryptoContext> CryptoInit(std::span<const uint8_t> key, int32_t& contextBytes);
    void EncryptBlock(TCryptoContext& context, std::span<uint8_t, 8> block);
    void DecryptBlock(TCryptoContext& context, std::span<uint8_t, 8> block);
    void CryptoReset(TCryptoContext& context);
    // Whole 8-byte blocks chained from the IV; a shorter tail stays plain. The
    // chain is reset afterwards, so every buffer can be decrypted on its own.
    void EncryptBuffer(TCryptoContext& context, std::span<uint8_t> buffer);
    void DecryptBuffer(TCryptoContext& context, std::span<uint8_t> buffer);

    // ---- Compression ---------------------------------------------------------
    // Without hooks: one-shot zlib streams. Failures raise 15001 and 15002.

    std::vector<uint8_t> CompressBuffer(std::span<const uint8_t> input, uint8_t level);
    // Output beyond maxOutBytes fails like a corrupt stream, so a message or a
    // stored value cannot expand without bound.
    std::vector<uint8_t> DecompressBuffer(std::span<const uint8_t> input, std::size_t maxOutBytes);

    // ---- Full-text filters ---------------------------------------------------

    // The text to index instead of the given one; none when it stays as it is.
    std::optional<std::string> FilterTextIndexData(const ShortString& tableName, const ShortString& fieldName,
                                                   std::string_view text);
    // Whether the word goes into the full-text index.
    bool FilterTextIndexToken(const ShortString& tableName, const ShortString& fieldName,
                              const ShortString& token);
    void GetTextIndexDefaults(TLocaleStringList& stopWords, TCharSet& spaceChars, TCharSet& includeChars) {
        zeltra::GetTextIndexDefaults(stopWords, spaceChars, includeChars);
    }
    // The table and field names only reach the word-filter hook.
    void SplitTextIndexWords(const ShortString& tableName, const ShortString& fieldName, bool searchMode,
                             bool countMode, const TCharSet& includeChars, const TCharSet& spaceChars,
                             TLocaleStringList& words, std::string_view text) {
        zeltra::SplitTextIndexWords(
            searchMode, countMode, includeChars, spaceChars, words, text,
            [&](const ShortString& word) { return FilterTextIndexToken(tableName, fieldName, word); });
    }

    // ---- Custom functions, triggers and record errors ------------------------

    // No hook, no value.
    TCustomFunctionResult DoCustomFunction(const TCustomFunctionCall& call);
    void DoTrigger(uint8_t kind, const TRecordEvent& event);
    // The action the cursor takes: fail, abort or retry.
    uint8_t DoRecordError(uint8_t kind, const TRecordEvent& event, const std::exception& error);

    // ---- Server events -------------------------------------------------------
    // Never reach their hooks in a client engine.

    void DoServerStart();
    void DoServerStop();
    void DoServerLogEvent(const TServerLogRecord& logRecord);
    int32_t DoServerLogCount();
    void DoServerLogRecord(int32_t number, TServerLogRecord& logRecord);
    TServerUserData DoServerConnect(bool isEncrypted, const ShortString& connectAddress);
    void DoServerReconnect(bool isEncrypted, const ShortString& connectAddress, TServerUserData userData);
    void DoServerLogin(const ShortString& userName, TServerUserData userData);
    void DoServerLogout(TServerUserData& userData);
    void DoServerDisconnect(TServerUserData userData, const ShortString& lastConnectAddress);
    void DoServerScheduledEvent(const ShortString& eventName, bool& completed);
    void DoServerProcedure(IEngineSession& session, const ShortString& procedureName,
                           const TServerProcedureParams& input, TServerProcedureParams& output);

    // ---- Locales and format settings -----------------------------------------

    const TDataLocales& Locales() const { return locales_; }
    void BuildLocaleList() { locales_.BuildLocaleList(); }
    void FreeLocales() { locales_.FreeLocales(); }
    static bool IsValidLocaleID(int32_t localeID) { return TDataLocales::IsValidLocaleID(localeID); }
    bool LocaleNameExists(const ShortString& name) const { return locales_.LocaleNameExists(name); }
    int32_t LocaleIDFromName(const ShortString& name) const { return locales_.LocaleIDFromName(name); }
    const uint8_t* GetLocaleSortTable(int32_t localeID) const {
        return locales_.GetLocaleSortTable(localeID);
    }
    static void GetLocaleFormatSettings(int32_t localeID, rtl::TFormatSettings& settings);
    static void SaveFormatSettings(rtl::TFormatSettings& settings);
    static void ApplyFormatSettings(const rtl::TFormatSettings& settings);
    void EnterEngineSection() { locales_.EnterEngineSection(); }
    void LeaveEngineSection() { locales_.LeaveEngineSection(); }

    // ---- File registries and copies (file_registry.cpp, file_copy.cpp) -------
    // Results (file_result.h): a handle id, or nothing, or the engine error.
    // InMemory selects the registry of the in-memory database.

    void EnterPhysicalFilesSection() { physicalFiles_.Section.lock(); }
    void LeavePhysicalFilesSection() { physicalFiles_.Section.unlock(); }
    void EnterMemoryFilesSection() { memoryFiles_.Section.lock(); }
    void LeaveMemoryFilesSection() { memoryFiles_.Section.unlock(); }
    // Free every object of one registry; the caller holds its section.
    void FreePhysicalFiles() { physicalFiles_.Free(); }
    void FreeMemoryFiles() { memoryFiles_.Free(); }

    // The caller holds the registry's section.
    bool FindFileObject(const ShortString& name, bool inMemory, int32_t& index);
    bool FileExists(const ShortString& name, bool inMemory);
    // Whether the two directory names reach one folder on the disk (see SameOSDirectory).
    bool SameDirectory(const ShortString& first, const ShortString& second);
    void ListFiles(bool inMemory, const ShortString& pattern, std::vector<std::string>& list,
                   bool withExtension);
    // Names a new temporary file in directory (a prefix from the thread id, a
    // counter, the extension) and creates it in the same step, so no other
    // thread or process is ever given the same file.
    TFileResult<int32_t> CreateTempFile(const ShortString& directory, const ShortString& extension,
                                        bool inMemory, bool hidden, ShortString& name, TBaseFile*& fileObj);
    // A temporary file is deleted on its last close. An existing name is
    // emptied when nobody has it open (Replace), or fails with 11013.
    TFileResult<int32_t> CreateFile(const ShortString& name, bool inMemory, os::TCreateMode mode, bool hidden,
                                    TBaseFile*& fileObj);
    TFileResult<int32_t> OpenFile(const ShortString& name, bool inMemory, bool temporary, bool hidden,
                                  bool exclusive, bool& readOnly, bool& readOnlyAttribute,
                                  TBaseFile*& fileObj);
    // The last close of a temporary file deletes it; a failed delete is reported.
    TFileResult<> CloseFile(TBaseFile* fileObj, bool inMemory, int32_t handle);
    TFileResult<> RenameFile(const ShortString& oldName, bool inMemory, const ShortString& newName);
    TFileResult<> DeleteFile(const ShortString& name, bool inMemory);
    // Deletes the file through its only open handle and closes that: on the
    // disk the handle holds the file exclusively, so that no other process
    // can take the name between the delete and the close. A failed delete
    // leaves the handle open.
    TFileResult<> DeleteOpenFile(TBaseFile* fileObj, bool inMemory, int32_t handle);

    // Copies of whole files; the file and handle given first are the file the
    // engine file's operation was invoked on.
    TFileResult<> SaveFileCopy(TBaseFile* file, int32_t handle, uint16_t progressStep,
                               const TFileProgressEvent& onProgress, void* progressData, uint8_t level,
                               const ShortString& destName, bool inMemory);
    TFileResult<> LoadFileCopy(TBaseFile* file, int32_t handle, uint16_t progressStep,
                               const TFileProgressEvent& onProgress, void* progressData,
                               const ShortString& sourceName, bool inMemory);
    TFileResult<> WriteFileCopy(TBaseFile* file, int32_t handle, uint16_t progressStep,
                                const TFileProgressEvent& onProgress, void* progressData, uint8_t level,
                                int32_t destHandle, TBaseFile* destFile);
    TFileResult<> ReadFileCopy(TBaseFile* file, int32_t handle, uint16_t progressStep,
                               const TFileProgressEvent& onProgress, void* progressData, int64_t size,
                               int32_t sourceHandle, TBaseFile* sourceFile);
    TFileResult<> SkipFileCopy(TBaseFile* file, int32_t handle, int64_t size);

private:
    template <typename Hook, typename... Args>
    void CallServerHook(const Hook& hook, Args&&... args);

    TFileRegistry& Registry(bool inMemory) { return inMemory ? memoryFiles_ : physicalFiles_; }
    // Shutdown without asking: frees the server, the custom functions and every file object.
    void Stop();
    void AddSession(std::unique_ptr<IEngineSession> session);

    TFileRegistry physicalFiles_;
    TFileRegistry memoryFiles_;

    // Innermost of the core's sections: a raise may happen under any other and
    // nothing is taken under this one.
    std::mutex errorSection_;
    TEngineLastError lastError_;
    static thread_local int32_t pendingSocketError_;

    bool started_ = false;
    TEngineLimits limits_{};
    ShortString engineSignature_;
    TMD5Digest signatureDigest_{};
    TServerFactory serverFactory_;
    std::unique_ptr<TEngineServer> server_;
    TCustomFunctionList customFunctions_;
    std::atomic<uint64_t> customFunctionGeneration_{1};
    TEngineHooks hooks_;
    TDataLocales locales_{*this};

    // Recursive: whoever walks the list under it may free a session.
    std::recursive_mutex sessionsSection_;
    std::vector<std::unique_ptr<IEngineSession>> sessions_;
};

// The one engine core object of the process.
TDataEngine& GetDataEngine();

}  // namespace zeltra
