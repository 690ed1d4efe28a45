/*
 * Builds the shared stream helpers on Read, Write and Seek, and keeps a memory stream as a byte
 * vector with one position for both reading and writing. That position may lie past the end: a
 * read there gives nothing, and a write grows the data to reach it.
 */
#include "platform/dataset/values/stream.h"

#include <algorithm>
#include <cstring>

#include "platform/rtl/exceptions.h"

namespace dataset {

int64_t TStream::Size() {
    const int64_t position = Position();
    const int64_t size = Seek(0, TSeekOrigin::soEnd);
    // Seeking to the end moved the position, so it is put back.
    SetPosition(position);
    return size;
}

void TStream::ReadBuffer(void* buffer, int32_t count) {
    if (count != 0 && Read(buffer, count) != count) throw rtl::Exception("Stream read error");
}

void TStream::WriteBuffer(const void* buffer, int32_t count) {
    if (count != 0 && Write(buffer, count) != count) throw rtl::Exception("Stream write error");
}

std::vector<uint8_t> TStream::ReadRest() {
    // A position past the end leaves nothing to read; the second resize trims the result to what
    // Read delivered.
    std::vector<uint8_t> bytes(static_cast<std::size_t>(std::max<int64_t>(0, Size() - Position())));
    bytes.resize(static_cast<std::size_t>(Read(bytes.data(), static_cast<int32_t>(bytes.size()))));
    return bytes;
}

int32_t TMemoryStream::Read(void* buffer, int32_t count) {
    const int64_t available = std::max<int64_t>(0, Size() - position_);
    // With 10 bytes and position 8, a count of 5 gives 2. The lower bound turns a negative count
    // into 0.
    const int32_t n = static_cast<int32_t>(std::clamp<int64_t>(count, 0, available));
    if (n > 0) std::memcpy(buffer, data_.data() + position_, static_cast<std::size_t>(n));
    position_ += n;
    return n;
}

int32_t TMemoryStream::Write(const void* buffer, int32_t count) {
    if (count <= 0) return 0;
    // A position beyond the end leaves zero bytes in the gap.
    if (position_ + count > Size()) data_.resize(static_cast<std::size_t>(position_ + count));
    std::memcpy(data_.data() + position_, buffer, static_cast<std::size_t>(count));
    position_ += count;
    return count;
}

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
    switch (origin) {
        case TSeekOrigin::soBeginning:
            position_ = offset;
            break;
        case TSeekOrigin::soCurrent:
            position_ += offset;
            break;
        case TSeekOrigin::soEnd:
            position_ = Size() + offset;
            break;
    }
    // On 10 bytes, -4 from the end gives 6 and -12 gives 0; a position past the end is kept.
    if (position_ < 0) position_ = 0;
    return position_;
}

void TMemoryStream::SetSize(int64_t newSize) {
    data_.resize(static_cast<std::size_t>(std::max<int64_t>(0, newSize)));
    // Shrinking pulls the position back to the new end; growth adds zero bytes and leaves it
    // alone.
    position_ = std::min(position_, Size());
}

void TMemoryStream::Clear() {
    data_.clear();
    position_ = 0;
}

void TMemoryStream::LoadFromStream(TStream& source) {
    // ReadRest starts at the current position, so without this rewind the bytes before it would be
    // lost.
    source.SetPosition(0);
    data_ = source.ReadRest();
    position_ = 0;
}

void TMemoryStream::SaveToStream(TStream& dest) const {
    dest.WriteBuffer(data_.data(), static_cast<int32_t>(data_.size()));
}

}  // namespace dataset
