/*
 * Keeps the process-wide table of open descriptors behind one mutex and sets byte-range locks
 * through fcntl. Registering and unregistering take the mutex themselves, so calling them while
 * holding LockOpenFiles would deadlock; FindOpenFile takes no lock and relies on the caller's.
 */
#include "platform/os/open_files.h"

#include <fcntl.h>

#include <cerrno>
#include <unordered_map>

namespace os::detail {

namespace {

std::mutex tableMutex;
std::unordered_map<int, TOpenFile>& Table() {
    static std::unordered_map<int, TOpenFile> table;
    return table;
}

}  // namespace

void RegisterOpenFile(int fd, const TOpenFile& file) {
    std::lock_guard lock(tableMutex);
    // An entry left under a reused descriptor number is replaced, its regions included.
    Table()[fd] = file;
}

bool UnregisterOpenFile(int fd) {
    std::lock_guard lock(tableMutex);
    return Table().erase(fd) == 1;
}

std::unique_lock<std::mutex> LockOpenFiles() {
    return std::unique_lock(tableMutex);
}

TOpenFile* FindOpenFile(int fd) {
    auto it = Table().find(fd);
    return it == Table().end() ? nullptr : &it->second;
}

TOSStatus SetRangeLock(int fd, short type, int64_t offset, int64_t length) {
    // Zeroed because open-file-description locks require l_pid to be 0.
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = offset;
    lock.l_len = length;
    int rc;
    do {
        rc = fcntl(fd, F_OFD_SETLK, &lock);
    } while (rc != 0 && errno == EINTR);
    if (rc == 0) return {};
    // Both mean that another open file description holds a byte of the region.
    if (errno == EAGAIN || errno == EACCES) return TOSError::Locked;
    return OSErrorFromErrno(errno);
}

}  // namespace os::detail
