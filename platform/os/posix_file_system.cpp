// The real file system: POSIX calls, open-file-description locks for byte
// ranges and share modes, names resolved case-insensitively.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "platform/os/file_names.h"
#include "platform/os/open_files.h"
#include "platform/os/os_file_counters.h"
#include "platform/os/os_file_system.h"
#include "platform/rtl/ansi_case.h"

namespace os {

namespace {

using detail::kShareModeByte;
using detail::TOpenFile;

TOSError LastError() {
    return OSErrorFromErrno(errno);
}

// One read transfer, made again when a signal interrupted it.
template <typename Transfer>
TOSResult<int32_t> ReadRetried(Transfer&& transfer) {
    for (;;) {
        ssize_t n = transfer();
        if (n >= 0) return static_cast<int32_t>(n);
        if (errno != EINTR) return LastError();
    }
}

// One write transfer, made again when a signal interrupted it. A write that
// takes nothing would loop for ever: it is a failure.
template <typename Transfer>
TOSResult<int32_t> WriteRetried(Transfer&& transfer) {
    for (;;) {
        ssize_t n = transfer();
        if (n > 0) return static_cast<int32_t>(n);
        if (n == 0) return TOSError::IOFailure;
        if (errno != EINTR) return LastError();
    }
}

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Best effort: a new, renamed or deleted name survives a crash only once its
// folder is on disk too. A failure here leaves the operation done.
void SyncFolderOf(const std::string& path) {
    std::size_t slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

// A descriptor closed when the scope ends, unless released.
class TFd {
public:
    explicit TFd(int fd) : fd_(fd) {}
    ~TFd() {
        if (fd_ >= 0) close(fd_);
    }
    TFd(const TFd&) = delete;
    TFd& operator=(const TFd&) = delete;
    int Get() const { return fd_; }
    int Release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

// The status of a file by its engine name. The name as given is tried
// first: looking it up in any case costs a folder read, and checking that the
// exact name exists would cost a call of its own before every status.
bool StatByName(std::string_view fileName, struct stat& st) {
    const std::string literal = EngineToNativeName(fileName);
    detail::CountNameLookup();
    if (stat(literal.c_str(), &st) == 0) return true;
    // Missing as written: whether an entry of that spelling is there all the
    // same (a dangling link) the folder's listing tells with the other spellings.
    const std::string resolved =
        errno == ENOENT ? ResolveMissingOSFileName(fileName) : ResolveOSFileName(fileName);
    if (resolved == literal) return false;
    detail::CountNameLookup();
    return stat(resolved.c_str(), &st) == 0;
}

// The read-only attribute: no write permission bit.
bool NobodyMayWrite(const struct stat& st) {
    return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

// An open that never waits on what is no regular file: a FIFO's open would
// wait for a writer for ever, and nothing but a regular file is opened
// through this layer. A non-blocking open fails with EWOULDBLOCK only where
// another process holds a lease on a regular file; that open waits for the
// lease to be broken, as every open did.
//
// The descriptor keeps the flag: on Linux it changes nothing of a regular
// file's reads, writes and locks, and whatever else the open reached is
// refused before anything reads or writes it, so clearing it would only cost
// two calls on every open.
int OpenWithoutWaiting(const std::string& path, int flags, mode_t mode) {
    int fd = open(path.c_str(), flags | O_NONBLOCK, mode);
    if (fd < 0 && errno == EWOULDBLOCK) fd = open(path.c_str(), flags, mode);
    return fd;
}

struct THeldFile {
    int Fd = -1;
    bool Writable = false;
    bool ReadOnlyAttribute = false;
};

// Opens path and takes its share-mode lock, exclusive or shared. When the
// name changed hands between the open and the lock (deleted, renamed or
// replaced elsewhere), the file is opened afresh, so a handle never holds a
// file that its name no longer reaches.
//
// A file this process may not write opens for reading only when allowed and
// only shared: an exclusive lock needs a handle that may write, and an
// exclusive hold (an exclusive open, a delete, a rename) that cannot have one
// fails rather than pass for one while others still share the file.
//
// openFlags add to the open: those of a create, and O_NOFOLLOW, which every
// open of the path keeps.
TOSResult<THeldFile> OpenAndHold(const std::string& path, int openFlags, bool allowReadOnly, bool exclusive) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        bool writable = true;
        int fd = OpenWithoutWaiting(path, O_RDWR | O_CLOEXEC | openFlags, 0666);
        // Permissions, a read-only mount, or an immutable or append-only file.
        if (fd < 0 && allowReadOnly && !exclusive && (errno == EACCES || errno == EROFS || errno == EPERM)) {
            fd = OpenWithoutWaiting(path, O_RDONLY | O_CLOEXEC | (openFlags & O_NOFOLLOW), 0);
            writable = false;
        }
        // A socket, or a device with nothing behind it: no file either.
        if (fd < 0 && errno == ENXIO) return TOSError::AccessDenied;
        if (fd < 0) return LastError();
        TFd held(fd);
        struct stat opened;
        if (fstat(fd, &opened) != 0) return LastError();
        // A FIFO, device or socket: refused before anything reads or writes it.
        if (!S_ISREG(opened.st_mode)) return TOSError::AccessDenied;
        short type = exclusive ? F_WRLCK : F_RDLCK;
        TOSStatus locked = detail::SetRangeLock(fd, type, kShareModeByte, 1);
        if (!locked) return locked.Error() == TOSError::Locked ? TOSError::InUse : locked.Error();
        struct stat named;
        if (stat(path.c_str(), &named) == 0 && SameFile(opened, named))
            return THeldFile{held.Release(), writable, NobodyMayWrite(opened)};
        openFlags &= ~O_EXCL;  // our new file was taken away: never create twice
    }
    return TOSError::NotFound;
}

// An existing file by its engine name. The name as given is tried first, as
// in StatByName: resolving it in any case costs a lookup of its own.
TOSResult<THeldFile> OpenByName(std::string_view fileName, int openFlags, bool readOnly, bool exclusive) {
    const std::string literal = EngineToNativeName(fileName);
    TOSResult<THeldFile> held = OpenAndHold(literal, openFlags, readOnly, exclusive);
    if (held || held.Error() != TOSError::NotFound) return held;
    const std::string resolved = ResolveOSFileName(fileName);
    if (resolved == literal) return held;
    return OpenAndHold(resolved, openFlags, readOnly, exclusive);
}

TOSFileHandle Register(const THeldFile& held, bool readOnly, bool exclusive) {
    detail::RegisterOpenFile(
        held.Fd, TOpenFile{.Writable = held.Writable, .ReadOnly = readOnly, .Exclusive = exclusive});
    return held.Fd;
}

// Handles are validated on every use; writing needs a handle opened for it.
TOSStatus CheckHandle(TOSFileHandle handle, bool forWriting) {
    return detail::WithOpenFile(handle, [forWriting](TOpenFile& file) -> TOSStatus {
        if (forWriting && file.ReadOnly) return TOSError::AccessDenied;
        return {};
    });
}

// The native target of a rename: an existing name in any case is the target,
// except when it is the very file being renamed (a change of case only).
std::string RenameTarget(std::string_view newName, const struct stat& source) {
    std::string resolved = ResolveOSFileName(newName);
    struct stat existing;
    if (lstat(resolved.c_str(), &existing) != 0 || !SameFile(existing, source)) return resolved;
    std::string literal = EngineToNativeName(newName);
    std::size_t slash = resolved.rfind('/');
    std::size_t literalSlash = literal.rfind('/');
    std::string folder = slash == std::string::npos ? "" : resolved.substr(0, slash + 1);
    return folder + (literalSlash == std::string::npos ? literal : literal.substr(literalSlash + 1));
}

// True when every byte of source went into target and reached the disk;
// errno says why not.
bool CopyBytesDurably(int source, int target) {
    char buffer[65536];
    for (;;) {
        const ssize_t got = read(source, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) return fdatasync(target) == 0;
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = write(target, buffer + done, static_cast<std::size_t>(got - done));
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0) {
                if (put == 0) errno = EIO;
                return false;
            }
            done += put;
        }
    }
}

// Across file systems a rename is a copy into a new file of the target name,
// made durable before the source goes. A failure leaves the file under its
// old name only.
TOSStatus CopyAcrossDevices(const std::string& from, const std::string& to) {
    const int source = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (source < 0) return LastError();
    struct stat st;
    const int target = fstat(source, &st) == 0
                           ? open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 07777)
                           : -1;
    if (target < 0) {
        const int failure = errno;
        close(source);
        return OSErrorFromErrno(failure);
    }
    int failure = CopyBytesDurably(source, target) ? 0 : errno;
    close(source);
    if (close(target) != 0 && failure == 0) failure = errno;
    if (failure == 0 && unlink(from.c_str()) != 0) failure = errno;
    if (failure == 0) return {};
    unlink(to.c_str());
    return OSErrorFromErrno(failure);
}

TOSStatus RenameNoReplace(const std::string& from, const std::string& to) {
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
    if (errno == EXDEV) return CopyAcrossDevices(from, to);
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return LastError();
    // A file system without the no-replace rename: a hard link fails on an
    // existing name just the same.
    if (link(from.c_str(), to.c_str()) != 0) return LastError();
    if (unlink(from.c_str()) == 0) return {};
    // Never leave the file under two names after reporting a failure.
    TOSError error = LastError();
    unlink(to.c_str());
    return error;
}

class TPosixFileSystem final : public IOSFileSystem {
public:
    TOSResult<bool> ReadOnlyAttribute(std::string_view fileName) override {
        struct stat st;
        if (!StatByName(fileName, st)) return TOSError::NotFound;
        return NobodyMayWrite(st);
    }

    bool Exists(std::string_view fileName) override {
        struct stat st;
        return StatByName(fileName, st) && S_ISREG(st.st_mode);
    }

    bool IsLink(std::string_view fileName) override {
        struct stat st;
        return lstat(ResolveOSFileName(fileName).c_str(), &st) == 0 && S_ISLNK(st.st_mode);
    }

    bool IsSpecialFile(std::string_view fileName) override {
        struct stat st;
        return StatByName(fileName, st) &&
               (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode) || S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode));
    }

    bool MayChangeFolder(std::string_view folder) override {
        return access(ResolveOSFileName(folder).c_str(), W_OK | X_OK) == 0;
    }

    bool SameDirectory(std::string_view first, std::string_view second) override {
        struct stat a;
        struct stat b;
        return StatByName(first, a) && StatByName(second, b) && S_ISDIR(a.st_mode) && SameFile(a, b);
    }

    TOSResult<TOSFileHandle> Open(std::string_view fileName, bool readOnly, bool exclusive) override {
        TOSResult<THeldFile> held = OpenAndHold(ResolveOSFileName(fileName), 0, readOnly, exclusive);
        if (!held) return held.Error();
        return Register(held.Value(), readOnly, exclusive);
    }

    TOSResult<TOpenedFile> OpenWithAttribute(std::string_view fileName, bool readOnly, bool exclusive,
                                             bool refuseLink) override {
        const int openFlags = refuseLink ? O_NOFOLLOW : 0;
        // The open itself tells whether the file is there and who may write
        // it; only an open that failed asks by name, for the same answer as
        // the attribute's question before an open.
        TOSResult<THeldFile> held = OpenByName(fileName, openFlags, readOnly, exclusive);
        if (!held) {
            if (refuseLink && IsLink(fileName)) return TOSError::AccessDenied;
            struct stat st;
            if (!StatByName(fileName, st)) return TOSError::NotFound;
            if (readOnly || !NobodyMayWrite(st)) return held.Error();
            held = OpenAndHold(ResolveOSFileName(fileName), openFlags, true, exclusive);
            if (!held) return held.Error();
        }
        const bool attribute = held.Value().ReadOnlyAttribute;
        return TOpenedFile{Register(held.Value(), readOnly || attribute, exclusive), attribute};
    }

    TOSResult<TOSFileHandle> Create(std::string_view fileName, TCreateMode mode) override {
        std::string path = ResolveOSFileName(fileName);
        int createFlags = mode == TCreateMode::Replace ? O_CREAT : O_CREAT | O_EXCL | O_NOFOLLOW;
        TOSResult<THeldFile> held = OpenAndHold(path, createFlags, false, true);
        if (!held) return held.Error();
        TFd fd(held.Value().Fd);
        // Emptied only now that nobody else has it open.
        if (ftruncate(fd.Get(), 0) != 0) return LastError();
        if (mode != TCreateMode::Temporary) SyncFolderOf(path);
        return Register({fd.Release(), true}, false, true);
    }

    TOSStatus Close(TOSFileHandle handle) override {
        if (!detail::UnregisterOpenFile(handle)) return TOSError::BadHandle;
        if (close(handle) != 0) return LastError();
        return {};
    }

    TOSStatus Delete(std::string_view fileName) override {
        std::string path = ResolveOSFileName(fileName);
        TOSResult<THeldFile> held = OpenAndHold(path, 0, false, true);
        if (!held) return held.Error();
        TFd fd(held.Value().Fd);
        if (unlink(path.c_str()) != 0) return LastError();
        SyncFolderOf(path);
        return {};
    }

    TOSStatus DeleteHeld(TOSFileHandle handle, std::string_view fileName) override {
        TOSStatus held = detail::WithOpenFile(handle, [](TOpenFile& file) -> TOSStatus {
            if (!file.Exclusive) return TOSError::InUse;
            return {};
        });
        if (!held) return held;
        std::string path = ResolveOSFileName(fileName);
        struct stat opened;
        struct stat named;
        if (fstat(handle, &opened) != 0) return LastError();
        // While the handle holds the file, no delete or rename of this
        // layer can give its name to another file: the one found is the one held.
        if (stat(path.c_str(), &named) != 0 || !SameFile(opened, named)) return TOSError::NotFound;
        if (unlink(path.c_str()) != 0) return LastError();
        SyncFolderOf(path);
        return {};
    }

    TOSStatus Rename(std::string_view oldName, std::string_view newName) override {
        std::string from = ResolveOSFileName(oldName);
        TOSResult<THeldFile> held = OpenAndHold(from, 0, false, true);
        if (!held) return held.Error();
        TFd fd(held.Value().Fd);
        struct stat source;
        if (fstat(fd.Get(), &source) != 0) return LastError();
        std::string to = RenameTarget(newName, source);
        TOSStatus renamed = RenameNoReplace(from, to);
        if (renamed) {
            SyncFolderOf(from);
            SyncFolderOf(to);
        }
        return renamed;
    }

    TOSStatus Lock(TOSFileHandle handle, int64_t offset, int64_t length) override {
        return detail::LockRegion(handle, offset, length);
    }

    TOSStatus Unlock(TOSFileHandle handle, int64_t offset, int64_t length) override {
        return detail::UnlockRegion(handle, offset, length);
    }

    TOSStatus LockBytes(TOSFileHandle handle, int64_t offset, int64_t count) override {
        return detail::LockBytes(handle, offset, count);
    }

    TBytesReleased UnlockBytes(TOSFileHandle handle, std::span<const int64_t> offsets) override {
        return detail::UnlockBytes(handle, offsets);
    }

    TOSResult<int64_t> Seek(TOSFileHandle handle, int32_t origin, int64_t offset) override {
        if (TOSStatus checked = CheckHandle(handle, false); !checked) return checked.Error();
        static constexpr int kWhence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
        if (origin < soBeginning || origin > soEnd) return TOSError::InvalidArgument;
        off_t position = lseek(handle, offset, kWhence[origin]);
        if (position < 0) return LastError();
        return static_cast<int64_t>(position);
    }

    TOSResult<int64_t> Size(TOSFileHandle handle) override {
        if (TOSStatus checked = CheckHandle(handle, false); !checked) return checked.Error();
        struct stat st;
        if (fstat(handle, &st) != 0) return LastError();
        return static_cast<int64_t>(st.st_size);
    }

    TOSResult<int32_t> Read(TOSFileHandle handle, void* buffer, int32_t count) override {
        if (TOSStatus checked = CheckHandle(handle, false); !checked) return checked.Error();
        return ReadRetried([&] { return read(handle, buffer, static_cast<std::size_t>(count)); });
    }

    TOSResult<int32_t> ReadAt(TOSFileHandle handle, int64_t offset, void* buffer, int32_t count) override {
        if (TOSStatus checked = CheckHandle(handle, false); !checked) return checked.Error();
        return ReadRetried([&] {
            return pread(handle, buffer, static_cast<std::size_t>(count), static_cast<off_t>(offset));
        });
    }

    TOSResult<int32_t> Write(TOSFileHandle handle, const void* buffer, int32_t count) override {
        if (TOSStatus checked = CheckHandle(handle, true); !checked) return checked.Error();
        return WriteRetried([&] { return write(handle, buffer, static_cast<std::size_t>(count)); });
    }

    TOSResult<int32_t> WriteAt(TOSFileHandle handle, int64_t offset, const void* buffer,
                               int32_t count) override {
        if (TOSStatus checked = CheckHandle(handle, true); !checked) return checked.Error();
        return WriteRetried([&] {
            return pwrite(handle, buffer, static_cast<std::size_t>(count), static_cast<off_t>(offset));
        });
    }

    TOSStatus Truncate(TOSFileHandle handle) override {
        if (TOSStatus checked = CheckHandle(handle, true); !checked) return checked;
        off_t position = lseek(handle, 0, SEEK_CUR);
        if (position < 0 || ftruncate(handle, position) != 0) return LastError();
        return {};
    }

    TOSStatus Flush(TOSFileHandle handle) override {
        if (TOSStatus checked = CheckHandle(handle, false); !checked) return checked;
        if (fdatasync(handle) != 0) return LastError();
        return {};
    }

    void List(std::vector<std::string>& list, std::string_view pattern, bool withExtension) override {
        list.clear();
        std::size_t cut = pattern.find_last_of("\\/");
        std::string_view namePattern = cut == std::string_view::npos ? pattern : pattern.substr(cut + 1);
        std::string folder =
            cut == std::string_view::npos ? "." : ResolveOSFileName(pattern.substr(0, cut + 1));
        std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(folder.c_str()), closedir);
        if (!dir) return;
        while (dirent* entry = readdir(dir.get())) {
            if (entry->d_name[0] == '.') continue;  // hidden, and the folder's own entries
            std::string name = NativeToEngineName(entry->d_name);
            // A "\" is a folder delimiter to the engine: such a name would
            // reach another folder ("..\x"). With it gone and dot names
            // hidden, no listed name holds a ".." part either.
            if (name.find('\\') != std::string::npos) continue;
            // Only a name the pattern takes costs a status: a folder of many
            // tables lists a few of them.
            if (!MatchesFilePattern(namePattern, name)) continue;
            struct stat st;
            if (fstatat(dirfd(dir.get()), entry->d_name, &st, 0) != 0 || !S_ISREG(st.st_mode)) continue;
            std::size_t dot = name.rfind('.');
            if (!withExtension && dot != std::string::npos) name.resize(dot);
            list.push_back(std::move(name));
        }
        std::sort(list.begin(), list.end(), [](const std::string& a, const std::string& b) {
            return rtl::AnsiUpperCase(a) < rtl::AnsiUpperCase(b);
        });
    }
};

}  // namespace

IOSFileSystem& RealFileSystem() {
    // Never destroyed: the engine closes its files while statics are torn
    // down at exit, after a static file system object would already be gone.
    static TPosixFileSystem& fileSystem = *new TPosixFileSystem;
    return fileSystem;
}

}  // namespace os
