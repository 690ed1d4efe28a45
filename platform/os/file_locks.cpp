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

using TIntervals = std::map<int64_t, int64_t>;

bool Overlaps(const TIntervals& intervals, int64_t offset, int64_t length) {
    auto next = intervals.lower_bound(offset);
    if (next != intervals.end() && next->first - offset < length) return true;
    if (next == intervals.begin()) return false;
    auto previous = std::prev(next);
    return offset - previous->first < previous->second;
}

bool OverlapsHeldRegion(const TOpenFile& file, int64_t offset, int64_t length) {
    return Overlaps(file.Regions, offset, length) || Overlaps(file.ByteRuns, offset, length);
}

// The run that holds the byte at offset; end() when none does.
TIntervals::iterator RunHolding(TOpenFile& file, int64_t offset) {
    auto run = file.ByteRuns.upper_bound(offset);
    if (run == file.ByteRuns.begin()) return file.ByteRuns.end();
    --run;
    return offset - run->first < run->second ? run : file.ByteRuns.end();
}

// Gives up the bytes from first to last (both included) of the run, which holds them all.
void DropBytes(TOpenFile& file, TIntervals::iterator run, int64_t first, int64_t last) {
    const int64_t start = run->first;
    const int64_t end = run->first + run->second;
    file.ByteRuns.erase(run);
    if (start < first) file.ByteRuns.emplace(start, first - start);
    if (last + 1 < end) file.ByteRuns.emplace(last + 1, end - last - 1);
}

// Whether the descriptor holds nothing strictly between two held bytes, the
// first held by run and the second by next.
bool NothingHeldBetween(const TOpenFile& file, TIntervals::const_iterator run, int64_t byte,
                        TIntervals::const_iterator next, int64_t following) {
    if (run == next) return following == byte + 1;
    const auto region = file.Regions.lower_bound(byte + 1);
    return run->first + run->second == byte + 1 && next->first == following && std::next(run) == next &&
           (region == file.Regions.end() || region->first > following);
}

}  // namespace

TOSStatus LockRegion(int fd, int64_t offset, int64_t length) {
    if (!IsValidRegion(offset, length)) return TOSError::InvalidArgument;
    return WithOpenFile(fd, [&](TOpenFile& file) -> TOSStatus {
        if (OverlapsHeldRegion(file, offset, length)) return TOSError::Locked;
        TOSStatus locked = SetRangeLock(fd, file.Writable ? F_WRLCK : F_RDLCK, offset, length);
        if (locked) (length == 1 ? file.ByteRuns : file.Regions).emplace(offset, length);
        return locked;
    });
}

TOSStatus UnlockRegion(int fd, int64_t offset, int64_t length) {
    return WithOpenFile(fd, [&](TOpenFile& file) -> TOSStatus {
        if (length == 1) {
            const auto run = RunHolding(file, offset);
            if (run == file.ByteRuns.end()) return TOSError::NotLocked;
            TOSStatus unlocked = SetRangeLock(fd, F_UNLCK, offset, 1);
            if (unlocked) DropBytes(file, run, offset, offset);
            return unlocked;
        }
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
        // each is released; here each is a region of its own from the start,
        // kept as one run.
        TOSStatus locked = SetRangeLock(fd, file.Writable ? F_WRLCK : F_RDLCK, offset, count);
        if (locked) file.ByteRuns.emplace(offset, count);
        return locked;
    });
}

TBytesReleased UnlockBytes(int fd, std::span<const int64_t> offsets) {
    TBytesReleased result;
    result.Status = WithOpenFile(fd, [&](TOpenFile& file) -> TOSStatus {
        for (std::size_t first = 0; first < offsets.size();) {
            auto run = RunHolding(file, offsets[first]);
            if (run == file.ByteRuns.end()) return TOSError::NotLocked;
            // A run of the given bytes with no other region of this descriptor
            // between them (another session's, or one kept) goes in one call:
            // releasing the bytes between, which it does not hold, changes
            // nothing, and another description's locks are never touched.
            std::size_t end = first + 1;
            for (auto at = run; end < offsets.size(); ++end) {
                const int64_t byte = offsets[end - 1];
                const int64_t following = offsets[end];
                const auto next =
                    following - at->first < at->second && following > byte ? at : RunHolding(file, following);
                if (next == file.ByteRuns.end() || !NothingHeldBetween(file, at, byte, next, following))
                    break;
                at = next;
            }
            const int64_t last = offsets[end - 1];
            TOSStatus unlocked = SetRangeLock(fd, F_UNLCK, offsets[first], last - offsets[first] + 1);
            if (!unlocked) return unlocked;
            // The bytes go run by run, each stretch of them side by side at once.
            for (std::size_t from = first; from < end;) {
                run = RunHolding(file, offsets[from]);
                std::size_t to = from + 1;
                while (to < end && offsets[to] == offsets[to - 1] + 1 &&
                       offsets[to] - run->first < run->second)
                    ++to;
                DropBytes(file, run, offsets[from], offsets[to - 1]);
                from = to;
            }
            result.Released = static_cast<int32_t>(end);
            first = end;
        }
        return {};
    });
    return result;
}

}  // namespace os::detail
