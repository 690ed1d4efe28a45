/*
 * Stores a file's bytes in a vector of blocks and copies them to and from the caller's buffers.
 * Reads and writes look up the handle's entry, let AdvanceRead or AdvanceWrite move its position
 * and settle the byte range, and then copy through ForEachBlockSpan. That copy indexes blocks_
 * unchecked, so the blocks must cover Size before it runs; WriteFile grows them first for this
 * reason.
 */
#include "engine/foundation/files/memory_file.h"

#include <algorithm>
#include <cstring>

#include "engine/foundation/core/error_codes.h"

namespace zeltra {

TFileResult<int32_t> TMemoryFile::CreateFile() {
    std::lock_guard lock(accessSection_);
    // The base resets only Size; blocks kept from earlier contents would show their old bytes once
    // the file grew again.
    SetCapacity(0);
    return TBaseFile::CreateFile();
}

TFileResult<int32_t> TMemoryFile::ReadFile(int32_t handle, void* buffer, int32_t count) {
    std::lock_guard lock(accessSection_);
    TFileHandleEntry* entry = HandleEntry(handle);
    if (entry == nullptr) return UnknownHandle();
    int64_t start = 0;
    int32_t n = AdvanceRead(*entry, count, start);
    auto* out = static_cast<uint8_t*>(buffer);
    ForEachBlockSpan(start, n, [&out](uint8_t* block, int32_t length) {
        std::memcpy(out, block, static_cast<std::size_t>(length));
        out += length;
    });
    return n;
}

TFileResult<> TMemoryFile::WriteFile(int32_t handle, const void* buffer, int32_t count) {
    std::lock_guard lock(accessSection_);
    TFileHandleEntry* entry = HandleEntry(handle);
    if (entry == nullptr) return UnknownHandle();
    // Nothing may land before the first block.
    if (count < 0 || entry->Position < 0) return TFileError{ZELTRA_WRITEERR};
    // Checked before AdvanceWrite, which would already change Size and Position. With count 10,
    // the last position accepted is 2147483637.
    if (entry->Position > kMaxSize - count) return FileFull();
    int64_t oldSize = Size;
    int64_t start = 0;
    int32_t n = AdvanceWrite(*entry, count, start);
    if (count == 0) {
        // Bytes cut off must not come back as contents when the file grows again.
        if (start > 0 && start < oldSize) {
            // Cutting 100000 bytes to 70000 clears 30000 bytes in the second block, which stays
            // allocated. A cut to 0 needs no clearing, as SetCapacity then frees the blocks.
            ForEachBlockSpan(start, static_cast<int32_t>(std::min(oldSize, Capacity()) - start),
                             [](uint8_t* block, int32_t length) { std::memset(block, 0, length); });
        }
        SetCapacity(start);
        return {};
    }
    if (Size > oldSize) SetCapacity(Size);
    const auto* in = static_cast<const uint8_t*>(buffer);
    ForEachBlockSpan(start, n, [&in](uint8_t* block, int32_t length) {
        std::memcpy(block, in, static_cast<std::size_t>(length));
        in += length;
    });
    return {};
}

TFileResult<int64_t> TMemoryFile::SeekFile(int32_t handle, int32_t origin, int64_t offset) {
    std::lock_guard lock(accessSection_);
    TFileHandleEntry* entry = HandleEntry(handle);
    if (entry == nullptr) return UnknownHandle();
    int64_t previous = entry->Position;
    TFileResult<int64_t> position = TBaseFile::SeekFile(handle, origin, offset);
    if (position && position.Value() > kMaxSize) {
        // The base has already stored the new position, so it is put back.
        entry->Position = previous;
        return FileFull();
    }
    return position;
}

void TMemoryFile::SetCapacity(int64_t size) {
    std::lock_guard lock(accessSection_);
    if (size <= 0) {
        blocks_.clear();
        return;
    }
    // Rounds up: 65536 bytes need one block, 65537 need two.
    std::size_t needed = static_cast<std::size_t>((size + kBlockSize - 1) / kBlockSize);
    while (blocks_.size() < needed) blocks_.push_back(std::make_unique<TBlock>());
}

TFileError TMemoryFile::FileFull() {
    return {ZELTRA_TABLEFULL};
}

// A span from position 65530 with count 10 calls transfer twice: 6 bytes at the end of block 0,
// then 4 at the start of block 1. A count of 0 calls it not at all.
template <typename Transfer>
void TMemoryFile::ForEachBlockSpan(int64_t position, int32_t count, Transfer transfer) {
    while (count > 0) {
        auto& block = *blocks_[static_cast<std::size_t>(position / kBlockSize)];
        int32_t offset = static_cast<int32_t>(position % kBlockSize);
        int32_t length = std::min(count, kBlockSize - offset);
        transfer(block.data() + offset, length);
        position += length;
        count -= length;
    }
}

}  // namespace zeltra
