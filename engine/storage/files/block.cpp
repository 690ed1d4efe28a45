/*
 * Turns a BLOB block between its disk image and its cached form and gives bounded access to its
 * bytes. The header stays as raw little-endian bytes, read and changed in place, while the data
 * lies in the base buffer. An image is decrypted on its way in and encrypted on its way out,
 * through the owning file.
 */
#include "engine/storage/files/block.h"

#include <algorithm>

#include "engine/storage/files/blob_file.h"
#include "platform/rtl/endian.h"

namespace zeltra {
namespace {

constexpr std::size_t kPriorOffset = 0;
constexpr std::size_t kNextOffset = 4;
constexpr std::size_t kDataLengthOffset = 8;
constexpr std::size_t kStampOffset = 10;
constexpr std::size_t kSizeOffset = 14;

}  // namespace

TBlock::TBlock(TBlobFile& file, TBufferRoom room) : TBuffer(file, room), file_(file) {}

void TBlock::Assign(const TBuffer& source) {
    TBuffer::Assign(source);
    if (const auto* block = dynamic_cast<const TBlock*>(&source)) header_ = block->header_;
}

void TBlock::Clear(int32_t indexNo) {
    TBuffer::Clear(indexNo);
    header_.fill(0);
}

// PlainBlockImage's result holds only until its next call, so header and data are copied out at
// once. The block then equals the disk's and counts as unmodified.
void TBlock::ReadFrom(const uint8_t* image) {
    const uint8_t* plain = file_.PlainBlockImage(image);
    std::copy_n(plain, kHeaderSize, header_.begin());
    std::copy_n(plain + kHeaderSize, file_.GetUnitDataSize(), Data());
    SetModified(false);
}

// Encryption comes last and works on the caller's buffer, so the cached block stays clear.
void TBlock::MakeImage(uint8_t* image) const {
    std::copy(header_.begin(), header_.end(), image);
    std::copy_n(Data(), file_.GetUnitDataSize(), image + kHeaderSize);
    file_.EncryptBlockImage(image);
}

template <typename T>
void TBlock::SetHeaderValue(std::size_t offset, T value) {
    if (rtl::LoadLE<T>(&header_[offset]) == value) return;
    rtl::StoreLE<T>(&header_[offset], value);
    SetModified(true);
}

uint16_t TBlock::GetDataLength() const {
    return rtl::LoadLE<uint16_t>(&header_[kDataLengthOffset]);
}

void TBlock::SetDataLength(uint16_t length) {
    SetHeaderValue(kDataLengthOffset, length);
}

uint32_t TBlock::GetBlobSize() const {
    return rtl::LoadLE<uint32_t>(&header_[kSizeOffset]);
}

void TBlock::SetBlobSize(uint32_t size) {
    SetHeaderValue(kSizeOffset, size);
}

uint32_t TBlock::GetBlobStamp() const {
    return rtl::LoadLE<uint32_t>(&header_[kStampOffset]);
}

void TBlock::SetBlobStamp(uint32_t stamp) {
    SetHeaderValue(kStampOffset, stamp);
}

int32_t TBlock::GetPriorBlock() const {
    return rtl::LoadLE<int32_t>(&header_[kPriorOffset]);
}

void TBlock::SetPriorBlock(int32_t blockNo) {
    SetHeaderValue(kPriorOffset, blockNo);
}

int32_t TBlock::GetNextBlock() const {
    return rtl::LoadLE<int32_t>(&header_[kNextOffset]);
}

void TBlock::SetNextBlock(int32_t blockNo) {
    SetHeaderValue(kNextOffset, blockNo);
}

// The sum is taken in 64 bits, so two large values cannot wrap below the limit.
void TBlock::CheckRange(int32_t offset, int32_t length) const {
    if (offset < 0 || length < 0 || int64_t{offset} + length > file_.GetUnitDataSize())
        file_.RaiseError(ZELTRA_INVALIDBLOBLEN);
}

int32_t TBlock::ReadData(int32_t offset, int32_t length, uint8_t* dest) const {
    CheckRange(offset, length);
    const int32_t inUse = GetDataLength();
    if (inUse > file_.GetUnitDataSize()) file_.RaiseCorrupt();
    // With 100 bytes in use, 20 asked from 90 give 10, and from 120 give 0.
    const int32_t count = std::clamp(inUse - offset, 0, length);
    std::copy_n(Data() + offset, count, dest);
    return count;
}

int32_t TBlock::WriteData(int32_t offset, int32_t length, const uint8_t* source) {
    CheckRange(offset, length);
    std::copy_n(source, length, Data() + offset);
    SetDataLength(static_cast<uint16_t>(offset + length));
    // Needed besides SetDataLength, which marks nothing when new bytes leave the length as it was.
    SetModified(true);
    return length;
}

}  // namespace zeltra
