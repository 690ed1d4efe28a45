#include "engine/foundation/data_engine.h"

#include "platform/os/os_errors.h"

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

uint16_t TDataEngine::CaptureOSError() {
    uint16_t code = os::OSErrorToEngineError();
    SetPendingOSError(code);
    return code;
}

uint16_t TDataEngine::GetErrorCode(const std::exception& e) {
    if (auto* engineError = dynamic_cast<const EZELTRAEngineError*>(&e)) return engineError->ErrorCode;
    return ZELTRA_OSUNKNOWN;
}

TDataEngine& GetDataEngine() {
    static TDataEngine engine;
    return engine;
}

}  // namespace zeltra
