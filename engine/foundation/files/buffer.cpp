#include "engine/foundation/files/buffer.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "engine/foundation/files/buffered_file.h"

namespace zeltra {
namespace {

std::atomic<uint64_t> lastVersion{0};

// Each thread takes versions from a block of its own, so that the common
// case touches no shared counter.
uint64_t NewVersion() {
    constexpr uint64_t kBlock = uint64_t{1} << 16;
    thread_local uint64_t next = 0;
    thread_local uint64_t end = 0;
    if (next == end) {
        next = lastVersion.fetch_add(kBlock, std::memory_order_relaxed) + 1;
        end = next + kBlock;
    }
    return next++;
}

// The byte count a piece starts with, before the buffer.
constexpr std::size_t kPieceHeader = alignof(std::max_align_t);

}  // namespace

TBuffer::TBuffer(TBufferedFile& owner, TBufferRoom room)
    : owner_(owner), version_(NewVersion()), data_(room.Bytes), capacity_(room.Capacity) {
    const int32_t dataSize = owner.GetUnitDataSize();
    // Whoever takes a unit into a buffer made with room writes or clears every byte.
    if (dataSize <= capacity_)
        size_ = std::max(dataSize, 0);
    else
        SetSize(dataSize);
}

TBuffer::~TBuffer() {
    if (ownsData_) TUnitMemory::Shared().GiveBack(data_, static_cast<std::size_t>(capacity_));
    SetDiskImage(nullptr, 0);
}

void TBuffer::SetDiskImage(const uint8_t* image, int32_t size) {
    if (image == nullptr || size > diskImageCapacity_) {
        if (diskImage_ != nullptr)
            TUnitMemory::Shared().GiveBack(diskImage_, static_cast<std::size_t>(diskImageCapacity_));
        diskImage_ = nullptr;
        diskImageCapacity_ = 0;
        diskImageSize_ = 0;
        if (image == nullptr) return;
    }
    if (diskImage_ == nullptr) {
        diskImage_ = static_cast<uint8_t*>(TUnitMemory::Shared().Take(static_cast<std::size_t>(size)));
        diskImageCapacity_ = size;
    }
    std::copy_n(image, size, diskImage_);
    diskImageSize_ = size;
}

void* TBuffer::TakePiece(std::size_t bytes) {
    auto* piece = static_cast<uint8_t*>(TUnitMemory::Shared().Take(kPieceHeader + bytes));
    const std::size_t pieceBytes = kPieceHeader + bytes;
    std::memcpy(piece, &pieceBytes, sizeof pieceBytes);
    return piece + kPieceHeader;
}

void TBuffer::GivePieceBack(void* buffer) noexcept {
    if (buffer == nullptr) return;
    uint8_t* piece = static_cast<uint8_t*>(buffer) - kPieceHeader;
    std::size_t pieceBytes = 0;
    std::memcpy(&pieceBytes, piece, sizeof pieceBytes);
    TUnitMemory::Shared().GiveBack(piece, pieceBytes);
}

void TBuffer::Assign(const TBuffer& source) {
    SetModified(source.modified_);
    unitNumber_ = source.unitNumber_;
    std::copy_n(source.Data(), std::min(size_, source.size_), Data());
}

void TBuffer::SetData(const uint8_t* source) {
    std::copy_n(source, size_, Data());
    SetModified(true);
}

void TBuffer::GetData(uint8_t* dest) const {
    std::copy_n(Data(), size_, dest);
}

void TBuffer::Clear(int32_t) {
    // The bytes past the size read as zero again when the buffer grows over them.
    std::fill_n(Data(), size_, uint8_t{0});
    SetModified(false);
}

void TBuffer::ReadFrom(const uint8_t* image) {
    std::copy_n(image, owner_.GetUnitDataSize(), Data());
    SetModified(false);
}

void TBuffer::TakeIn(int32_t indexNo, const uint8_t* image) {
    Clear(indexNo);
    ReadFrom(image);
}

void TBuffer::MakeImage(uint8_t* image) const {
    // The whole image: a flush hands over the bytes of its write buffer as they stand.
    const int32_t dataSize = owner_.GetUnitDataSize();
    std::copy_n(Data(), dataSize, image);
    std::fill(image + dataSize, image + std::max(owner_.GetUnitSize(), dataSize), uint8_t{0});
}

void TBuffer::SetModified(bool value) {
    if (modified_ != value && cached_) owner_.BufferModifiedChanged(*this, value);
    modified_ = value;
    version_ = NewVersion();
}

bool TBuffer::SameAs(const TBuffer& other) const {
    return SameData(other.Data());
}

bool TBuffer::SameData(const uint8_t* bytes) const {
    return std::equal(Data(), Data() + size_, bytes);
}

void TBuffer::AllocData(int32_t capacity) {
    // The allocation stays when the buffer shrinks or empties: a cached page
    // is emptied and filled again for every unit it takes in. It grows by a
    // quarter at least (a page takes in entries one by one), never doubles: a
    // transaction keeps every unit it touched in memory.
    // Only the bytes within the size are content: the rest is zeroed or
    // written over when the buffer grows over it.
    if (capacity > capacity_) {
        const int32_t grown = std::max(capacity, capacity_ + capacity_ / 4);
        auto* bytes = static_cast<uint8_t*>(TUnitMemory::Shared().Take(static_cast<std::size_t>(grown)));
        std::copy_n(data_, size_, bytes);
        if (ownsData_) TUnitMemory::Shared().GiveBack(data_, static_cast<std::size_t>(capacity_));
        data_ = bytes;
        capacity_ = grown;
        ownsData_ = true;
    }
    version_ = NewVersion();
}

void TBuffer::SetSize(int32_t size) {
    if (size == size_) return;
    AllocData(size);
    const int32_t grown = std::max(size, 0);
    // What a buffer grows by reads as zero, whatever it held there before.
    if (grown > size_) std::fill(Data() + size_, Data() + grown, uint8_t{0});
    size_ = grown;
}

void TBuffer::SetSizeToOverwrite(int32_t size) {
    AllocData(size);
    size_ = std::max(size, 0);
}

}  // namespace zeltra
