#pragma once
// The one object per file name that every session and thread of the process
// shares. It hands each open a handle of its own and keeps the bookkeeping
// common to files on disk and in memory; the subclasses store the bytes.
//
// Below the engine file, failures are results, not exceptions (file_result.h):
// nothing here raises, and no count or position stands for a failure. Every
// operation runs inside the access section, which callers also hold around a
// seek and the read or write that follows it.
#include <cstdint>
#include <mutex>
#include <span>
#include <vector>

#include "engine/foundation/files/file_result.h"
#include "platform/os/os_file_system.h"
#include "platform/rtl/short_string.h"

namespace zeltra {

class TDataEngine;
using rtl::ShortString;

struct TLockRegion {
    int64_t Start;
    int64_t End;  // Start + Length - 1
    int64_t Length;
};

struct TFileHandleEntry {
    int32_t Id;
    int64_t Position;
};

class TBaseFile {
public:
    explicit TBaseFile(TDataEngine& engine);
    virtual ~TBaseFile() = default;
    TBaseFile(const TBaseFile&) = delete;
    TBaseFile& operator=(const TBaseFile&) = delete;

    virtual TFileResult<int64_t> GetSize();
    // Both give the new handle's id. An unknown handle fails every operation
    // on it with 11014.
    virtual TFileResult<int32_t> CreateFile();
    virtual TFileResult<int32_t> OpenFile();
    virtual void CloseFile(int32_t handle);
    virtual TFileResult<> RenameFile(const ShortString& newName);
    virtual TFileResult<> DeleteFile();
    // Deletes the file while its one handle stays open (TDataEngine::DeleteOpenFile).
    virtual TFileResult<> DeleteHeldFile();
    // Bytes read at the handle's position: all count of them, fewer only
    // where the file ends.
    virtual TFileResult<int32_t> ReadFile(int32_t handle, void* buffer, int32_t count) = 0;
    // The same from Offset; the handle's position afterwards is unspecified.
    // A seek and a read unless the file has a single call for it.
    virtual TFileResult<int32_t> ReadFileAt(int32_t handle, int64_t offset, void* buffer, int32_t count);
    // All count bytes at the handle's position; count 0 ends the file there.
    virtual TFileResult<> WriteFile(int32_t handle, const void* buffer, int32_t count) = 0;
    // The same at Offset; the handle's position afterwards is unspecified.
    // A seek and a write unless the file has a single call for it.
    virtual TFileResult<> WriteFileAt(int32_t handle, int64_t offset, const void* buffer, int32_t count);
    virtual TFileResult<> FlushFile(int32_t handle);
    // Origin 0 from the beginning, 1 from the position, 2 from the end; the new position.
    virtual TFileResult<int64_t> SeekFile(int32_t handle, int32_t origin, int64_t offset);
    virtual bool LockRegion(int64_t offset, int64_t length);
    virtual bool UnlockRegion(int64_t offset, int64_t length);
    // The count one-byte regions from offset on, each released on its own
    // afterwards: all of them or, refused, none.
    virtual bool LockBytes(int64_t offset, int64_t count);
    // Releases the one-byte regions at offsets (ascending), each locked
    // before; the count of the first ones released, all of them but for a failure.
    virtual int32_t UnlockBytes(std::span<const int64_t> offsets);

    void EnterRegionSection() { regionSection_.lock(); }
    void LeaveRegionSection() { regionSection_.unlock(); }
    void EnterAccessSection() { accessSection_.lock(); }
    void LeaveAccessSection() { accessSection_.unlock(); }
    std::recursive_mutex& AccessSection() { return accessSection_; }

    // Index into the handle list, -1 when unknown.
    int32_t FindHandle(int32_t handle) const;
    // Binary search by start offset: index of the region found, else the insertion point.
    bool FindRegion(int32_t& index, int64_t offset) const;
    void FreeRegions();
    void FreeHandles();

    int32_t RegionCount() const { return static_cast<int32_t>(regions_.size()); }

    TDataEngine& Engine;
    bool Exclusive = false;
    bool ReadOnly = false;
    bool ReadOnlyAttribute = false;
    bool Temporary = false;
    // The engine's own file beside the tables (the lock file): opened only
    // under its own name, never through a symbolic link, which anyone who
    // shares its folder could plant to lead to another file of this user's.
    bool Hidden = false;
    // What the next CreateFile does with a file on disk that exists.
    os::TCreateMode CreateMode = os::TCreateMode::Replace;
    ShortString Name;
    int64_t Size = 0;
    uint16_t OpenCount = 0;

protected:
    // A new handle at position 0; its id.
    int32_t AddHandle();
    // The handle's entry, nullptr when unknown.
    TFileHandleEntry* HandleEntry(int32_t handle);
    static TFileError UnknownHandle();
    // Advances the handle past the bytes a read at its position can take and
    // returns their count; start is the old position.
    int32_t AdvanceRead(TFileHandleEntry& entry, int32_t count, int64_t& start);
    // The same for a write: the file grows to cover it; count 0 truncates.
    int32_t AdvanceWrite(TFileHandleEntry& entry, int32_t count, int64_t& start);

    std::recursive_mutex regionSection_;
    std::recursive_mutex accessSection_;

private:
    std::vector<TLockRegion> regions_;
    std::vector<TFileHandleEntry> handles_;
    int32_t lastHandle_ = 0;
};

}  // namespace zeltra
