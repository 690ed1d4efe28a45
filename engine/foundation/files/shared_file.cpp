/*
 * Keeps what the shared files have in common: the open handles with a position each, the file size
 * and a sorted list of lock regions. Two sections split the state: accessSection_ covers handles
 * and Size, regionSection_ the regions. The helpers FindHandle, HandleEntry, FindRegion,
 * AddHandle, AdvanceRead and AdvanceWrite take neither, so their callers must hold the right one.
 * Public methods nest inside each other, which needs both sections to be re-entrant.
 */
#include "engine/foundation/files/shared_file.h"

#include <algorithm>

#include "engine/foundation/core/error_codes.h"

namespace zeltra {

namespace {

// Room for many record locks of an in-memory table before the first
// reallocation, then growth in fixed steps.
constexpr std::size_t kInitialRegionCapacity = 8192;
constexpr std::size_t kRegionGrowth = 1024;
constexpr std::size_t kInitialHandleCapacity = 64;

}  // namespace

TBaseFile::TBaseFile(TDataEngine& engine) : Engine(engine) {
    handles_.reserve(kInitialHandleCapacity);
}

TFileResult<int64_t> TBaseFile::GetSize() {
    std::lock_guard lock(accessSection_);
    return Size;
}

TFileResult<int32_t> TBaseFile::CreateFile() {
    std::lock_guard lock(accessSection_);
    Size = 0;
    return AddHandle();
}

TFileResult<int32_t> TBaseFile::OpenFile() {
    std::lock_guard lock(accessSection_);
    return AddHandle();
}

void TBaseFile::CloseFile(int32_t handle) {
    std::lock_guard lock(accessSection_);
    int32_t index = FindHandle(handle);
    // Closing a handle twice changes nothing; otherwise OpenCount would fall below the number of
    // entries.
    if (index < 0) return;
    handles_.erase(handles_.begin() + index);
    --OpenCount;
}

TFileResult<> TBaseFile::RenameFile(const ShortString& newName) {
    std::lock_guard lock(accessSection_);
    Name = newName;
    return {};
}

// Succeeds without work, as DeleteHeldFile and FlushFile do: the base has no storage outside the
// object. TMemoryFile keeps these versions.
TFileResult<> TBaseFile::DeleteFile() {
    return {};
}

TFileResult<> TBaseFile::DeleteHeldFile() {
    return {};
}

TFileResult<> TBaseFile::FlushFile(int32_t) {
    return {};
}

TFileResult<int32_t> TBaseFile::ReadFileAt(int32_t handle, int64_t offset, void* buffer, int32_t count) {
    std::lock_guard lock(accessSection_);
    // Seek and read happen under one hold of the section, so no other thread can move the position
    // between them. The handle's position is left after the bytes read.
    TFileResult<int64_t> position = SeekFile(handle, 0, offset);
    if (!position) return position.Error();
    return ReadFile(handle, buffer, count);
}

TFileResult<> TBaseFile::WriteFileAt(int32_t handle, int64_t offset, const void* buffer, int32_t count) {
    std::lock_guard lock(accessSection_);
    TFileResult<int64_t> position = SeekFile(handle, 0, offset);
    if (!position) return position.Error();
    // Writing at any other place than the one asked for would overwrite foreign bytes.
    if (position.Value() != offset) return TFileError{ZELTRA_WRITEERR};
    return WriteFile(handle, buffer, count);
}

// Origin 0 counts from the start, 1 from the current position and 2 from the end; another value
// only reports the position. The result may be negative: size 100, origin 2 and offset -120 give
// -20, where AdvanceRead reads nothing and TMemoryFile::WriteFile refuses.
TFileResult<int64_t> TBaseFile::SeekFile(int32_t handle, int32_t origin, int64_t offset) {
    std::lock_guard lock(accessSection_);
    TFileHandleEntry* entry = HandleEntry(handle);
    if (entry == nullptr) return UnknownHandle();
    switch (origin) {
        case 0:
            entry->Position = offset;
            break;
        case 1:
        case 2: {
            // A target beyond the 64-bit range leaves the position where it was.
            int64_t base = origin == 1 ? entry->Position : Size;
            int64_t target = 0;
            if (!__builtin_add_overflow(base, offset, &target)) entry->Position = target;
            break;
        }
        default:
            break;
    }
    return entry->Position;
}

bool TBaseFile::LockRegion(int64_t offset, int64_t length) {
    std::lock_guard lock(regionSection_);
    TLockRegion region{offset, offset + length - 1, length};
    int32_t index = 0;
    if (FindRegion(index, offset)) return false;
    // The regions are sorted and never overlap, so checking both neighbours is enough. With 100 to
    // 109 locked, a request for 105 to 114 fails on the region before it, while 95 to 99 is
    // granted, because End is the last byte included.
    if (index > 0 && regions_[index - 1].End >= region.Start) return false;
    if (index < RegionCount() && regions_[index].Start <= region.End) return false;
    if (regions_.capacity() == 0) regions_.reserve(kInitialRegionCapacity);
    if (regions_.size() == regions_.capacity()) regions_.reserve(regions_.capacity() + kRegionGrowth);
    regions_.insert(regions_.begin() + index, region);
    return true;
}

// The start alone identifies a region, and the length is ignored: 105 does not release a region
// that begins at 100.
bool TBaseFile::UnlockRegion(int64_t offset, int64_t) {
    std::lock_guard lock(regionSection_);
    int32_t index = 0;
    if (!FindRegion(index, offset)) return false;
    regions_.erase(regions_.begin() + index);
    return true;
}

// Takes one region per byte, so UnlockBytes can release them singly. It is all or nothing: with
// byte 12 held, locking 4 bytes from 10 takes 10 and 11, fails at 12 and releases 11 and 10 again.
bool TBaseFile::LockBytes(int64_t offset, int64_t count) {
    std::lock_guard lock(regionSection_);
    for (int64_t byte = offset; byte < offset + count; ++byte) {
        if (LockRegion(byte, 1)) continue;
        while (byte > offset) UnlockRegion(--byte, 1);
        return false;
    }
    return true;
}

int32_t TBaseFile::UnlockBytes(std::span<const int64_t> offsets) {
    std::lock_guard lock(regionSection_);
    int32_t released = 0;
    for (const int64_t offset : offsets) {
        // Stops at the first byte not held, so the count returned tells how many leading offsets
        // were released; later ones stay locked.
        if (!UnlockRegion(offset, 1)) break;
        ++released;
    }
    return released;
}

int32_t TBaseFile::FindHandle(int32_t handle) const {
    if (OpenCount == 0) return -1;
    for (std::size_t i = 0; i < handles_.size(); ++i) {
        if (handles_[i].Id == handle) return static_cast<int32_t>(i);
    }
    return -1;
}

bool TBaseFile::FindRegion(int32_t& index, int64_t offset) const {
    auto found =
        std::lower_bound(regions_.begin(), regions_.end(), offset,
                         [](const TLockRegion& region, int64_t start) { return region.Start < start; });
    // The first region starting at offset or later, which is also where LockRegion inserts when
    // there is no exact match.
    index = static_cast<int32_t>(found - regions_.begin());
    return found != regions_.end() && found->Start == offset;
}

void TBaseFile::FreeRegions() {
    std::lock_guard lock(regionSection_);
    regions_.clear();
}

void TBaseFile::FreeHandles() {
    std::lock_guard lock(accessSection_);
    handles_.clear();
    // lastHandle_ is not reset, so ids given out earlier do not match handles opened afterwards.
    OpenCount = 0;
}

int32_t TBaseFile::AddHandle() {
    handles_.push_back({++lastHandle_, 0});
    ++OpenCount;
    return lastHandle_;
}

// The pointer holds only until handles_ changes: AddHandle may reallocate the vector and CloseFile
// shifts its entries.
TFileHandleEntry* TBaseFile::HandleEntry(int32_t handle) {
    int32_t index = FindHandle(handle);
    return index < 0 ? nullptr : &handles_[index];
}

TFileError TBaseFile::UnknownHandle() {
    return {ZELTRA_OSEBADF};
}

// Moves the position but copies nothing; that is left to the caller. With Size 100 and position
// 90, a read of 20 gives 10 and the next one gives 0.
int32_t TBaseFile::AdvanceRead(TFileHandleEntry& entry, int32_t count, int64_t& start) {
    start = entry.Position;
    if (count <= 0 || start < 0 || start >= Size) return 0;
    int32_t n = static_cast<int32_t>(std::min<int64_t>(count, Size - start));
    entry.Position += n;
    return n;
}

// A count of 0 makes the current position the new end, which can cut or extend the file. With Size
// 100 and position 90, a count of 20 raises Size to 110. The caller must rule out a negative count
// beforehand.
int32_t TBaseFile::AdvanceWrite(TFileHandleEntry& entry, int32_t count, int64_t& start) {
    start = entry.Position;
    if (count == 0) {
        Size = start;
        return 0;
    }
    Size = std::max(Size, start + count);
    entry.Position += count;
    return count;
}

}  // namespace zeltra
