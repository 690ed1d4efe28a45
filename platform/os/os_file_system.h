#pragma once
// The file system under the engine, as an interface: the real one over POSIX,
// and in tests one that injects faults and simulates crashes. The whole
// process uses one at a time (FileSystem); the layer's calls in os_files.h go
// through it, so every engine file does too.
//
// The operations are single system calls: a read or write may transfer fewer
// bytes than asked without failing (a read 0 only at the end of the file),
// and the calls of os_files.h complete them. Names are engine names (see
// file_names.h). The share modes and lock semantics are those documented in
// os_files.h; an implementation that wraps another keeps them.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os/os_errors.h"

namespace os {

// A file descriptor of the layer.
using TOSFileHandle = int32_t;
inline constexpr TOSFileHandle kInvalidOSFileHandle = -1;

enum TSeekOrigin : int32_t { soBeginning = 0, soCurrent = 1, soEnd = 2 };

// What creating a file does when its name is taken.
enum class TCreateMode {
    Replace,    // empties the file, unless another handle has it open
    New,        // fails with Exists, so of several creators exactly one succeeds
    Temporary,  // as New, never through a symbolic link; a scratch file, so
                // its name is not made durable
};

// How far a release of several one-byte regions came: the first Released of
// them are released, and Status is the failure that kept the rest.
struct TBytesReleased {
    int32_t Released = 0;
    TOSStatus Status;
};

// A file opened together with its read-only attribute.
struct TOpenedFile {
    TOSFileHandle Handle = kInvalidOSFileHandle;
    bool ReadOnlyAttribute = false;
};

class IOSFileSystem {
public:
    virtual ~IOSFileSystem() = default;

    // True when nobody may write the file.
    virtual TOSResult<bool> ReadOnlyAttribute(std::string_view fileName) = 0;
    virtual bool Exists(std::string_view fileName) = 0;
    // Whether this process's user may make, rename and delete files in the folder.
    virtual bool MayChangeFolder(std::string_view folder) = 0;
    // See SameOSDirectory.
    virtual bool SameDirectory(std::string_view first, std::string_view second) = 0;
    // True when the name is a symbolic link, dangling or not.
    virtual bool IsLink(std::string_view fileName) = 0;
    // See IsOSSpecialFile.
    virtual bool IsSpecialFile(std::string_view fileName) = 0;
    virtual TOSResult<TOSFileHandle> Open(std::string_view fileName, bool readOnly, bool exclusive) = 0;
    // Open, for reading only also when nobody may write the file, with the
    // attribute that says so; fails as ReadOnlyAttribute and Open would. With
    // refuseLink a name that is a symbolic link fails instead of opening the
    // file it leads to. Two calls unless the file system answers both with
    // one open, which also refuses a link that replaces the file in between.
    virtual TOSResult<TOpenedFile> OpenWithAttribute(std::string_view fileName, bool readOnly, bool exclusive,
                                                     bool refuseLink) {
        if (refuseLink && IsLink(fileName)) return TOSError::AccessDenied;
        TOSResult<bool> attribute = ReadOnlyAttribute(fileName);
        if (!attribute) return attribute.Error();
        TOSResult<TOSFileHandle> handle = Open(fileName, readOnly || attribute.Value(), exclusive);
        if (!handle) return handle.Error();
        return TOpenedFile{handle.Value(), attribute.Value()};
    }
    virtual TOSResult<TOSFileHandle> Create(std::string_view fileName, TCreateMode mode) = 0;
    virtual TOSStatus Close(TOSFileHandle handle) = 0;
    virtual TOSStatus Delete(std::string_view fileName) = 0;
    // See DeleteHeldOSFile.
    virtual TOSStatus DeleteHeld(TOSFileHandle handle, std::string_view fileName) = 0;
    virtual TOSStatus Rename(std::string_view oldName, std::string_view newName) = 0;
    virtual TOSStatus Lock(TOSFileHandle handle, int64_t offset, int64_t length) = 0;
    virtual TOSStatus Unlock(TOSFileHandle handle, int64_t offset, int64_t length) = 0;
    // Many one-byte regions in few system calls: see LockOSFileBytes and UnlockOSFileBytes.
    virtual TOSStatus LockBytes(TOSFileHandle handle, int64_t offset, int64_t count) = 0;
    virtual TBytesReleased UnlockBytes(TOSFileHandle handle, std::span<const int64_t> offsets) = 0;
    virtual TOSResult<int64_t> Seek(TOSFileHandle handle, int32_t origin, int64_t offset) = 0;
    // The file's length in bytes; the position stays where it is.
    virtual TOSResult<int64_t> Size(TOSFileHandle handle) = 0;
    // One transfer at the position: 1..count bytes, 0 only at the end of the file.
    virtual TOSResult<int32_t> Read(TOSFileHandle handle, void* buffer, int32_t count) = 0;
    // One transfer at Offset, as Read gives it; where the position is
    // afterwards is unspecified. A seek and a read unless the file system
    // has a single call for it.
    virtual TOSResult<int32_t> ReadAt(TOSFileHandle handle, int64_t offset, void* buffer, int32_t count) {
        if (TOSResult<int64_t> position = Seek(handle, soBeginning, offset); !position)
            return position.Error();
        return Read(handle, buffer, count);
    }
    // One transfer at the position: 1..count bytes.
    virtual TOSResult<int32_t> Write(TOSFileHandle handle, const void* buffer, int32_t count) = 0;
    // One transfer at Offset, as Write gives it; where the position is
    // afterwards is unspecified. A seek and a write unless the file system
    // has a single call for it.
    virtual TOSResult<int32_t> WriteAt(TOSFileHandle handle, int64_t offset, const void* buffer,
                                       int32_t count) {
        if (TOSResult<int64_t> position = Seek(handle, soBeginning, offset); !position)
            return position.Error();
        return Write(handle, buffer, count);
    }
    // Ends the file at the position.
    virtual TOSStatus Truncate(TOSFileHandle handle) = 0;
    // Makes what was written durable.
    virtual TOSStatus Flush(TOSFileHandle handle) = 0;
    virtual void List(std::vector<std::string>& list, std::string_view pattern, bool withExtension) = 0;
};

// The operating system's own file system.
IOSFileSystem& RealFileSystem();
// The file system the process uses now: the real one unless a test installed another.
IOSFileSystem& FileSystem();
// Installs fileSystem for the whole process; nullptr restores the real one.
// A handle belongs to the file system that opened it, so a test installs its
// own before it opens any file and restores the real one once all are closed.
void UseFileSystem(IOSFileSystem* fileSystem);

}  // namespace os
