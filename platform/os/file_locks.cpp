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

TOSStatus LockBytes(int fd, int64_t offset, int64_t count) {
    if (!IsValidRegion(offset, count)) return TOSError::InvalidArgument;
    return WithOpenFile(fd, [&](TOpenFile& file) -> TOSStatus {
        if (OverlapsHeldRegion(file, offset, count)) return TOSError::Locked;
        // The system merges the bytes into one lock and splits it again as
        // each is released; here each is a region of its own from the start.
        TOSStatus locked = SetRangeLock(fd, file.Writable ? F_WRLCK : F_RDLCK, offset, count);
        if (!locked) return locked;
        const auto after = file.Regions.lower_bound(offset);
        for (int64_t byte = offset; byte < offset + count; ++byte) file.Regions.emplace_hint(after, byte, 1);
        return locked;
    });
}

TBytesReleased UnlockBytes(int fd, std::span<const int64_t> offsets) {
    TBytesReleased result;
    result.Status = WithOpenFile(fd, [&](TOpenFile& file) -> TOSStatus {
        for (std::size_t first = 0; first < offsets.size();) {
            const auto start = file.Regions.find(offsets[first]);
            if (start == file.Regions.end() || start->second != 1) return TOSError::NotLocked;
            // A run of the given bytes with no other region of this descriptor
            // between them (another session's, or one kept) goes in one call:
            // releasing the bytes between, which it does not hold, changes
            // nothing, and another description's locks are never touched.
            std::size_t end = first + 1;
            auto next = std::next(start);
            while (end < offsets.size() && next != file.Regions.end() && next->first == offsets[end] &&
                   next->second == 1) {
                ++end;
                ++next;
            }
            const int64_t last = offsets[end - 1];
            TOSStatus unlocked = SetRangeLock(fd, F_UNLCK, offsets[first], last - offsets[first] + 1);
            if (!unlocked) return unlocked;
            file.Regions.erase(start, next);
            result.Released = static_cast<int32_t>(end);
            first = end;
        }
        return {};
    });
    return result;
}

}  // namespace os::detail
