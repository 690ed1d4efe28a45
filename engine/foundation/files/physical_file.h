#pragma once
// A file on disk: all handles of the process share one operating-system
// handle, and so one file position, which is why callers hold the access
// section around a seek and the read or write after it. Lock regions are the
// operating system's byte-range locks. Operating-system failures come back as
// results carrying their engine codes (file_result.h).
//
// A sync that failed is never simply tried again: the next one first writes
// again everything given to the file since its last good sync
// (unsynced_writes.h), and while that cannot be done every sync fails.
#include <cstdint>

#include "engine/foundation/files/shared_file.h"
#include "engine/foundation/files/unsynced_writes.h"
#include "platform/os/os_files.h"

namespace zeltra {

class TEngineFile;

class TPhysicalFile : public TBaseFile {
public:
    explicit TPhysicalFile(TDataEngine& engine) : TBaseFile(engine) {}
    ~TPhysicalFile() override;

    // Asked of the open file, without a seek: the shared position stays.
    TFileResult<int64_t> GetSize() override;
    TFileResult<int32_t> CreateFile() override;
    // Takes over a handle the operating system has just created for Name and
    // adds the first handle, as CreateFile does.
    TFileResult<int32_t> AdoptCreatedFile(os::TOSFileHandle osHandle);
    // The first open opens the operating-system file; a refused read/write
    // open falls back to reading only and reports it through ReadOnly.
    TFileResult<int32_t> OpenFile() override;
    void CloseFile(int32_t handle) override;
    TFileResult<> RenameFile(const ShortString& newName) override;
    TFileResult<> DeleteFile() override;
    TFileResult<> DeleteHeldFile() override;
    // A failed read is 9217 and a failed write or truncation 9218, with the
    // operating-system failure as their detail.
    TFileResult<int32_t> ReadFile(int32_t handle, void* buffer, int32_t count) override;
    // One positioned read of the system, without a seek.
    TFileResult<int32_t> ReadFileAt(int32_t handle, int64_t offset, void* buffer, int32_t count) override;
    TFileResult<> WriteFile(int32_t handle, const void* buffer, int32_t count) override;
    // One positioned write of the system, without a seek; count 0 is a truncation there.
    TFileResult<> WriteFileAt(int32_t handle, int64_t offset, const void* buffer, int32_t count) override;
    TFileResult<> FlushFile(int32_t handle) override;
    TFileResult<int64_t> SeekFile(int32_t handle, int32_t origin, int64_t offset) override;
    bool LockRegion(int64_t offset, int64_t length) override;
    bool UnlockRegion(int64_t offset, int64_t length) override;
    // In as few system calls as the regions of this process allow.
    bool LockBytes(int64_t offset, int64_t count) override;
    int32_t UnlockBytes(std::span<const int64_t> offsets) override;
    // What was written and not yet synced may have been changed by another
    // process since: a sync that fails cannot write it again, and then every
    // later sync fails too, until the file is opened anew.
    void ForgetUnsyncedWrites();

    os::TOSFileHandle OSHandle = os::kInvalidOSFileHandle;

private:
    void CloseOSHandle();
    // A new operating-system handle: at position 0, nothing unsynced.
    void UseOSHandle(os::TOSFileHandle osHandle);
    // The shared position, asked of the system when a failure left it unknown.
    TFileResult<int64_t> Position();
    // Everything written since the last good sync, written again in order;
    // the position is left where it was.
    TFileResult<> RewriteUnsynced();

    int64_t position_ = -1;  // -1: unknown
    TUnsyncedWrites unsynced_;
    bool syncFailed_ = false;
};

// TPhysicalFile::ForgetUnsyncedWrites for the file on disk under an open
// engine file; nothing for a file in memory.
void ForgetUnsyncedWrites(TEngineFile& file);

}  // namespace zeltra
