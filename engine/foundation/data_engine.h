#pragma once
// The engine core object: one per process, reached through GetDataEngine.
// Every failure of the engine leaves through RaiseError.
#include <cstdint>
#include <exception>
#include <mutex>

#include "engine/foundation/data_locale.h"
#include "engine/foundation/engine_error.h"
#include "engine/foundation/error_codes.h"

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
    // The code of a caught exception; any exception that is not the engine's counts as 11047.
    static uint16_t GetErrorCode(const std::exception& e);

    // Pending failures are per thread, so one thread's failure never lands in
    // the exception another thread raises.
    static void SetPendingOSError(int32_t engineCode) { pendingOSError_ = engineCode; }
    static int32_t PendingOSError() { return pendingOSError_; }
    static void SetPendingSocketError(int32_t socketError) { pendingSocketError_ = socketError; }
    static int32_t PendingSocketError() { return pendingSocketError_; }

    void EnterErrorSection() { errorSection_.lock(); }
    void LeaveErrorSection() { errorSection_.unlock(); }

    // Locales and format settings.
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

private:
    TDataLocales locales_{*this};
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
