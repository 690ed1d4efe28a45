#include "engine/foundation/data_engine.h"

#include "engine/foundation/locale_format_settings.h"

namespace zeltra {

thread_local int32_t TDataEngine::pendingOSError_ = 0;
thread_local int32_t TDataEngine::pendingSocketError_ = 0;

void TDataEngine::RaiseError(uint16_t errorCode, const TErrorContext& context) {
    std::lock_guard lock(errorSection_);
    lastError_ = TEngineLastError{};
    lastError_.ErrorCode = errorCode;
    lastError_.OSErrorCode = pendingOSError_;
    lastError_.SocketErrorCode = pendingSocketError_;
    lastError_.Context = context;
    pendingOSError_ = 0;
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

}  // namespace zeltra
