/*
 * Gives one file of the data engine an object that raises engine errors instead of returning
 * results. Opening and creating go through the engine, which supplies a handle and fills FileObj;
 * Opened then marks the object open. Reads, writes and whole-file copies reach the file through
 * Shared, which raises when nothing is open, while flushes, locks, seeks and size queries on a
 * closed file quietly do nothing. Close resets the state, so the object can be opened again. The
 * free functions at the end move whole files in bounded pieces.
 */
#include "engine/foundation/files/engine_file.h"

#include <algorithm>

#include "engine/foundation/core/data_engine.h"
#include "platform/os/os_files.h"

namespace zeltra {

TEngineFile::~TEngineFile() {
    Close();
}

void TEngineFile::OpenFile() {
    // Cleared before the call, so that an answer left by an earlier open does not survive this
    // one.
    ReadOnlyAttribute = false;
    const TFileResult<int32_t> handle = GetDataEngine().OpenFile(Name, InMemory, Temporary, Hidden, Exclusive,
                                                                 ReadOnly, ReadOnlyAttribute, FileObj);
    // A successful open shows that the file is there; only a failed one is
    // asked whether it is, so that a missing file is told as such. A FIFO,
    // device or socket under the name is there, refused by the open.
    if (!handle && !Exists() && (InMemory || !os::IsOSSpecialFile(Name.view()))) Raise(ZELTRA_OSENOENT);
    // Any other failure, such as a file that exists but cannot be opened, is raised from here with
    // its own error.
    Opened(handle);
}

void TEngineFile::CloseFile() {
    Close();
}

void TEngineFile::CreateFile() {
    Create(Temporary ? os::TCreateMode::Temporary : os::TCreateMode::Replace);
}

void TEngineFile::CreateNewFile() {
    Create(os::TCreateMode::New);
}

void TEngineFile::Create(os::TCreateMode mode) {
    Opened(GetDataEngine().CreateFile(Name, InMemory, mode, Hidden, FileObj));
}

void TEngineFile::CreateTempFile(const ShortString& directory, const ShortString& extension) {
    Temporary = true;
    ShortString name;
    TFileResult<int32_t> handle =
        GetDataEngine().CreateTempFile(directory, extension, InMemory, Hidden, name, FileObj);
    // No file name is settled if this fails, so the error names the directory instead. Name takes
    // the generated name only after success.
    Check(handle, directory);
    Name = name;
    Opened(handle);
}

void TEngineFile::DeleteFile() {
    Check(GetDataEngine().DeleteFile(Name, InMemory));
}

void TEngineFile::DeleteAndClose() {
    // Shared raises before anything is deleted when the file is not open.
    const TFileResult<> deleted = GetDataEngine().DeleteOpenFile(&Shared(ZELTRA_OSENOENT), InMemory, Handle);
    // The delete closed the handle: nothing is left to close.
    if (deleted) Handle = 0;
    // After a failed delete the handle is still set and is closed here. The error is raised last,
    // so the object ends up closed either way.
    Close();
    Check(deleted);
}

void TEngineFile::RenameFile(const ShortString& newName) {
    Check(GetDataEngine().RenameFile(Name, InMemory, newName));
    // Reached only when the rename succeeded; after a failure Name still matches the file on disk.
    Name = newName;
}

void TEngineFile::SaveToFile(const ShortString& destName, uint8_t level, uint16_t progressStep,
                             const TFileProgressEvent& onProgress, void* progressData) {
    // The code given to Shared is the error for a file that is not open: a read error here, where
    // this file is the source, and a write error in the loads, where it is the target.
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
    TFileResult<int32_t> n = Shared(ZELTRA_READERR).ReadFile(Handle, buffer, count);
    Check(n);
    // With count 512 and 100 bytes left, a caller that allows short reads gets 100; for others it
    // is a read error.
    if (n.Value() != count && !allowShort) Raise(ZELTRA_READERR);
    return n.Value();
}

void TEngineFile::WriteBuffer(const void* buffer, int32_t count) {
    Check(Shared(ZELTRA_WRITEERR).WriteFile(Handle, buffer, count));
}

void TEngineFile::FlushFile() {
    if (IsOpen) Check(FileObj->FlushFile(Handle));
}

bool TEngineFile::LockRegion(bool lock, int64_t offset, int64_t length) {
    // False also answers an unlock on a closed file.
    if (!IsOpen) return false;
    return lock ? FileObj->LockRegion(offset, length) : FileObj->UnlockRegion(offset, length);
}

bool TEngineFile::LockBytes(int64_t offset, int64_t count) {
    return IsOpen && FileObj->LockBytes(offset, count);
}

int32_t TEngineFile::UnlockBytes(std::span<const int64_t> offsets) {
    return IsOpen ? FileObj->UnlockBytes(offsets) : 0;
}

int64_t TEngineFile::Seek(int32_t origin, int64_t offset) {
    if (!IsOpen) return 0;
    TFileResult<int64_t> position = FileObj->SeekFile(Handle, origin, offset);
    Check(position);
    return position.Value();
}

int64_t TEngineFile::GetSize() {
    if (!IsOpen) return 0;
    TFileResult<int64_t> size = FileObj->GetSize();
    Check(size);
    return size.Value();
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
    // The file must stay open while a guard lives: leaving is skipped once IsOpen is false, so a
    // Close in between would leave the section held.
    explicit AccessGuard(TEngineFile& file) : file_(file) { file_.EnterAccessSection(); }
    ~AccessGuard() { file_.LeaveAccessSection(); }
    AccessGuard(const AccessGuard&) = delete;
    AccessGuard& operator=(const AccessGuard&) = delete;

private:
    TEngineFile& file_;
};
}  // namespace

int32_t TEngineFile::ReadAt(int64_t offset, void* buffer, int32_t count) {
    // The offset travels with the call, so no seek and no guard are needed. A short count is
    // returned to the caller, not raised.
    TFileResult<int32_t> n = Shared(ZELTRA_READERR).ReadFileAt(Handle, offset, buffer, count);
    Check(n);
    return n.Value();
}

void TEngineFile::WriteAt(int64_t offset, const void* buffer, int32_t count) {
    Check(Shared(ZELTRA_WRITEERR).WriteFileAt(Handle, offset, buffer, count));
}

void TEngineFile::Truncate(int64_t size) {
    // Seek and write share the handle's position; another thread moving it between them would cut
    // the file at the wrong place.
    AccessGuard guard(*this);
    // On a closed file Seek returns 0, so a size of 100 raises here, while size 0 passes and
    // WriteBuffer raises the same error through Shared.
    if (Seek(0, size) != size) Raise(ZELTRA_WRITEERR);
    // The write of zero bytes is what ends the file at the position just set.
    WriteBuffer(nullptr, 0);
}

void TEngineFile::Close() {
    // Closing writes nothing; a temporary file that cannot be deleted is left behind.
    if (Handle > 0 && FileObj != nullptr) (void)GetDataEngine().CloseFile(FileObj, InMemory, Handle);
    FileObj = nullptr;
    Handle = 0;
    IsOpen = false;
}

void TEngineFile::Opened(const TFileResult<int32_t>& handle) {
    // Raises before IsOpen is set, so a failed open leaves the object closed.
    Check(handle);
    Handle = handle.Value();
    IsOpen = true;
}

void TEngineFile::Raise(const TFileError& error, const ShortString& fileName) const {
    GetDataEngine().RaiseError(error.Code, {.TableName = fileName, .OSErrorCode = error.OSCode});
}

TBaseFile& TEngineFile::Shared(uint16_t code) const {
    if (!IsOpen || FileObj == nullptr) Raise(code);
    return *FileObj;
}

namespace {

// Whole files are written and read in pieces of at most this much.
constexpr std::size_t kWholeFilePiece = 1 << 20;

}  // namespace

// The file closes with its object, also when a transfer raises.
void WriteWholeFile(const ShortString& name, bool inMemory, const std::vector<uint8_t>& bytes, bool flush) {
    TEngineFile file;
    file.Name = name;
    file.InMemory = inMemory;
    file.CreateFile();
    WriteInPieces(file, 0, bytes);
    if (flush) file.FlushFile();
}

void WriteInPieces(TEngineFile& file, int64_t offset, const std::vector<uint8_t>& bytes) {
    // 2.5 MiB goes out as pieces at 0, 1 MiB and 2 MiB, the last of 512 KiB. Each count therefore
    // fits int32_t, and empty input writes nothing.
    for (std::size_t at = 0; at < bytes.size(); at += kWholeFilePiece) {
        const std::size_t count = std::min(kWholeFilePiece, bytes.size() - at);
        file.WriteAt(offset + static_cast<int64_t>(at), bytes.data() + at, static_cast<int32_t>(count));
    }
}

std::vector<uint8_t> ReadWholeFile(const ShortString& name, bool inMemory) {
    TEngineFile file;
    file.Name = name;
    file.InMemory = inMemory;
    file.ReadOnly = true;
    file.OpenFile();
    return ReadAllOf(file);
}

std::vector<uint8_t> ReadAllOf(TEngineFile& file) {
    // The size is taken once: bytes appended during the read are not picked up.
    std::vector<uint8_t> bytes(static_cast<std::size_t>(file.GetSize()));
    for (std::size_t at = 0; at < bytes.size(); at += kWholeFilePiece) {
        const std::size_t count = std::min(kWholeFilePiece, bytes.size() - at);
        const int32_t read =
            file.ReadAt(static_cast<int64_t>(at), bytes.data() + at, static_cast<int32_t>(count));
        // The file ended earlier than its size said, so the unread, zero-filled tail is cut off
        // rather than returned as data.
        if (static_cast<std::size_t>(read) < count) {
            bytes.resize(at + static_cast<std::size_t>(read));
            break;
        }
    }
    return bytes;
}

}  // namespace zeltra
