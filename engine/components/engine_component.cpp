/*
 * Wraps the single data engine core as a component: it holds the settings, starts and stops the
 * core, keeps the list of sessions and passes the core's callbacks on to the application's events.
 * Create and Release count the users of one shared object, and StartComponents makes it together
 * with the default session. Core settings change only while the engine is inactive, apart from
 * ResetDefaults, which writes them directly. Hooks installed in the core capture this object, so
 * the destructor takes them out again. The session list and the automatic session numbers share
 * one lock, which is also held while sessions are closed or freed.
 */
#include "engine/components/engine_component.h"

#include <algorithm>
#include <type_traits>
#include <utility>

#include "engine/components/component_messages.h"
#include "engine/components/component_text.h"
#include "engine/components/session_component.h"
#include "platform/dataset/components/database_error.h"
#include "platform/rtl/ansi_case.h"

namespace zeltra {

// Set by Create and cleared by Release once the object is deleted.
TZELTRAEngine* GlobalEngine = nullptr;
TZELTRASession* DefaultSession = nullptr;

namespace {

// The unit's own creation and at most one more (a component on a form).
constexpr int kMaxLiveCreations = 2;
// Creations not yet released. The first two Create calls bring it to 1 and 2 and return the same
// object; a third is refused.
int liveCreations = 0;

rtl::ShortString PasswordOrDefault(const rtl::ShortString& password, const TDataEngine& core) {
    return password.empty() ? core.DefaultPassword : password;
}

// A core argument as an event receives it: a short string as a string,
// anything else (a variable parameter too) as it is.
template <typename T>
decltype(auto) EventArgument(T&& value) {
    // The reference and const are stripped first, because a forwarded lvalue deduces T as a
    // reference type and would otherwise never match.
    if constexpr (std::is_same_v<std::remove_cvref_t<T>, rtl::ShortString>)
        return value.str();
    else
        return std::forward<T>(value);
}

}  // namespace

TZELTRAEngine* TZELTRAEngine::Create() {
    if (GlobalEngine == nullptr) {
        GlobalEngine = new TZELTRAEngine();
    } else if (liveCreations >= kMaxLiveCreations) {
        dataset::DatabaseError(messages::kEngineExists);
    } else if (GlobalEngine->IsDesigning()) {
        // ResetDefaults writes core settings without checking for an active engine, so the engine
        // is stopped first.
        GlobalEngine->SetActive(false);
        GlobalEngine->ResetDefaults();
    }
    ++liveCreations;
    return GlobalEngine;
}

void TZELTRAEngine::Release(TZELTRAEngine* engine) {
    // A null pointer, a foreign object or a surplus release changes nothing.
    if (engine == nullptr || engine != GlobalEngine || liveCreations == 0) return;
    if (--liveCreations > 0) return;
    // The last release closes the sessions and stops the core before the sessions are deleted.
    // GlobalEngine stays set until the object is gone, so it can still be reached during the
    // teardown.
    engine->SetActive(false);
    engine->FreeSessions();
    delete engine;
    GlobalEngine = nullptr;
}

TZELTRAEngine::TZELTRAEngine() : TComponent(nullptr), core_(GetDataEngine()) {
    core_.BuildLocaleList();
    ResetDefaults();
    // These hooks capture this object and stay in the core until the destructor replaces them with
    // empty ones.
    core_.SetFunctionListHook(
        [this](TCustomFunctionList& list, std::size_t maxCount) { LoadFunctionList(list, maxCount); });
    core_.SetTriggerHook([this](uint8_t kind, const TRecordEvent& event) { DoTrigger(kind, event); });
    core_.SetRecordErrorHook([this](uint8_t kind, const TRecordEvent& event, const std::exception& error,
                                    uint8_t& action) { action = DoRecordError(kind, event, error); });
    SetServerHooks(true);
    core_.SetServerProcedureHook([this](IEngineSession& core, const rtl::ShortString& procedureName,
                                        const TServerProcedureParams& input, TServerProcedureParams& output) {
        DoServerProcedure(core, procedureName, input, output);
    });
}

TZELTRAEngine::~TZELTRAEngine() {
    // The core is not owned here and can outlive this object; a hook left behind would call into
    // freed memory.
    core_.SetFunctionListHook({});
    core_.SetTriggerHook({});
    core_.SetRecordErrorHook({});
    SetServerHooks(false);
    core_.SetServerProcedureHook({});
    // Also empties the hooks that the SetOn... methods installed.
    ClearEvents();
}

// ---- State -------------------------------------------------------------------

void TZELTRAEngine::CheckInactive() const {
    // While the component is loading the check passes, so stored properties can be set in whatever
    // order they arrive.
    if (!IsLoading() && Active()) dataset::DatabaseError(messages::kEngineActive);
}

void TZELTRAEngine::SetActive(bool value) {
    // Only remembered during loading; Loaded applies it once the other properties are in place.
    if (IsLoading()) {
        loadedActive_ = value;
        return;
    }
    if (value == Active()) return;
    if (value) {
        // Runs before the settings are copied, so the handler can still change them for this
        // start.
        if (OnStartup) OnStartup(*this);
        // Works on a copy, so the default password put in for an empty one never shows up in the
        // stored settings.
        TServerSettings settings = serverSettings_;
        settings.ServerEncryptionPassword = PasswordOrDefault(settings.ServerEncryptionPassword, core_);
        settings.ServerConfigPassword = PasswordOrDefault(settings.ServerConfigPassword, core_);
        core_.Startup(Cut(lockFileName_), settings);
        core_.StartAdminServer();
        core_.StartMainServer();
        return;
    }
    // Sessions close while the core is still running; the shutdown event comes after the core has
    // stopped.
    DeactivateSessions();
    core_.Shutdown();
    if (OnShutdown) OnShutdown(*this);
}

void TZELTRAEngine::Loaded() {
    TComponent::Loaded();
    try {
        SetActive(loadedActive_);
    } catch (...) {
        // At design time a failed start is handed to the application's exception handler and
        // loading completes; at run time the error reaches the caller.
        if (!IsDesigning()) throw;
        dataset::HandleApplicationException();
    }
}

// Brings the settings listed here back to their defaults and drops the event handlers. It does not
// call CheckInactive, so callers must make sure the engine is stopped; the constructor and Create
// do.
void TZELTRAEngine::ResetDefaults() {
    core_.IsServer = false;
    core_.SetEngineSignature(kDefaultEngineSignature);
    core_.LargeFileSupport = false;
    FilterRecordCounts = true;
    lockFileName_ = "zeltra.lck";
    core_.MaxTableDataBufferSize = 32768;
    core_.MaxTableDataBufferCount = 8192;
    core_.MaxTableIndexBufferSize = 65536;
    core_.MaxTableIndexBufferCount = 8192;
    core_.MaxTableBlobBufferSize = 32768;
    core_.MaxTableBlobBufferCount = 8192;
    static constexpr const char* kExtensions[] = {".dat", ".idx", ".blb", ".dbk", ".ibk", ".bbk",
                                                  ".dup", ".iup", ".bup", ".dat", ".idx", ".blb"};
    // The array is indexed by the numeric value of TExtension, so its order must follow the
    // enumerators, with BlobTemp last. A new enumerator needs an entry at the same place.
    for (int n = 0; n <= static_cast<int>(TExtension::BlobTemp); ++n)
        CoreExtension(static_cast<TExtension>(n)) = kExtensions[n];
    core_.CreateTempTablesInDatabase = false;
    core_.TableFilterIndexThreshhold = 1;
    core_.TableReadLockWaitTime = 3;
    core_.TableReadLockRetryCount = 32768;
    core_.TableWriteLockWaitTime = 3;
    core_.TableWriteLockRetryCount = 32768;
    core_.TableTransLockWaitTime = 3;
    core_.TableTransLockRetryCount = 32768;
    core_.TableMaxReadLockCount = 100;
    // Starts from a fresh structure, so the server settings not named below return to that
    // structure's own initial values.
    serverSettings_ = TServerSettings{};
    serverSettings_.ServerName = "DBSRVR";
    serverSettings_.ServerDescription = "ZELTRA Database Server";
    serverSettings_.ServerMainPort = 12005;
    serverSettings_.ServerMainThreadCacheSize = 10;
    serverSettings_.ServerAdminPort = 12006;
    serverSettings_.ServerAdminThreadCacheSize = 1;
    serverSettings_.ServerConfigFileName = "dbsrvr.scf";
    functions_.Clear();
    ClearEvents();
    // Clearing these members is enough: their hooks stay installed and test the member at each
    // call.
    OnServerScheduledEvent = nullptr;
    OnServerProcedure = nullptr;
    OnServerStart = nullptr;
    OnServerStop = nullptr;
    OnServerLogEvent = nullptr;
    OnServerLogCount = nullptr;
    OnServerLogRecord = nullptr;
    OnServerConnect = nullptr;
    OnServerReconnect = nullptr;
    OnServerLogin = nullptr;
    OnServerLogout = nullptr;
    OnServerDisconnect = nullptr;
}

void TZELTRAEngine::ClearEvents() {
    // An empty event makes InstallEvent put an empty hook into the core, so no adapter is left
    // calling a cleared member.
    SetOnCryptoInit({});
    SetOnEncryptBlock({});
    SetOnDecryptBlock({});
    SetOnCryptoReset({});
    SetOnCompress({});
    SetOnDecompress({});
    SetOnTextIndexFilter({});
    SetOnTextIndexTokenFilter({});
    SetOnCustomFunction({});
}

// ---- Settings ----------------------------------------------------------------

template <typename T>
void TZELTRAEngine::ChangeCoreSetting(T& coreSetting, T value) {
    // Comparing first lets a caller set the current value again while the engine is active; only a
    // real change needs it stopped.
    if (coreSetting == value) return;
    CheckInactive();
    coreSetting = value;
}

void TZELTRAEngine::SetEngineType(TEngineType value) {
    ChangeCoreSetting(core_.IsServer, value == TEngineType::etServer);
}

void TZELTRAEngine::SetEngineSignature(const std::string& value) {
    if (value == EngineSignature()) return;
    CheckInactive();
    core_.SetEngineSignature(Cut(value));
}

void TZELTRAEngine::SetLargeFileSupport(bool value) {
    ChangeCoreSetting(core_.LargeFileSupport, value);
}

void TZELTRAEngine::SetCreateTempTablesInDatabase(bool value) {
    ChangeCoreSetting(core_.CreateTempTablesInDatabase, value);
}

void TZELTRAEngine::SetMaxTableDataBufferSize(int32_t value) {
    // Too small a value is raised to the minimum before the comparison: 4096 becomes 8192, and if
    // 8192 is already set nothing happens, even on an active engine. The other buffer setters work
    // the same way with their own minimums.
    ChangeCoreSetting(core_.MaxTableDataBufferSize, std::max(value, 8192));
}

void TZELTRAEngine::SetMaxTableDataBufferCount(int32_t value) {
    ChangeCoreSetting(core_.MaxTableDataBufferCount, std::max(value, 16));
}

void TZELTRAEngine::SetMaxTableIndexBufferSize(int32_t value) {
    ChangeCoreSetting(core_.MaxTableIndexBufferSize, std::max(value, 32768));
}

void TZELTRAEngine::SetMaxTableIndexBufferCount(int32_t value) {
    ChangeCoreSetting(core_.MaxTableIndexBufferCount, std::max(value, 8));
}

void TZELTRAEngine::SetMaxTableBlobBufferSize(int32_t value) {
    ChangeCoreSetting(core_.MaxTableBlobBufferSize, std::max(value, 8192));
}

void TZELTRAEngine::SetMaxTableBlobBufferCount(int32_t value) {
    ChangeCoreSetting(core_.MaxTableBlobBufferCount, std::max(value, 32));
}

// Gives the core's own field by reference, so that Extension can read it and SetExtension and
// ResetDefaults can write it through one mapping.
rtl::ShortString& TZELTRAEngine::CoreExtension(TExtension which) const {
    switch (which) {
        case TExtension::Data:
            return core_.TableDataExtension;
        case TExtension::Index:
            return core_.TableIndexExtension;
        case TExtension::Blob:
            return core_.TableBlobExtension;
        case TExtension::DataBackup:
            return core_.TableDataBackupExtension;
        case TExtension::IndexBackup:
            return core_.TableIndexBackupExtension;
        case TExtension::BlobBackup:
            return core_.TableBlobBackupExtension;
        case TExtension::DataUpgrade:
            return core_.TableDataUpgradeExtension;
        case TExtension::IndexUpgrade:
            return core_.TableIndexUpgradeExtension;
        case TExtension::BlobUpgrade:
            return core_.TableBlobUpgradeExtension;
        case TExtension::DataTemp:
            return core_.TableDataTempExtension;
        case TExtension::IndexTemp:
            return core_.TableIndexTempExtension;
        case TExtension::BlobTemp:
            return core_.TableBlobTempExtension;
    }
    // Reached only for a value outside the enumerators.
    return core_.TableDataExtension;
}

std::string TZELTRAEngine::Extension(TExtension which) const {
    return CoreExtension(which).str();
}

void TZELTRAEngine::SetExtension(TExtension which, const std::string& value) {
    // The dot is added before comparing, so "dat" counts as equal to a current ".dat". An empty
    // value becomes a lone dot.
    const std::string extension = value.starts_with('.') ? value : "." + value;
    if (extension == Extension(which)) return;
    CheckInactive();
    CoreExtension(which) = Cut(extension);
}

void TZELTRAEngine::SetTableFilterIndexThreshhold(uint8_t value) {
    // A value over 100 is ignored without an error, not lowered to 100.
    if (value > 100) return;
    ChangeCoreSetting(core_.TableFilterIndexThreshhold, value);
}

void TZELTRAEngine::SetTableReadLockWaitTime(uint16_t value) {
    ChangeCoreSetting(core_.TableReadLockWaitTime, value);
}

void TZELTRAEngine::SetTableReadLockRetryCount(uint16_t value) {
    ChangeCoreSetting(core_.TableReadLockRetryCount, value);
}

void TZELTRAEngine::SetTableWriteLockWaitTime(uint16_t value) {
    ChangeCoreSetting(core_.TableWriteLockWaitTime, value);
}

void TZELTRAEngine::SetTableWriteLockRetryCount(uint16_t value) {
    ChangeCoreSetting(core_.TableWriteLockRetryCount, value);
}

void TZELTRAEngine::SetTableTransLockWaitTime(uint16_t value) {
    ChangeCoreSetting(core_.TableTransLockWaitTime, value);
}

void TZELTRAEngine::SetTableTransLockRetryCount(uint16_t value) {
    ChangeCoreSetting(core_.TableTransLockRetryCount, value);
}

void TZELTRAEngine::SetTableMaxReadLockCount(uint16_t value) {
    // Zero is ignored and the current count stays.
    if (value == 0) return;
    ChangeCoreSetting(core_.TableMaxReadLockCount, value);
}

void TZELTRAEngine::SetDefaultPassword(const std::string& value) {
    // SetActive reads this password at the start for server passwords left empty.
    ChangeCoreSetting(core_.DefaultPassword, Cut(value));
}

void TZELTRAEngine::SetLockFileName(const std::string& value) {
    if (value == lockFileName_) return;
    CheckInactive();
    lockFileName_ = value;
}

void TZELTRAEngine::SetServerSettings(const TServerSettings& value) {
    // There is no comparison here, so an active engine refuses even equal settings. The core
    // receives them at the next start.
    CheckInactive();
    serverSettings_ = value;
}

void TZELTRAEngine::LoadFunctionList(TCustomFunctionList& list, std::size_t maxCount) const {
    // Built whole first: a refused declaration leaves the core's list empty.
    const std::vector<TCustomFunctionRecord> records = functions_.BuildFunctionTable();
    for (const TCustomFunctionRecord& record : records) {
        // Declarations past the limit are left out: with an empty list and a limit of 3, five
        // records give the first three.
        if (list.size() >= maxCount) break;
        list.push_back(std::make_unique<TCustomFunctionDeclaration>(DeclarationFromRecord(record)));
    }
}

// ---- Sessions ----------------------------------------------------------------

TZELTRASession& TZELTRAEngine::GetSession(std::string_view name) {
    TZELTRASession* session = FindSession(name);
    // An empty name gets here too while there is no default session. The dereference below relies
    // on this call throwing.
    if (session == nullptr) dataset::DatabaseErrorFmt(messages::kSessionNameInvalid, {name});
    return *session;
}

TZELTRASession* TZELTRAEngine::FindSession(std::string_view name) {
    // The default session is answered without taking the lock or searching the list.
    if (name.empty()) return DefaultSession;
    std::lock_guard lock(sessionsSection_);
    // Names are compared without regard to case, and the earliest added match wins.
    const auto found = std::find_if(
        sessions_.begin(), sessions_.end(),
        [name](const TZELTRASession* session) { return rtl::AnsiSameText(session->SessionName(), name); });
    return found == sessions_.end() ? nullptr : *found;
}

void TZELTRAEngine::AddSession(TZELTRASession* session) {
    std::lock_guard lock(sessionsSection_);
    // A session that joins an empty list is marked as the default, also when earlier sessions have
    // all left.
    if (sessions_.empty()) session->MarkDefault();
    sessions_.push_back(session);
}

void TZELTRAEngine::RemoveSession(TZELTRASession* session) {
    std::lock_guard lock(sessionsSection_);
    std::erase(sessions_, session);
}

int32_t TZELTRAEngine::AllocAutoSessionNumber() {
    std::lock_guard lock(sessionsSection_);
    // The lowest free number is reused: with 0 and 2 taken it gives 1, with 0 and 1 taken the
    // search ends at 2 and the list grows by one.
    const auto unused = std::find(autoSessionNumbers_.begin(), autoSessionNumbers_.end(), false);
    const auto number = static_cast<std::size_t>(unused - autoSessionNumbers_.begin());
    if (number == autoSessionNumbers_.size()) autoSessionNumbers_.push_back(false);
    autoSessionNumbers_[number] = true;
    return static_cast<int32_t>(number);
}

void TZELTRAEngine::ReleaseAutoSessionNumber(int32_t number) {
    // A negative number stands for none allocated; a number beyond the list is ignored as well.
    if (number < 0) return;
    std::lock_guard lock(sessionsSection_);
    if (static_cast<std::size_t>(number) < autoSessionNumbers_.size())
        autoSessionNumbers_[static_cast<std::size_t>(number)] = false;
}

void TZELTRAEngine::DeactivateSessions() {
    std::lock_guard lock(sessionsSection_);
    // Goes from the newest session to the oldest. The test runs before the decrement takes effect,
    // so three sessions give 2, 1, 0 and the unsigned index is never used below zero.
    for (std::size_t n = sessions_.size(); n-- > 0;) sessions_[n]->SetActive(false);
}

void TZELTRAEngine::FreeSessions() {
    // The lock is held across each delete, and a session leaving through RemoveSession takes it
    // again on the same thread, so the lock has to be recursive. The loop ends only because each
    // deleted session removes itself.
    std::lock_guard lock(sessionsSection_);
    // Each session leaves the list as it goes.
    while (!sessions_.empty()) delete sessions_.back();
}

// ---- Events ------------------------------------------------------------------

template <typename Event, typename Hook, typename Adapter>
void TZELTRAEngine::InstallEvent(Event& stored, Event event, void (TDataEngine::*install)(Hook),
                                 Adapter adapter) {
    // Stored before the hook goes in, because the adapter calls the stored member. It does so
    // without a test, which holds as the adapter is installed only for a non-empty event.
    stored = std::move(event);
    (core_.*install)(stored ? Hook(adapter) : Hook());
}

// Installs a hook that looks at the event member at each call, so a handler assigned or cleared
// later takes effect without installing again. The event is captured by reference and must
// therefore be a member of this object, not a temporary.
template <typename Hook, typename Event>
void TZELTRAEngine::ForwardHook(void (TDataEngine::*install)(Hook), const Event& event, bool installed) {
    if (!installed) {
        (core_.*install)(Hook());
        return;
    }
    (core_.*install)(Hook([this, &event](auto&&... arguments) {
        // Without a handler the call does nothing, and variable parameters keep the values the
        // core passed in.
        if (event) event(*this, EventArgument(std::forward<decltype(arguments)>(arguments))...);
    }));
}

void TZELTRAEngine::SetServerHooks(bool installed) {
    // Each hook is paired with the event member it reads; the constructor installs them all and
    // the destructor empties them all.
    ForwardHook(&TDataEngine::SetServerStartHook, OnServerStart, installed);
    ForwardHook(&TDataEngine::SetServerStopHook, OnServerStop, installed);
    ForwardHook(&TDataEngine::SetServerLogEventHook, OnServerLogEvent, installed);
    ForwardHook(&TDataEngine::SetServerLogCountHook, OnServerLogCount, installed);
    ForwardHook(&TDataEngine::SetServerLogRecordHook, OnServerLogRecord, installed);
    ForwardHook(&TDataEngine::SetServerConnectHook, OnServerConnect, installed);
    ForwardHook(&TDataEngine::SetServerReconnectHook, OnServerReconnect, installed);
    ForwardHook(&TDataEngine::SetServerLoginHook, OnServerLogin, installed);
    ForwardHook(&TDataEngine::SetServerLogoutHook, OnServerLogout, installed);
    ForwardHook(&TDataEngine::SetServerDisconnectHook, OnServerDisconnect, installed);
    ForwardHook(&TDataEngine::SetServerScheduledEventHook, OnServerScheduledEvent, installed);
}

void TZELTRAEngine::SetOnCryptoInit(TCryptoInitEvent event) {
    InstallEvent(onCryptoInit_, std::move(event), &TDataEngine::SetCryptoInitHook,
                 [this](std::span<const uint8_t> key, int32_t& contextBytes) {
                     // The handler puts its context into this pointer and may change contextBytes;
                     // returning the pointer hands ownership to the core.
                     std::unique_ptr<TCryptoContext> context;
                     onCryptoInit_(*this, key, context, contextBytes);
                     return context;
                 });
}

void TZELTRAEngine::SetOnEncryptBlock(TCryptoBlockEvent event) {
    InstallEvent(onEncryptBlock_, std::move(event), &TDataEngine::SetEncryptBlockHook,
                 [this](TCryptoContext& context, std::span<uint8_t, 8> block) {
                     // The handler changes the eight bytes in place; nothing is returned.
                     onEncryptBlock_(*this, context, block);
                 });
}

void TZELTRAEngine::SetOnDecryptBlock(TCryptoBlockEvent event) {
    InstallEvent(onDecryptBlock_, std::move(event), &TDataEngine::SetDecryptBlockHook,
                 [this](TCryptoContext& context, std::span<uint8_t, 8> block) {
                     onDecryptBlock_(*this, context, block);
                 });
}

void TZELTRAEngine::SetOnCryptoReset(TCryptoResetEvent event) {
    InstallEvent(onCryptoReset_, std::move(event), &TDataEngine::SetCryptoResetHook,
                 [this](TCryptoContext& context) { onCryptoReset_(*this, context); });
}

void TZELTRAEngine::SetOnCompress(TCompressEvent event) {
    InstallEvent(onCompress_, std::move(event), &TDataEngine::SetCompressHook,
                 [this](std::span<const uint8_t> input, uint8_t level) {
                     // A new buffer for each call, so no bytes from an earlier block can remain in
                     // the result.
                     std::vector<uint8_t> output;
                     onCompress_(*this, input, level, output);
                     return output;
                 });
}

void TZELTRAEngine::SetOnDecompress(TDecompressEvent event) {
    // The core refuses an output past its bound, whatever the handler made.
    InstallEvent(onDecompress_, std::move(event), &TDataEngine::SetDecompressHook,
                 [this](std::span<const uint8_t> input, std::size_t) {
                     std::vector<uint8_t> output;
                     onDecompress_(*this, input, output);
                     return output;
                 });
}

void TZELTRAEngine::SetOnTextIndexFilter(TTextIndexFilterEvent event) {
    InstallEvent(onTextIndexFilter_, std::move(event), &TDataEngine::SetTextIndexFilterHook,
                 [this](const rtl::ShortString& table, const rtl::ShortString& field, std::string& text) {
                     // The text is passed by reference, so the handler's changes reach the core
                     // directly.
                     onTextIndexFilter_(*this, table.str(), field.str(), text);
                 });
}

void TZELTRAEngine::SetOnTextIndexTokenFilter(TTextIndexTokenFilterEvent event) {
    InstallEvent(onTextIndexTokenFilter_, std::move(event), &TDataEngine::SetTextIndexTokenFilterHook,
                 [this](const rtl::ShortString& table, const rtl::ShortString& field, bool& include,
                        const rtl::ShortString& word) {
                     // The order differs on the two sides: the core passes the include flag before
                     // the word, the event takes it last.
                     onTextIndexTokenFilter_(*this, table.str(), field.str(), word.str(), include);
                 });
}

void TZELTRAEngine::SetOnCustomFunction(TCustomFunctionEvent event) {
    InstallEvent(onCustomFunction_, std::move(event), &TDataEngine::SetCustomFunctionHook,
                 [this](const TCustomFunctionCall& call) { return DoCustomFunction(call); });
}

// ---- The components' start and end -------------------------------------------

namespace {

// Frees the unit's engine when the process ends, before the core it uses.
struct TComponentsEnd {
    // Gives back the one creation StartComponents made, so an engine with another creation still
    // live is not freed here. An exception leaving a destructor would end the program at once,
    // hence the catch.
    ~TComponentsEnd() {
        try {
            TZELTRAEngine::Release(GlobalEngine);
        } catch (...) {
            // The process is ending: whatever the core still holds goes with
            // the core, which is freed after this.
        }
    }
};

}  // namespace

void StartComponents() {
    // Repeated calls do nothing once an engine exists.
    if (GlobalEngine != nullptr) return;
    // The core first, so that it is freed after the components' end.
    GetDataEngine();
    // Set up before Create: should Create throw, the end finds no engine and Release ignores the
    // null pointer.
    static TComponentsEnd end;
    TZELTRAEngine::Create();
    // From here on an empty session name finds this session; until then FindSession gives null for
    // it and GetSession fails.
    DefaultSession = new TZELTRASession(nullptr);
    DefaultSession->SetSessionName("Default");
}

}  // namespace zeltra
