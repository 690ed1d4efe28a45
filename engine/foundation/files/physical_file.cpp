#include "engine/foundation/files/physical_file.h"

#include "engine/foundation/core/error_codes.h"

namespace zeltra {

namespace {

// The failure of an operation whose own result carries no value to report.
TFileResult<> Status(const os::TOSStatus& status, uint16_t code) {
    if (status) return {};
    return OSFailureAs(code, status.Error());
}

}  // namespace

TPhysicalFile::~TPhysicalFile() {
    CloseOSHandle();
}

TFileResult<int64_t> TPhysicalFile::GetSize() {
    std::lock_guard lock(accessSection_);
    os::TOSResult<int64_t> size = os::SeekOSFile(OSHandle, os::soEnd, 0);
    if (!size) return OSFailure(size.Error());
    return size.Value();
}

TFileResult<int32_t> TPhysicalFile::CreateFile() {
    std::lock_guard lock(accessSection_);
    os::TOSResult<os::TOSFileHandle> osHandle = os::CreateOSFile(Name, CreateMode, Hidden);
    if (!osHandle) return OSFailure(osHandle.Error());
    return AdoptCreatedFile(osHandle.Value());
}

TFileResult<int32_t> TPhysicalFile::AdoptCreatedFile(os::TOSFileHandle osHandle) {
    std::lock_guard lock(accessSection_);
    CloseOSHandle();
    OSHandle = osHandle;
    return TBaseFile::CreateFile();
}

TFileResult<int32_t> TPhysicalFile::OpenFile() {
    std::lock_guard lock(accessSection_);
    if (OpenCount == 0) {
        os::TOSResult<bool> attribute = os::GetReadOnlyAttribute(Name);
        if (!attribute) return OSFailure(attribute.Error());
        ReadOnlyAttribute = attribute.Value();
        if (ReadOnlyAttribute) ReadOnly = true;
        os::TOSResult<os::TOSFileHandle> osHandle =
            os::OpenOSFile(Name, ReadOnly, Exclusive, Temporary, Hidden);
        if (!osHandle && !ReadOnly) {
            osHandle = os::OpenOSFile(Name, true, Exclusive, Temporary, Hidden);
            if (osHandle) ReadOnly = true;
        }
        if (!osHandle) return OSFailure(osHandle.Error());
        OSHandle = osHandle.Value();
    }
    return TBaseFile::OpenFile();
}

void TPhysicalFile::CloseFile(int32_t handle) {
    std::lock_guard lock(accessSection_);
    TBaseFile::CloseFile(handle);
    if (OpenCount == 0) CloseOSHandle();
}

TFileResult<> TPhysicalFile::RenameFile(const ShortString& newName) {
    std::lock_guard lock(accessSection_);
    os::TOSStatus renamed = os::RenameOSFile(Name, newName);
    if (!renamed) return OSFailure(renamed.Error());
    return TBaseFile::RenameFile(newName);
}

TFileResult<> TPhysicalFile::DeleteFile() {
    std::lock_guard lock(accessSection_);
    os::TOSStatus deleted = os::DeleteOSFile(Name);
    if (!deleted) return OSFailure(deleted.Error());
    return {};
}

TFileResult<int32_t> TPhysicalFile::ReadFile(int32_t handle, void* buffer, int32_t count) {
    std::lock_guard lock(accessSection_);
    if (FindHandle(handle) < 0) return UnknownHandle();
    os::TOSResult<int32_t> n = os::ReadOSFile(OSHandle, buffer, count);
    if (!n) return OSFailureAs(ZELTRA_READERR, n.Error());
    return n.Value();
}

TFileResult<int32_t> TPhysicalFile::ReadFileAt(int32_t handle, int64_t offset, void* buffer, int32_t count) {
    std::lock_guard lock(accessSection_);
    if (FindHandle(handle) < 0) return UnknownHandle();
    os::TOSResult<int32_t> n = os::ReadOSFileAt(OSHandle, offset, buffer, count);
    if (!n) return OSFailureAs(ZELTRA_READERR, n.Error());
    return n.Value();
}

TFileResult<> TPhysicalFile::WriteFile(int32_t handle, const void* buffer, int32_t count) {
    std::lock_guard lock(accessSection_);
    if (FindHandle(handle) < 0) return UnknownHandle();
    // A failed truncation must not pass for a done one.
    if (count == 0) return Status(os::TruncateOSFile(OSHandle), ZELTRA_WRITEERR);
    return Status(os::WriteOSFile(OSHandle, buffer, count), ZELTRA_WRITEERR);
}

TFileResult<> TPhysicalFile::FlushFile(int32_t handle) {
    std::lock_guard lock(accessSection_);
    if (FindHandle(handle) < 0) return UnknownHandle();
    // A network drive reports writes it could not keep only here: a refused
    // flush must not pass for durable data.
    return Status(os::FlushOSFile(OSHandle), ZELTRA_WRITEERR);
}

TFileResult<int64_t> TPhysicalFile::SeekFile(int32_t handle, int32_t origin, int64_t offset) {
    std::lock_guard lock(accessSection_);
    if (FindHandle(handle) < 0) return UnknownHandle();
    os::TOSResult<int64_t> position = os::SeekOSFile(OSHandle, origin, offset);
    if (!position) return OSFailure(position.Error());
    return position.Value();
}

bool TPhysicalFile::LockRegion(int64_t offset, int64_t length) {
    std::lock_guard lock(accessSection_);
    return static_cast<bool>(os::LockOSFile(OSHandle, offset, length));
}

bool TPhysicalFile::UnlockRegion(int64_t offset, int64_t length) {
    std::lock_guard lock(accessSection_);
    return static_cast<bool>(os::UnlockOSFile(OSHandle, offset, length));
}

void TPhysicalFile::CloseOSHandle() {
    // Closing after the last flush loses nothing: what had to be durable was
    // flushed and its failure reported then.
    if (OSHandle >= 0) (void)os::CloseOSFile(OSHandle);
    OSHandle = os::kInvalidOSFileHandle;
}

}  // namespace zeltra
