#include "engine/foundation/files/physical_file.h"

#include "engine/foundation/core/data_engine.h"

namespace zeltra {

TPhysicalFile::~TPhysicalFile() {
    CloseOSHandle();
}

int64_t TPhysicalFile::GetSize() {
    std::lock_guard lock(accessSection_);
    int64_t size = os::SeekOSFile(OSHandle, os::soEnd, 0);
    return size < 0 ? Failure() : size;
}

int32_t TPhysicalFile::CreateFile() {
    std::lock_guard lock(accessSection_);
    os::TOSFileHandle osHandle = os::CreateOSFile(Name, Temporary, Hidden);
    if (osHandle < 0) return Failure();
    return AdoptCreatedFile(osHandle);
}

int32_t TPhysicalFile::AdoptCreatedFile(os::TOSFileHandle osHandle) {
    std::lock_guard lock(accessSection_);
    CloseOSHandle();
    OSHandle = osHandle;
    return TBaseFile::CreateFile();
}

int32_t TPhysicalFile::OpenFile() {
    std::lock_guard lock(accessSection_);
    if (OpenCount == 0) {
        ReadOnlyAttribute = false;
        int32_t attribute = os::GetReadOnlyAttribute(Name);
        if (attribute < 0) return Failure();
        if (attribute == 1) ReadOnly = ReadOnlyAttribute = true;
        OSHandle = os::OpenOSFile(Name, ReadOnly, Exclusive, Temporary, Hidden);
        if (OSHandle < 0) {
            if (ReadOnly) return Failure();
            OSHandle = os::OpenOSFile(Name, true, Exclusive, Temporary, Hidden);
            if (OSHandle < 0) return Failure();
            ReadOnly = true;
        }
    }
    return TBaseFile::OpenFile();
}

void TPhysicalFile::CloseFile(int32_t handle) {
    std::lock_guard lock(accessSection_);
    TBaseFile::CloseFile(handle);
    if (OpenCount == 0) CloseOSHandle();
}

int32_t TPhysicalFile::RenameFile(const ShortString& newName) {
    std::lock_guard lock(accessSection_);
    if (!os::RenameOSFile(Name, newName)) return Failure();
    return TBaseFile::RenameFile(newName);
}

int32_t TPhysicalFile::DeleteFile() {
    std::lock_guard lock(accessSection_);
    return os::DeleteOSFile(Name) ? 0 : Failure();
}

int32_t TPhysicalFile::ReadFile(int32_t handle, void* buffer, int32_t count) {
    std::lock_guard lock(accessSection_);
    if (FindHandle(handle) < 0) return 0;
    int32_t n = os::ReadOSFile(OSHandle, buffer, count);
    if (n < 0) TDataEngine::CaptureOSError();
    return n;
}

int32_t TPhysicalFile::WriteFile(int32_t handle, const void* buffer, int32_t count) {
    std::lock_guard lock(accessSection_);
    if (FindHandle(handle) < 0) return 0;
    if (count == 0) {
        // A failed truncation must not pass for a done one.
        if (os::TruncateOSFile(OSHandle)) return 0;
        TDataEngine::CaptureOSError();
        return -1;
    }
    int32_t n = os::WriteOSFile(OSHandle, buffer, count);
    if (n < 0) TDataEngine::CaptureOSError();
    return n;
}

bool TPhysicalFile::FlushFile(int32_t) {
    std::lock_guard lock(accessSection_);
    return os::FlushOSFile(OSHandle);
}

int64_t TPhysicalFile::SeekFile(int32_t handle, int32_t origin, int64_t offset) {
    std::lock_guard lock(accessSection_);
    if (FindHandle(handle) < 0) return 0;
    int64_t position = os::SeekOSFile(OSHandle, origin, offset);
    if (position < 0) TDataEngine::CaptureOSError();
    return position;
}

bool TPhysicalFile::LockRegion(int64_t offset, int64_t length) {
    std::lock_guard lock(accessSection_);
    return os::LockOSFile(OSHandle, offset, length);
}

bool TPhysicalFile::UnlockRegion(int64_t offset, int64_t length) {
    std::lock_guard lock(accessSection_);
    return os::UnlockOSFile(OSHandle, offset, length);
}

int32_t TPhysicalFile::Failure() {
    return -static_cast<int32_t>(TDataEngine::CaptureOSError());
}

void TPhysicalFile::CloseOSHandle() {
    if (OSHandle >= 0) os::CloseOSFile(OSHandle);
    OSHandle = os::kInvalidOSFileHandle;
}

}  // namespace zeltra
