#include "engine/foundation/core/data_engine.h"

#include <algorithm>

#include "engine/foundation/core/raise_error.h"
#include "engine/foundation/text/locale_format_settings.h"
#include "engine/foundation/values/list_comparers.h"

namespace zeltra {

thread_local int32_t TDataEngine::pendingSocketError_ = 0;

TDataEngine::TDataEngine() {
    SetEngineSignature(kDefaultEngineSignature);
}

TDataEngine::~TDataEngine() {
    server_.reset();
    // The sessions close their files while the registries still hold them.
    // What else is open now outlives the engine at the end of the program.
    FreeSessions();
    Stop();
}

void TDataEngine::RaiseError(uint16_t errorCode, const TErrorContext& context) {
    std::lock_guard lock(errorSection_);
    lastError_ = TEngineLastError{};
    lastError_.ErrorCode = errorCode;
    lastError_.OSErrorCode = context.OSErrorCode;
    lastError_.SocketErrorCode = pendingSocketError_;
    lastError_.Context = context;
    pendingSocketError_ = 0;
    // The exception is built from the record while the section is held.
    throw EZELTRAEngineError(lastError_);
}

std::string TDataEngine::GetErrorMessage(uint16_t errorCode) {
    std::lock_guard lock(errorSection_);
    return FormatErrorMessage(errorCode, lastError_);
}

uint16_t TDataEngine::GetErrorCode(const std::exception& e) {
    if (auto* engineError = dynamic_cast<const EZELTRAEngineError*>(&e)) return engineError->ErrorCode;
    return ZELTRA_OSUNKNOWN;
}

void TDataEngine::SetEngineSignature(const ShortString& signature) {
    engineSignature_ = signature;
    signatureDigest_ = MD5DigestOfText(signature);
}

bool TDataEngine::AcceptsSignatureDigest(const TMD5Digest& digest) const {
    static const TMD5Digest defaultDigest = MD5DigestOfText(kDefaultEngineSignature);
    return SameDigest(digest, signatureDigest_) || SameDigest(digest, defaultDigest);
}

void TDataEngine::Startup(const ShortString& lockFileName, const TServerSettings& serverSettings) {
    LockFileName = lockFileName;
    limits_ = EngineLimitsFor(LargeFileSupport);
    LoadCustomFunctions();
    if (IsServer && !server_) {
        if (!serverFactory_) throw rtl::EDatabaseError("No database server is available to this program");
        server_ = serverFactory_(serverSettings);
    }
    started_ = true;
}

void TDataEngine::StartAdminServer() {
    if (IsServer && server_) server_->StartAdminServer();
}

void TDataEngine::StartMainServer() {
    if (IsServer && server_) server_->StartServer();
}

void TDataEngine::Shutdown() {
    // A server engine's server goes first: its sessions hold files of their
    // own, which end with it. Only a file the process itself still holds
    // keeps the engine running, then without its server.
    server_.reset();
    if (physicalFiles_.HasOpenFile() || memoryFiles_.HasOpenFile())
        throw rtl::EDatabaseError("The engine cannot be shut down while files are open");
    Stop();
}

void TDataEngine::Stop() {
    FreeCustomFunctions();
    server_.reset();
    // In-memory tables end with the engine.
    {
        std::lock_guard lock(physicalFiles_.Section);
        FreePhysicalFiles();
    }
    {
        std::lock_guard lock(memoryFiles_.Section);
        FreeMemoryFiles();
    }
    started_ = false;
}

ShortString TDataEngine::GetTableVersionText(uint8_t version) {
    static constexpr const char* kTexts[] = {"1.00", "1.02", "1.04", "1.08", "2.00", "3.00", "4.00"};
    return IsKnownTableVersion(version) ? ShortString(kTexts[version]) : ShortString();
}

const TCustomFunctionDeclaration* TDataEngine::FindCustomFunction(std::string_view name) const {
    for (const auto& declaration : customFunctions_) {
        if (CompareTextNoCase(declaration->Name, name) == 0) return declaration.get();
    }
    return nullptr;
}

void TDataEngine::FreeCustomFunctions() {
    customFunctions_.clear();
    ++customFunctionGeneration_;
}

void TDataEngine::LoadCustomFunctions() {
    FreeCustomFunctions();
    if (!hooks_.FunctionList) return;
    hooks_.FunctionList(customFunctions_, kMaxCustomFunctions);
    if (customFunctions_.size() > kMaxCustomFunctions) customFunctions_.resize(kMaxCustomFunctions);
}

void TDataEngine::AddSession(std::unique_ptr<IEngineSession> session) {
    std::lock_guard lock(sessionsSection_);
    sessions_.push_back(std::move(session));
}

void TDataEngine::FreeSession(IEngineSession* session) {
    std::lock_guard lock(sessionsSection_);
    const auto found = std::find_if(sessions_.begin(), sessions_.end(),
                                    [session](const auto& item) { return item.get() == session; });
    if (found == sessions_.end()) return;
    // Out of the list before it goes, so its destructor never finds itself listed.
    std::unique_ptr<IEngineSession> freed = std::move(*found);
    sessions_.erase(found);
}

void TDataEngine::FreeSessions() {
    std::lock_guard lock(sessionsSection_);
    while (!sessions_.empty()) {
        std::unique_ptr<IEngineSession> freed = std::move(sessions_.back());
        sessions_.pop_back();
    }
}

std::size_t TDataEngine::SessionCount() {
    std::lock_guard lock(sessionsSection_);
    return sessions_.size();
}

void TDataEngine::GetLocaleFormatSettings(int32_t localeID, rtl::TFormatSettings& settings) {
    settings = LocaleFormatSettings(localeID);
}

// The process-wide settings are read without a lock by conversions that are
// given no settings of their own; callers switch them under the engine section.
void TDataEngine::SaveFormatSettings(rtl::TFormatSettings& settings) {
    settings = rtl::DefaultFormatSettings();
}

void TDataEngine::ApplyFormatSettings(const rtl::TFormatSettings& settings) {
    rtl::SetDefaultFormatSettings(settings);
}

TDataEngine& GetDataEngine() {
    static TDataEngine engine;
    return engine;
}

void RaiseEngineError(uint16_t errorCode, const TErrorContext& context) {
    GetDataEngine().RaiseError(errorCode, context);
}

}  // namespace zeltra
