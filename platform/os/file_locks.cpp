#include <fcntl.h>

#include <cstdint>
#include <iterator>

#include "platform/os/open_files.h"

namespace os::detail {

namespace {

// Regions are whole, positive and end at or before INT64_MAX, which keeps
// them clear of the share-mode byte.
bool IsValidRegion(int64_t offset, int64_t length) {
    return offset >= 0 && length > 0 && length <= INT64_MAX - offset;
}

bool OverlapsHeldRegion(const TOpenFile& file, int64_t offset, int64_t length) {
    auto next = file.Regions.lower_bound(offset);
    if (next != file.Regions.end() && next->first - offset < length) return true;
    if (next == file.Regions.begin()) return false;
    auto previous = std::prev(next);
    return offset - previous->first < previous->second;
}

}  // namespace

TOSStatus LockRegion(int fd, int64_t offset, int64_t length) {
    if (!IsValidRegion(offset, length)) return TOSError::InvalidArgument;
    return WithOpenFile(fd, [&](TOpenFile& file) -> TOSStatus {
        if (OverlapsHeldRegion(file, offset, length)) return TOSError::Locked;
        TOSStatus locked = SetRangeLock(fd, file.Writable ? F_WRLCK : F_RDLCK, offset, length);
        if (locked) file.Regions.emplace(offset, length);
        return locked;
    });
}

TOSStatus UnlockRegion(int fd, int64_t offset, int64_t length) {
    return WithOpenFile(fd, [&](TOpenFile& file) -> TOSStatus {
        auto region = file.Regions.find(offset);
        if (region == file.Regions.end() || region->second != length) return TOSError::NotLocked;
        TOSStatus unlocked = SetRangeLock(fd, F_UNLCK, offset, length);
        if (unlocked) file.Regions.erase(region);
        return unlocked;
    });
}

}  // namespace os::detail
