#pragma once
// Descriptors opened by the file layer and the byte-range locks each holds.
//
// Locks are open-file-description locks, so two opens of one file conflict
// like two processes, and closing one descriptor never drops another's locks.
// One descriptor may serve several sessions of the process, which must still
// exclude each other: the regions each descriptor holds are kept here, and a
// region that overlaps one of them is refused before the system is asked.
//
// Invariant of the share-mode byte: every open holds a shared lock (an
// exclusive open an exclusive one) on the byte at INT64_MAX, and a lock region
// [Offset, Offset + Length) must end at or before INT64_MAX, so its last byte
// is at most INT64_MAX - 1 (the highest engine lock byte is the lock base
// 2^63 - 1 minus one). No region can therefore touch the share-mode byte.
#include <cstdint>
#include <map>
#include <mutex>
#include <span>

#include "platform/os/os_errors.h"
#include "platform/os/os_file_system.h"

namespace os::detail {

inline constexpr int64_t kShareModeByte = INT64_MAX;

struct TOpenFile {
    // Opened for writing too, so exclusive locks are possible. A file this
    // process may only read gets shared locks: it cannot change the file, and
    // the region list still excludes the sessions of this process.
    bool Writable = false;
    // Writes refused: the opener asked for reading only.
    bool ReadOnly = false;
    // Holds the share-mode byte exclusively: nobody else has the file open.
    bool Exclusive = false;
    // The held regions, none overlapping another: those of more than one
    // byte (offset -> length), and the one-byte ones as runs of bytes held
    // side by side (first offset -> count), so that a transaction's lock on
    // each of many records it wrote costs no entry of its own.
    std::map<int64_t, int64_t> Regions;
    std::map<int64_t, int64_t> ByteRuns;
};

void RegisterOpenFile(int fd, const TOpenFile& file);
// False when fd is not an open file of this layer.
bool UnregisterOpenFile(int fd);
// The table's lock, to be held while an entry is used.
std::unique_lock<std::mutex> LockOpenFiles();
// fd's entry, nullptr when fd is not an open file of this layer; only under the table's lock.
TOpenFile* FindOpenFile(int fd);

// Runs action on fd's entry under the table's lock; BadHandle when fd is unknown.
// A template, not a std::function: every lock, unlock, read and write passes
// here, and a std::function of a capturing action allocated on each.
template <typename Action>
TOSStatus WithOpenFile(int fd, Action&& action) {
    std::unique_lock<std::mutex> lock = LockOpenFiles();
    TOpenFile* file = FindOpenFile(fd);
    if (file == nullptr) return TOSError::BadHandle;
    return action(*file);
}

// F_OFD_SETLK of [offset, offset + length) with F_RDLCK, F_WRLCK or F_UNLCK;
// never waits: a region held elsewhere fails with Locked.
TOSStatus SetRangeLock(int fd, short type, int64_t offset, int64_t length);

// The byte-range locks of the engine's regions on an open file.
TOSStatus LockRegion(int fd, int64_t offset, int64_t length);
TOSStatus UnlockRegion(int fd, int64_t offset, int64_t length);
// The same for many one-byte regions (LockOSFileBytes, UnlockOSFileBytes).
TOSStatus LockBytes(int fd, int64_t offset, int64_t count);
TBytesReleased UnlockBytes(int fd, std::span<const int64_t> offsets);

}  // namespace os::detail
