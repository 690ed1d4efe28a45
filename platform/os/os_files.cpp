#include "platform/os/os_files.h"

#include "platform/rtl/ansi_case.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>

#include "platform/os/file_names.h"
#include "platform/os/open_files.h"

namespace os {

namespace {

using detail::kShareModeByte;
using detail::TOpenFile;

// Clean-up after a failure must not overwrite the error the caller reads.
void CloseKeepingError(int fd) {
    int saved = errno;
    close(fd);
    errno = saved;
}

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Best effort: a new, renamed or deleted name survives a crash only once its
// folder is on disk too. A failure here leaves the operation done.
void SyncFolderOf(const std::string& path) {
    int saved = errno;
    std::size_t slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
    errno = saved;
}

struct THeldFile {
    int Fd = -1;
    bool Writable = false;
};

// Opens path and takes its share-mode lock, exclusive or shared. When the
// name changed hands between the open and the lock (deleted, renamed or
// replaced elsewhere), the file is opened afresh, so a handle never holds a
// file that its name no longer reaches.
THeldFile OpenAndHold(const std::string& path, int createFlags, bool allowReadOnly, bool exclusive) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        THeldFile held{open(path.c_str(), O_RDWR | O_CLOEXEC | createFlags, 0666), true};
        // Permissions, a read-only mount, or an immutable or append-only file.
        if (held.Fd < 0 && allowReadOnly && (errno == EACCES || errno == EROFS || errno == EPERM)) {
            held = {open(path.c_str(), O_RDONLY | O_CLOEXEC), false};
        }
        if (held.Fd < 0) return held;
        struct stat opened;
        if (fstat(held.Fd, &opened) != 0) {
            CloseKeepingError(held.Fd);
            return {};
        }
        if (!S_ISREG(opened.st_mode)) {
            close(held.Fd);
            errno = S_ISDIR(opened.st_mode) ? EISDIR : EACCES;
            return {};
        }
        short type = exclusive && held.Writable ? F_WRLCK : F_RDLCK;
        if (!detail::SetRangeLock(held.Fd, type, kShareModeByte, 1)) {
            close(held.Fd);
            errno = EBUSY;
            return {};
        }
        struct stat named;
        if (stat(path.c_str(), &named) == 0 && SameFile(opened, named)) return held;
        close(held.Fd);
        createFlags &= ~O_EXCL;  // our new file was taken away: never create twice
    }
    errno = ENOENT;
    return {};
}

TOSFileHandle Register(const THeldFile& held, bool readOnly) {
    detail::RegisterOpenFile(held.Fd, TOpenFile{.Writable = held.Writable, .ReadOnly = readOnly});
    return held.Fd;
}

// Handles are validated on every use; writing needs a handle opened for it.
bool CheckHandle(TOSFileHandle handle, bool forWriting) {
    return detail::WithOpenFile(handle, [forWriting](TOpenFile& file) {
        if (forWriting && file.ReadOnly) {
            errno = EACCES;
            return false;
        }
        return true;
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

bool RenameNoReplace(const std::string& from, const std::string& to) {
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return false;
    // A file system without the no-replace rename: a hard link fails on an
    // existing name just the same.
    if (link(from.c_str(), to.c_str()) != 0) return false;
    if (unlink(from.c_str()) == 0) return true;
    // Never leave the file under two names after reporting a failure.
    int saved = errno;
    unlink(to.c_str());
    errno = saved;
    return false;
}

}  // namespace

int32_t GetReadOnlyAttribute(std::string_view fileName) {
    struct stat st;
    if (stat(ResolveOSFileName(fileName).c_str(), &st) != 0) {
        errno = ENOENT;
        return -1;
    }
    return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 ? 1 : 0;
}

bool OSFileExists(std::string_view fileName) {
    struct stat st;
    return stat(ResolveOSFileName(fileName).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

TOSFileHandle OpenOSFile(std::string_view fileName, bool readOnly, bool exclusive, bool, bool) {
    THeldFile held = OpenAndHold(ResolveOSFileName(fileName), 0, readOnly, exclusive);
    if (held.Fd < 0) return kInvalidOSFileHandle;
    return Register(held, readOnly);
}

TOSFileHandle CreateOSFile(std::string_view fileName, bool temporary, bool) {
    std::string path = ResolveOSFileName(fileName);
    int createFlags = temporary ? O_CREAT | O_EXCL | O_NOFOLLOW : O_CREAT;
    THeldFile held = OpenAndHold(path, createFlags, false, true);
    if (held.Fd < 0) return kInvalidOSFileHandle;
    // Emptied only now that nobody else has it open.
    if (ftruncate(held.Fd, 0) != 0) {
        CloseKeepingError(held.Fd);
        return kInvalidOSFileHandle;
    }
    if (!temporary) SyncFolderOf(path);
    return Register(held, false);
}

TOSFileHandle CreateOSTempFile(std::string_view directory, std::string_view prefix,
                               std::string_view extension, std::string& name, bool hidden) {
    std::string folder(directory);
    if (!folder.empty() && folder.back() != '\\' && folder.back() != '/') folder += '\\';
    for (uint64_t n = 0;; ++n) {
        name = folder + std::string(prefix) + std::to_string(n) + std::string(extension);
        TOSFileHandle handle = CreateOSFile(name, true, hidden);
        if (handle >= 0 || errno != EEXIST) return handle;
    }
}

bool CloseOSFile(TOSFileHandle handle) {
    if (!detail::UnregisterOpenFile(handle)) {
        errno = EBADF;
        return false;
    }
    return close(handle) == 0;
}

bool DeleteOSFile(std::string_view fileName) {
    std::string path = ResolveOSFileName(fileName);
    THeldFile held = OpenAndHold(path, 0, false, true);
    if (held.Fd < 0) return false;
    bool deleted = unlink(path.c_str()) == 0;
    CloseKeepingError(held.Fd);
    if (deleted) SyncFolderOf(path);
    return deleted;
}

bool RenameOSFile(std::string_view oldName, std::string_view newName) {
    std::string from = ResolveOSFileName(oldName);
    THeldFile held = OpenAndHold(from, 0, true, true);
    if (held.Fd < 0) return false;
    struct stat source;
    bool renamed = false;
    if (fstat(held.Fd, &source) == 0) {
        std::string to = RenameTarget(newName, source);
        renamed = RenameNoReplace(from, to);
        if (renamed) {
            SyncFolderOf(from);
            SyncFolderOf(to);
        }
    }
    CloseKeepingError(held.Fd);
    return renamed;
}

int64_t SeekOSFile(TOSFileHandle handle, int32_t origin, int64_t offset) {
    if (!CheckHandle(handle, false)) return -1;
    static constexpr int kWhence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    if (origin < soBeginning || origin > soEnd) {
        errno = EINVAL;
        return -1;
    }
    return lseek(handle, offset, kWhence[origin]);
}

int32_t ReadOSFile(TOSFileHandle handle, void* buffer, int32_t count) {
    if (!CheckHandle(handle, false)) return -1;
    auto* bytes = static_cast<char*>(buffer);
    int32_t done = 0;
    while (done < count) {
        ssize_t n = read(handle, bytes + done, static_cast<std::size_t>(count - done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return done > 0 ? done : -1;
        if (n == 0) break;
        done += static_cast<int32_t>(n);
    }
    return done;
}

int32_t WriteOSFile(TOSFileHandle handle, const void* buffer, int32_t count) {
    if (!CheckHandle(handle, true)) return -1;
    const auto* bytes = static_cast<const char*>(buffer);
    int32_t done = 0;
    while (done < count) {
        ssize_t n = write(handle, bytes + done, static_cast<std::size_t>(count - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return done > 0 ? done : -1;
        done += static_cast<int32_t>(n);
    }
    return done;
}

bool TruncateOSFile(TOSFileHandle handle) {
    if (!CheckHandle(handle, true)) return false;
    off_t position = lseek(handle, 0, SEEK_CUR);
    return position >= 0 && ftruncate(handle, position) == 0;
}

bool FlushOSFile(TOSFileHandle handle) {
    return CheckHandle(handle, false) && fdatasync(handle) == 0;
}

void ListOSFiles(std::vector<std::string>& list, std::string_view pattern, bool withExtension) {
    list.clear();
    std::size_t cut = pattern.find_last_of("\\/");
    std::string_view namePattern = cut == std::string_view::npos ? pattern : pattern.substr(cut + 1);
    std::string folder = cut == std::string_view::npos ? "." : ResolveOSFileName(pattern.substr(0, cut + 1));
    std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(folder.c_str()), closedir);
    if (!dir) return;
    while (dirent* entry = readdir(dir.get())) {
        if (entry->d_name[0] == '.') continue;  // hidden, and the folder's own entries
        struct stat st;
        if (fstatat(dirfd(dir.get()), entry->d_name, &st, 0) != 0 || !S_ISREG(st.st_mode)) continue;
        std::string name = NativeToEngineName(entry->d_name);
        if (!MatchesFilePattern(namePattern, name)) continue;
        std::size_t dot = name.rfind('.');
        if (!withExtension && dot != std::string::npos) name.resize(dot);
        list.push_back(std::move(name));
    }
    std::sort(list.begin(), list.end(), [](const std::string& a, const std::string& b) {
        return rtl::AnsiUpperCase(a) < rtl::AnsiUpperCase(b);
    });
}

}  // namespace os
