/*
 * Forwards the engine's file calls to whichever file system is installed, and adds whole
 * transfers, the search for a free temporary name and call counts. Each call fetches the file
 * system anew through FileSystem(), so nothing here remembers which one opened a handle. Reads and
 * writes go through ReadWhole and WriteWhole, which repeat single transfers until the request is
 * met. The shared state is the installed pointer and the counters, all of them atomic.
 */
#include "platform/os/os_files.h"

#include <atomic>

#include "platform/os/os_file_counters.h"

namespace os {

namespace {

// Null stands for the real file system, so calls work without any installation. The pointer does
// not own its object, which must outlive its use here.
std::atomic<IOSFileSystem*> installed{nullptr};

struct TCallCounters {
    std::atomic<uint64_t> Reads{0}, Writes{0}, Flushes{0}, LockCalls{0}, NameLookups{0};
} counters;

// Relaxed order is enough: no increment may be lost, but no other data is published through a
// counter.
void Count(std::atomic<uint64_t>& counter) {
    counter.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

TOSFileCounters FileCounters() {
    // These are separate loads, not one snapshot: while other threads work, a call may show in one
    // count and an earlier one be missing from another.
    return {.Reads = counters.Reads.load(std::memory_order_relaxed),
            .Writes = counters.Writes.load(std::memory_order_relaxed),
            .Flushes = counters.Flushes.load(std::memory_order_relaxed),
            .LockCalls = counters.LockCalls.load(std::memory_order_relaxed),
            .NameLookups = counters.NameLookups.load(std::memory_order_relaxed)};
}

// StatByName calls this before each stat, so a name found only under another spelling counts at
// least twice.
void detail::CountNameLookup() {
    Count(counters.NameLookups);
}

IOSFileSystem& FileSystem() {
    // Loaded once, so the null test and the dereference see the same pointer even when
    // UseFileSystem runs in between.
    IOSFileSystem* fileSystem = installed.load();
    return fileSystem != nullptr ? *fileSystem : RealFileSystem();
}

void UseFileSystem(IOSFileSystem* fileSystem) {
    installed.store(fileSystem);
}

TOSResult<bool> GetReadOnlyAttribute(std::string_view fileName) {
    return FileSystem().ReadOnlyAttribute(fileName);
}

bool OSFileExists(std::string_view fileName) {
    return FileSystem().Exists(fileName);
}

bool IsOSFileLink(std::string_view fileName) {
    return FileSystem().IsLink(fileName);
}

bool IsOSSpecialFile(std::string_view fileName) {
    return FileSystem().IsSpecialFile(fileName);
}

bool MayChangeOSFolder(std::string_view folder) {
    return FileSystem().MayChangeFolder(folder);
}

bool SameOSDirectory(std::string_view first, std::string_view second) {
    return FileSystem().SameDirectory(first, second);
}

TOSResult<TOSFileHandle> OpenOSFile(std::string_view fileName, bool readOnly, bool exclusive, bool, bool) {
    return FileSystem().Open(fileName, readOnly, exclusive);
}

TOSResult<TOpenedFile> OpenOSFileWithAttribute(std::string_view fileName, bool readOnly, bool exclusive,
                                               bool refuseLink) {
    return FileSystem().OpenWithAttribute(fileName, readOnly, exclusive, refuseLink);
}

TOSResult<TOSFileHandle> CreateOSFile(std::string_view fileName, TCreateMode mode, bool) {
    return FileSystem().Create(fileName, mode);
}

TOSResult<TOSFileHandle> CreateOSTempFile(std::string_view directory, std::string_view prefix,
                                          std::string_view extension, std::string& name, bool hidden) {
    std::string folder(directory);
    // An empty directory gets no delimiter, which would change what the name means. Folder "tmp",
    // prefix "q" and extension ".db" give "tmp\q0.db" first.
    if (!folder.empty() && folder.back() != '\\' && folder.back() != '/') folder += '\\';
    for (uint64_t n = 0;; ++n) {
        name = folder + std::string(prefix) + std::to_string(n) + std::string(extension);
        // The create is itself the test for a free name. Checking first and creating afterwards
        // would let another process take the name in between.
        TOSResult<TOSFileHandle> handle = CreateOSFile(name, TCreateMode::Temporary, hidden);
        // Only a taken name moves on to the next number. Any other failure, such as a missing
        // folder, would come back for each number and keep the loop going for ever.
        if (handle || handle.Error() != TOSError::Exists) return handle;
    }
}

TOSStatus CloseOSFile(TOSFileHandle handle) {
    return FileSystem().Close(handle);
}

TOSStatus DeleteOSFile(std::string_view fileName) {
    return FileSystem().Delete(fileName);
}

TOSStatus DeleteHeldOSFile(TOSFileHandle handle, std::string_view fileName) {
    return FileSystem().DeleteHeld(handle, fileName);
}

TOSStatus RenameOSFile(std::string_view oldName, std::string_view newName) {
    return FileSystem().Rename(oldName, newName);
}

TOSStatus LockOSFile(TOSFileHandle handle, int64_t offset, int64_t length) {
    // Counted before the call, so refused locks count too.
    Count(counters.LockCalls);
    return FileSystem().Lock(handle, offset, length);
}

TOSStatus UnlockOSFile(TOSFileHandle handle, int64_t offset, int64_t length) {
    Count(counters.LockCalls);
    return FileSystem().Unlock(handle, offset, length);
}

TOSStatus LockOSFileBytes(TOSFileHandle handle, int64_t offset, int64_t count) {
    Count(counters.LockCalls);
    return FileSystem().LockBytes(handle, offset, count);
}

TBytesReleased UnlockOSFileBytes(TOSFileHandle handle, std::span<const int64_t> offsets) {
    Count(counters.LockCalls);
    return FileSystem().UnlockBytes(handle, offsets);
}

TOSResult<int64_t> SeekOSFile(TOSFileHandle handle, int32_t origin, int64_t offset) {
    return FileSystem().Seek(handle, origin, offset);
}

TOSResult<int64_t> SizeOfOSFile(TOSFileHandle handle) {
    return FileSystem().Size(handle);
}

namespace {

// Transfers until Count bytes or the end of the file; Transfer(done) makes one.
template <typename Transfer>
TOSResult<int32_t> ReadWhole(void* buffer, int32_t count, Transfer&& transfer) {
    Count(counters.Reads);
    auto* bytes = static_cast<char*>(buffer);
    int32_t done = 0;
    // A count of 0 makes no transfer, so the result is 0 without the handle being looked at.
    while (done < count) {
        TOSResult<int32_t> n = transfer(bytes + done, done);
        // The bytes already read are lost with the failure: a caller that
        // took them for the end of the file would carry on with less.
        if (!n) return n.Error();
        // Only a transfer of 0 means the end of the file; a short one does not. With 60 bytes left
        // of 100 asked, the first transfer may give 60, the next gives 0, and the result is 60.
        if (n.Value() == 0) break;
        done += n.Value();
    }
    return done;
}

// Transfers until all Count bytes are written, or a failure; Transfer(from, done) makes one.
template <typename Transfer>
TOSStatus WriteWhole(const void* buffer, int32_t count, Transfer&& transfer) {
    Count(counters.Writes);
    const auto* bytes = static_cast<const char*>(buffer);
    int32_t done = 0;
    while (done < count) {
        // There is no test for 0 as in ReadWhole: the loop relies on a file system's Write taking
        // at least one byte or failing, which the real one ensures by turning 0 into IOFailure.
        TOSResult<int32_t> n = transfer(bytes + done, done);
        // Bytes of earlier transfers stay in the file, and the error does not tell how many.
        if (!n) return n.Error();
        done += n.Value();
    }
    return {};
}

}  // namespace

TOSResult<int32_t> ReadOSFile(TOSFileHandle handle, void* buffer, int32_t count) {
    return ReadWhole(buffer, count,
                     [&](char* into, int32_t done) { return FileSystem().Read(handle, into, count - done); });
}

TOSResult<int32_t> ReadOSFileAt(TOSFileHandle handle, int64_t offset, void* buffer, int32_t count) {
    return ReadWhole(buffer, count, [&](char* into, int32_t done) {
        // The position after ReadAt is unspecified, so each transfer names its own offset: after
        // 4096 of 10000 bytes from offset 500, the next asks for 5904 bytes at 4596.
        return FileSystem().ReadAt(handle, offset + done, into, count - done);
    });
}

TOSStatus WriteOSFile(TOSFileHandle handle, const void* buffer, int32_t count) {
    return WriteWhole(buffer, count, [&](const char* from, int32_t done) {
        return FileSystem().Write(handle, from, count - done);
    });
}

TOSStatus WriteOSFileAt(TOSFileHandle handle, int64_t offset, const void* buffer, int32_t count) {
    return WriteWhole(buffer, count, [&](const char* from, int32_t done) {
        return FileSystem().WriteAt(handle, offset + done, from, count - done);
    });
}

TOSStatus TruncateOSFile(TOSFileHandle handle) {
    return FileSystem().Truncate(handle);
}

TOSStatus FlushOSFile(TOSFileHandle handle) {
    Count(counters.Flushes);
    return FileSystem().Flush(handle);
}

void ListOSFiles(std::vector<std::string>& list, std::string_view pattern, bool withExtension) {
    FileSystem().List(list, pattern, withExtension);
}

}  // namespace os
