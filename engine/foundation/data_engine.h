#pragma once
// The engine core object: one per process, reached through GetDataEngine.
// Every failure of the engine leaves through RaiseError.
#include <cstdint>
#include <exception>
#include <mutex>
#include <string>
#include <vector>

#include "engine/foundation/engine_error.h"
#include "engine/foundation/error_codes.h"
#include "engine/foundation/file_registry.h"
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

    // ---- File registries (file_registry.cpp) ---------------------------------
    // Results: a handle id or 0 for success, a negated engine error code for
    // failure. InMemory selects the registry of the in-memory database.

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
    void ListFiles(bool inMemory, const ShortString& pattern, std::vector<std::string>& list,
                   bool withExtension);
    // Names a new temporary file in directory (a prefix from the thread id, a
    // counter, the extension) and creates it in the same step, so no other
    // thread or process is ever given the same file.
    int32_t CreateTempFile(const ShortString& directory, const ShortString& extension, bool inMemory,
                           bool hidden, ShortString& name, TBaseFile*& fileObj);
    int32_t CreateFile(const ShortString& name, bool inMemory, bool temporary, bool hidden,
                       TBaseFile*& fileObj);
    int32_t OpenFile(const ShortString& name, bool inMemory, bool temporary, bool hidden, bool exclusive,
                     bool& readOnly, bool& readOnlyAttribute, TBaseFile*& fileObj);
    int32_t CloseFile(TBaseFile* fileObj, bool inMemory, int32_t handle);
    int32_t RenameFile(const ShortString& oldName, bool inMemory, const ShortString& newName);
    int32_t DeleteFile(const ShortString& name, bool inMemory);

private:
    TFileRegistry& Registry(bool inMemory) { return inMemory ? memoryFiles_ : physicalFiles_; }

    TFileRegistry physicalFiles_;
    TFileRegistry memoryFiles_;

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
