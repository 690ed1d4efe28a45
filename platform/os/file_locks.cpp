#include <fcntl.h>

#include <cerrno>
#include <cstdint>
#include <iterator>

#include "platform/os/open_files.h"
#include "platform/os/os_files.h"

namespace os {

namespace {

using detail::TOpenFile;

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

bool LockOSFile(TOSFileHandle handle, int64_t offset, int64_t length) {
    if (!IsValidRegion(offset, length)) {
        errno = EINVAL;
        return false;
    }
    return detail::WithOpenFile(handle, [&](TOpenFile& file) {
        if (OverlapsHeldRegion(file, offset, length)) {
            errno = EAGAIN;
            return false;
        }
        if (!detail::SetRangeLock(handle, file.Writable ? F_WRLCK : F_RDLCK, offset, length)) return false;
        file.Regions.emplace(offset, length);
        return true;
    });
}

bool UnlockOSFile(TOSFileHandle handle, int64_t offset, int64_t length) {
    return detail::WithOpenFile(handle, [&](TOpenFile& file) {
        auto region = file.Regions.find(offset);
        if (region == file.Regions.end() || region->second != length) {
            errno = ENOLCK;
            return false;
        }
        if (!detail::SetRangeLock(handle, F_UNLCK, offset, length)) return false;
        file.Regions.erase(region);
        return true;
    });
}

}  // namespace os
