/*
 * Turns stored record images into clear in-memory records and back, and reads and sets the words
 * of their header. An image comes in through TakeIn or ReadFrom, goes through the file's
 * decryption in the record's own buffer, and leaves through MakeImage, which encrypts a copy. The
 * rest computes the digest of an image from plain byte spans and a field list, without a TRecord
 * object.
 */
#include "engine/storage/files/record.h"

#include <algorithm>
#include <span>

#include "engine/storage/files/data_file.h"
#include "platform/rtl/endian.h"

namespace zeltra {
namespace {

constexpr std::size_t kStatusOffset = 0;
constexpr std::size_t kLinkOffset = 1;
constexpr std::size_t kHashOffset = 9;

}  // namespace

TRecord::TRecord(TDataFile& file, TBufferRoom room) : TBuffer(file, room), file_(file) {}

int32_t TRecord::ImageSize() const {
    return std::min(Size(), file_.GetUnitSize());
}

void TRecord::ReadFrom(const uint8_t* image) {
    const auto size = static_cast<std::size_t>(ImageSize());
    std::copy_n(image, size, Data());
    // Must cover the same bytes that MakeImage encrypts; both take their length from ImageSize.
    file_.DecryptBuffer(std::span<uint8_t>(Data(), size));
    SetModified(false);
}

void TRecord::TakeIn(int32_t indexNo, const uint8_t* image) {
    // Every record a walk reaches is taken in: an image as long as the
    // record replaces every byte, with nothing to zero before.
    if (ImageSize() < Size()) return TBuffer::TakeIn(indexNo, image);
    // The qualified call skips virtual dispatch, and indexNo plays no part on this path.
    TRecord::ReadFrom(image);
}

void TRecord::MakeImage(uint8_t* image) const {
    const auto size = static_cast<std::size_t>(ImageSize());
    std::copy_n(Data(), size, image);
    // Encrypts the outgoing copy in place, so the cached record stays clear and usable.
    file_.EncryptBuffer(std::span<uint8_t>(image, size));
    // A record shorter than the unit leaves the rest of the image zero.
    std::fill(image + size, image + file_.GetUnitSize(), uint8_t{0});
}

void TRecord::SetStatus(uint8_t status) {
    Data()[kStatusOffset] = status;
    SetModified(true);
}

int32_t TRecord::GetFreeLink() const {
    // An active record's link word may hold its own slot number in memory, which must not be taken
    // for a chain link.
    return IsDeleted() ? rtl::LoadLE<int32_t>(Data() + kLinkOffset) : 0;
}

void TRecord::SetFreeLink(int32_t recordNo) {
    PutFreeLink(recordNo);
    SetModified(true);
}

void TRecord::PutFreeLink(int32_t recordNo) {
    rtl::StoreLE<int32_t>(Data() + kLinkOffset, recordNo);
}

uint32_t TRecord::GetRecordID() const {
    return rtl::LoadLE<uint32_t>(Data() + kRecordIDOffset);
}

void TRecord::SetRecordID(uint32_t value) {
    rtl::StoreLE<uint32_t>(Data() + kRecordIDOffset, value);
    SetModified(true);
}

TMD5Digest TRecord::GetRecordHash() const {
    TMD5Digest hash;
    std::copy_n(Data() + kHashOffset, hash.size(), hash.begin());
    return hash;
}

void TRecord::SetRecordHash(const TMD5Digest& hash) {
    std::copy(hash.begin(), hash.end(), Data() + kHashOffset);
    SetModified(true);
}

namespace {

bool IsHashedField(const TFieldDefinition& def) {
    return !def.Calculated() && !def.Hidden() && def.FieldType() != fieldtype::Blob;
}

}  // namespace

std::size_t EndOfAdjoiningHashedFields(std::span<const TFieldDefinition> fields) {
    std::size_t end = TRecord::kHeaderSize;
    for (const TFieldDefinition& def : fields) {
        // One field that does not count, even the last, makes the whole result 0. A field at 25
        // with storage size 4 ends at 30, so the next must start at 30.
        if (!IsHashedField(def) || def.Offset() != end) return 0;
        end += std::size_t{def.StorageSize()} + 1;
    }
    return end;
}

TMD5Digest RecordImageHash(std::span<const uint8_t> image, std::size_t recordSize,
                           std::span<const TFieldDefinition> fields, bool onlyPlainFields,
                           std::span<uint8_t> scratch) {
    const std::size_t countedEnd = onlyPlainFields ? EndOfAdjoiningHashedFields(fields) : recordSize;
    return RecordImageHashToEnd(image, recordSize, fields, countedEnd, scratch);
}

TMD5Digest RecordImageHashToEnd(std::span<const uint8_t> image, std::size_t recordSize,
                                std::span<const TFieldDefinition> fields, std::size_t countedEnd,
                                std::span<uint8_t> scratch) {
    // The subtraction is unsigned, so recordSize must be at least the 25 header bytes.
    const std::size_t hashed = recordSize - TRecord::kHeaderSize;
    if (countedEnd == recordSize) return MD5DigestOfBuffer(image.data() + TRecord::kHeaderSize, hashed);
    if (countedEnd > TRecord::kHeaderSize && countedEnd < recordSize) {
        // One run of field bytes and zeros past it: the image's own bytes
        // when its few past the run are zeros already, as a new row's are.
        const auto past = image.subspan(countedEnd, recordSize - countedEnd);
        if (std::ranges::all_of(past, [](uint8_t byte) { return byte == 0; }))
            return MD5DigestOfBuffer(image.data() + TRecord::kHeaderSize, hashed);
        // The header bytes of scratch stay unset here, which is harmless because the digest starts
        // after them.
        std::copy(image.begin() + TRecord::kHeaderSize, image.begin() + countedEnd,
                  scratch.begin() + TRecord::kHeaderSize);
        std::fill(scratch.begin() + countedEnd, scratch.begin() + recordSize, uint8_t{0});
    } else {
        // Reached with countedEnd 0, and with 25 for an empty list. Zeroing first makes gaps,
        // uncounted fields and padding enter the digest as zeros, whatever the image holds there.
        std::fill_n(scratch.begin(), recordSize, uint8_t{0});
        for (const TFieldDefinition& def : fields) {
            if (!IsHashedField(def)) continue;
            const auto field = image.subspan(def.Offset(), std::size_t{def.StorageSize()} + 1);
            std::copy(field.begin(), field.end(), scratch.begin() + def.Offset());
        }
    }
    return MD5DigestOfBuffer(scratch.data() + TRecord::kHeaderSize, hashed);
}

}  // namespace zeltra
