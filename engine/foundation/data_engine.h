#pragma once
// The engine core object: one per process, reached through GetDataEngine.
// Every failure of the engine leaves through RaiseError.
#include <cstdint>
#include <exception>
#include <mutex>

#include "engine/foundation/engine_error.h"
#include "engine/foundation/error_codes.h"
#include "engine/foundation/request_codes.h"

namespace zeltra {

class TDataEngine {
public:
    TDataEngine() = default;
    TDataEngine(const TDataEngine&) = delete;
    TDataEngine& operator=(const TDataEngine&) = delete;

    // Fills the last-error record and raises EZELTRAEngineError. The pending
    // OS and socket errors of the calling thread go into the record and are reset.
    [[noreturn]] void RaiseError(uint16_t errorCode, const TErrorContext& context = {});

    // The message of a code filled from the last-error record (at most 254 characters).
    std::string GetErrorMessage(uint16_t errorCode);
    ShortString GetErrorName(uint16_t errorCode) const { return ErrorName(errorCode); }
    ShortString GetRequestName(uint16_t requestCode) const { return RequestName(requestCode); }
    // The code of a caught exception; any exception that is not the engine's counts as 11047.
    static uint16_t GetErrorCode(const std::exception& e);

    // Pending failures are per thread, so one thread's failure never lands in
    // the exception another thread raises.
    static void SetPendingOSError(int32_t engineCode) { pendingOSError_ = engineCode; }
    static int32_t PendingOSError() { return pendingOSError_; }
    static void SetPendingSocketError(int32_t socketError) { pendingSocketError_ = socketError; }
    static int32_t PendingSocketError() { return pendingSocketError_; }
    // Maps the calling thread's last operating-system failure to its engine
    // code, keeps it as the pending OS error and returns it.
    static uint16_t CaptureOSError();

    void EnterErrorSection() { errorSection_.lock(); }
    void LeaveErrorSection() { errorSection_.unlock(); }

private:
    // Innermost of the core's sections: a raise may happen under any other and
    // nothing is taken under this one.
    std::mutex errorSection_;
    TEngineLastError lastError_;
    static thread_local int32_t pendingOSError_;
    static thread_local int32_t pendingSocketError_;
};

// The one engine core object of the process.
TDataEngine& GetDataEngine();

}  // namespace zeltra
