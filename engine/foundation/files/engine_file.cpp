#include "engine/foundation/files/engine_file.h"

#include "engine/foundation/core/data_engine.h"

namespace zeltra {

TEngineFile::~TEngineFile() {
    Close();
}

void TEngineFile::OpenFile() {
    if (!Exists()) Raise(ZELTRA_OSENOENT);
    ReadOnlyAttribute = false;
    Opened(GetDataEngine().OpenFile(Name, InMemory, Temporary, Hidden, Exclusive, ReadOnly, ReadOnlyAttribute,
                                    FileObj));
}

void TEngineFile::CloseFile() {
    Close();
}

void TEngineFile::CreateFile() {
    Opened(GetDataEngine().CreateFile(Name, InMemory, Temporary, Hidden, FileObj));
}

void TEngineFile::CreateTempFile(const ShortString& directory, const ShortString& extension) {
    Temporary = true;
    ShortString name;
    int32_t handle = GetDataEngine().CreateTempFile(directory, extension, InMemory, Hidden, name, FileObj);
    Check(handle, directory);
    Name = name;
    Opened(handle);
}

void TEngineFile::DeleteFile() {
    Check(GetDataEngine().DeleteFile(Name, InMemory));
}

void TEngineFile::RenameFile(const ShortString& newName) {
    Check(GetDataEngine().RenameFile(Name, InMemory, newName));
    Name = newName;
}

void TEngineFile::SaveToFile(const ShortString& destName, uint8_t level, uint16_t progressStep,
                             const TFileProgressEvent& onProgress, void* progressData) {
    Check(GetDataEngine().SaveFileCopy(&Shared(ZELTRA_READERR), Handle, progressStep, onProgress,
                                       progressData, level, destName, InMemory));
}

void TEngineFile::WriteCopyTo(TEngineFile& dest, uint8_t level, uint16_t progressStep,
                              const TFileProgressEvent& onProgress, void* progressData) {
    Check(GetDataEngine().WriteFileCopy(&Shared(ZELTRA_READERR), Handle, progressStep, onProgress,
                                        progressData, level, dest.Handle, &dest.Shared(ZELTRA_WRITEERR)));
}

void TEngineFile::LoadFromFile(const ShortString& sourceName, uint16_t progressStep,
                               const TFileProgressEvent& onProgress, void* progressData) {
    Check(GetDataEngine().LoadFileCopy(&Shared(ZELTRA_WRITEERR), Handle, progressStep, onProgress,
                                       progressData, sourceName, InMemory),
          Name);
}

void TEngineFile::ReadCopyFrom(TEngineFile& source, int64_t size, uint16_t progressStep,
                               const TFileProgressEvent& onProgress, void* progressData) {
    Check(GetDataEngine().ReadFileCopy(&Shared(ZELTRA_WRITEERR), Handle, progressStep, onProgress,
                                       progressData, size, source.Handle, &source.Shared(ZELTRA_READERR)));
}

void TEngineFile::SkipCopyIn(TEngineFile& source, int64_t size) {
    Check(GetDataEngine().SkipFileCopy(&source.Shared(ZELTRA_READERR), source.Handle, size));
}

int32_t TEngineFile::ReadBuffer(void* buffer, int32_t count, bool allowShort) {
    int32_t n = Shared(ZELTRA_READERR).ReadFile(Handle, buffer, count);
    // A failed read is never a short one.
    if (n < 0 || (n != count && !allowShort)) Raise(ZELTRA_READERR);
    return n;
}

void TEngineFile::WriteBuffer(const void* buffer, int32_t count) {
    if (Shared(ZELTRA_WRITEERR).WriteFile(Handle, buffer, count) != count) Raise(ZELTRA_WRITEERR);
}

void TEngineFile::FlushFile() {
    // A network drive reports writes it could not keep only here: a refused
    // flush must not pass for durable data.
    if (IsOpen && !FileObj->FlushFile(Handle)) Raise(ZELTRA_WRITEERR);
}

bool TEngineFile::LockRegion(bool lock, int64_t offset, int64_t length) {
    if (!IsOpen) return false;
    return lock ? FileObj->LockRegion(offset, length) : FileObj->UnlockRegion(offset, length);
}

int64_t TEngineFile::Seek(int32_t origin, int64_t offset) {
    return IsOpen ? FileObj->SeekFile(Handle, origin, offset) : 0;
}

int64_t TEngineFile::GetSize() {
    if (!IsOpen) return 0;
    // The three seeks are one step for other sessions of the file.
    std::lock_guard section(FileObj->AccessSection());
    int64_t position = Seek(1, 0);
    struct TRestore {
        TEngineFile& File;
        int64_t Position;
        ~TRestore() { File.Seek(0, Position); }
    } restore{*this, position};
    return Seek(2, 0);
}

bool TEngineFile::Exists() {
    return GetDataEngine().FileExists(Name, InMemory);
}

void TEngineFile::EnterAccessSection() {
    if (IsOpen) FileObj->EnterAccessSection();
}

void TEngineFile::LeaveAccessSection() {
    if (IsOpen) FileObj->LeaveAccessSection();
}

namespace {
// Holds a file's access section across a seek and the transfer that follows.
class AccessGuard {
public:
    explicit AccessGuard(TEngineFile& file) : file_(file) { file_.EnterAccessSection(); }
    ~AccessGuard() { file_.LeaveAccessSection(); }
    AccessGuard(const AccessGuard&) = delete;
    AccessGuard& operator=(const AccessGuard&) = delete;

private:
    TEngineFile& file_;
};
}  // namespace

int32_t TEngineFile::ReadAt(int64_t offset, void* buffer, int32_t count) {
    AccessGuard guard(*this);
    if (Seek(0, offset) != offset) Raise(ZELTRA_READERR);
    return ReadBuffer(buffer, count, true);
}

void TEngineFile::WriteAt(int64_t offset, const void* buffer, int32_t count) {
    AccessGuard guard(*this);
    if (Seek(0, offset) != offset) Raise(ZELTRA_WRITEERR);
    WriteBuffer(buffer, count);
}

void TEngineFile::Truncate(int64_t size) {
    AccessGuard guard(*this);
    if (Seek(0, size) != size) Raise(ZELTRA_WRITEERR);
    WriteBuffer(nullptr, 0);
}

void TEngineFile::Close() {
    if (Handle > 0 && FileObj != nullptr) GetDataEngine().CloseFile(FileObj, InMemory, Handle);
    FileObj = nullptr;
    Handle = 0;
    IsOpen = false;
}

void TEngineFile::Opened(int32_t handle) {
    Check(handle);
    Handle = handle;
    IsOpen = true;
}

void TEngineFile::Check(int32_t result, const ShortString& fileName) const {
    if (result < 0) GetDataEngine().RaiseError(static_cast<uint16_t>(-result), {.TableName = fileName});
}

void TEngineFile::Raise(uint16_t code) const {
    GetDataEngine().RaiseError(code, {.TableName = GetFileName()});
}

TBaseFile& TEngineFile::Shared(uint16_t code) const {
    if (!IsOpen || FileObj == nullptr) Raise(code);
    return *FileObj;
}

}  // namespace zeltra
