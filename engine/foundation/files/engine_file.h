#pragma once
// A named file as one client (a table file, the lock file, a backup, an
// import or export file) sees it: its own handle on the shared file object of
// the registry, and operations that raise the engine's errors instead of
// returning codes. It holds no lock itself: a client that seeks and then reads
// or writes holds the access section around both, because other sessions
// move the same position of a file on disk.
#include <cstdint>
#include <vector>

#include "engine/foundation/files/buffered_file_services.h"
#include "engine/foundation/files/file_copy.h"
#include "engine/foundation/files/shared_file.h"

namespace zeltra {

// The file under a buffered file: its positional transfers do the seek and the
// read or write inside the access section.
class TEngineFile : public IBufferedFileIO {
public:
    TEngineFile() = default;
    virtual ~TEngineFile();
    TEngineFile(const TEngineFile&) = delete;
    TEngineFile& operator=(const TEngineFile&) = delete;

    // The name error messages show; table files answer their table's name.
    virtual ShortString GetFileName() const { return Name; }
    // Raises 11010 naming the file when it does not exist.
    virtual void OpenFile();
    virtual void CloseFile();
    // Empties an existing file; a file on disk is held exclusively until closed.
    virtual void CreateFile();
    // As CreateFile, but only when there is no such file: an existing one is
    // left as it is and fails with 11013, so of several creators exactly one
    // succeeds.
    void CreateNewFile();
    virtual void DeleteFile();
    // Deletes the open file and closes it, closed also when the delete
    // fails; on the disk the file must be held exclusively, so that nobody
    // takes its name in between, as after a close and then a delete.
    void DeleteAndClose();
    virtual void RenameFile(const ShortString& newName);
    // A whole copy into a new file, or into dest at its position; level 0
    // writes the bytes as they are, 1-9 compresses each 64 KB block.
    virtual void SaveToFile(const ShortString& destName, uint8_t level, uint16_t progressStep,
                            const TFileProgressEvent& onProgress, void* progressData);
    virtual void WriteCopyTo(TEngineFile& dest, uint8_t level, uint16_t progressStep,
                             const TFileProgressEvent& onProgress, void* progressData);
    // Replaces the contents with a copy: the whole of a stand-alone copy, or
    // the copy of a size-byte file at the source's position. A stand-alone
    // copy is read through first, so a damaged one leaves the file as it was.
    virtual void LoadFromFile(const ShortString& sourceName, uint16_t progressStep,
                              const TFileProgressEvent& onProgress, void* progressData);
    virtual void ReadCopyFrom(TEngineFile& source, int64_t size, uint16_t progressStep,
                              const TFileProgressEvent& onProgress, void* progressData);
    // Moves the source past the copy of a size-byte file.
    virtual void SkipCopyIn(TEngineFile& source, int64_t size);
    // Bytes read at the position; fewer than count raise 9217 unless allowShort.
    virtual int32_t ReadBuffer(void* buffer, int32_t count, bool allowShort);
    // Count 0 ends the file at the position.
    virtual void WriteBuffer(const void* buffer, int32_t count);
    // Raises 9218 when the system cannot make the written data durable: a
    // network drive reports writes it could not keep only here.
    virtual void FlushFile();

    // Names and creates a new temporary file in directory (see TDataEngine::CreateTempFile).
    void CreateTempFile(const ShortString& directory, const ShortString& extension);
    bool LockRegion(bool lock, int64_t offset, int64_t length);
    // Many one-byte regions at once (TBaseFile::LockBytes, UnlockBytes); a closed file locks and releases
    // none.
    bool LockBytes(int64_t offset, int64_t count);
    int32_t UnlockBytes(std::span<const int64_t> offsets);
    // Origin 0 from the beginning, 1 from the position, 2 from the end; 0
    // for a closed file. A failed seek raises its error.
    int64_t Seek(int32_t origin, int64_t offset);
    // Leaves the position where it was.
    int64_t GetSize();
    bool Exists();
    void EnterAccessSection();
    void LeaveAccessSection();

    // Positional transfers for the buffered file above; short reads come back short.
    int32_t ReadAt(int64_t offset, void* buffer, int32_t count) override;
    void WriteAt(int64_t offset, const void* buffer, int32_t count) override;
    void Truncate(int64_t size) override;
    void FlushToDisk() override { FlushFile(); }
    bool OpenedExclusive() const override { return Exclusive; }

    bool InMemory = false;
    TBaseFile* FileObj = nullptr;
    ShortString Name;
    int32_t Handle = 0;
    bool Exclusive = false;
    bool ReadOnly = false;  // asked for before an open, reported back after it
    bool ReadOnlyAttribute = false;
    bool IsOpen = false;
    bool Temporary = false;
    bool Hidden = false;

private:
    void Create(os::TCreateMode mode);
    void Close();
    void Opened(const TFileResult<int32_t>& handle);
    // Raises the engine error of a failed result, naming the file by
    // fileName, by default its GetFileName.
    template <typename T>
    void Check(const TFileResult<T>& result, const ShortString& fileName) const {
        if (!result) Raise(result.Error(), fileName);
    }
    template <typename T>
    void Check(const TFileResult<T>& result) const {
        Check(result, GetFileName());
    }
    [[noreturn]] void Raise(const TFileError& error, const ShortString& fileName) const;
    [[noreturn]] void Raise(uint16_t code) const { Raise(TFileError{code}, GetFileName()); }
    // The shared object of an open file; raises code naming the file when closed.
    TBaseFile& Shared(uint16_t code) const;
};

// A small file written or read whole in one go (a journal, a note): written
// over whatever the name held, flushed when asked; read to its end.
void WriteWholeFile(const ShortString& name, bool inMemory, const std::vector<uint8_t>& bytes, bool flush);
std::vector<uint8_t> ReadWholeFile(const ShortString& name, bool inMemory);
// The bytes written at offset of an open file, in pieces a call can take.
void WriteInPieces(TEngineFile& file, int64_t offset, const std::vector<uint8_t>& bytes);
// What an open file holds, from its start to its end.
std::vector<uint8_t> ReadAllOf(TEngineFile& file);

}  // namespace zeltra
