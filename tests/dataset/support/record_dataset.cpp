/*
 * Stores the field values of one record in two maps keyed by the field's address: native bytes or
 * null for plain fields, raw bytes for BLOBs. A plain value is validated and then copied in, while
 * a BLOB is read and written through a stream that works directly on the stored vector, so its
 * bytes change at once with no commit step. An empty BLOB counts as null.
 */
#include "dataset/support/record_dataset.h"

#include <algorithm>
#include <cstring>

#include "platform/dataset/values/stream.h"

namespace dataset::testing {

namespace {

// A stream over a BLOB value the dataset keeps; a write stream cuts it first.
class TValueStream : public TStream {
public:
    TValueStream(std::vector<uint8_t>& value, TBlobStreamMode mode) : value_(value) {
        if (mode == TBlobStreamMode::bmWrite) value_.clear();
    }
    int32_t Read(void* buffer, int32_t count) override {
        // With 5 bytes stored and the position at 3, a request for 4 gives 2. A position past the
        // end makes the remainder negative, which the clamp turns into 0.
        const int64_t n = std::clamp<int64_t>(static_cast<int64_t>(value_.size()) - position_, 0, count);
        if (n > 0) std::memcpy(buffer, value_.data() + position_, static_cast<std::size_t>(n));
        position_ += n;
        return static_cast<int32_t>(n);
    }
    int32_t Write(const void* buffer, int32_t count) override {
        if (position_ + count > static_cast<int64_t>(value_.size())) value_.resize(position_ + count);
        std::memcpy(value_.data() + position_, buffer, static_cast<std::size_t>(count));
        position_ += count;
        return count;
    }
    int64_t Seek(int64_t offset, TSeekOrigin origin) override {
        if (origin == TSeekOrigin::soBeginning) position_ = offset;
        if (origin == TSeekOrigin::soCurrent) position_ += offset;
        if (origin == TSeekOrigin::soEnd) position_ = static_cast<int64_t>(value_.size()) + offset;
        return position_;
    }
    void SetSize(int64_t size) override { value_.resize(static_cast<std::size_t>(size)); }

private:
    // A reference into the dataset's map, so the stream must not outlive the dataset; BLOBs added
    // for other fields leave it valid, as map nodes do not move.
    std::vector<uint8_t>& value_;
    int64_t position_ = 0;
};

}  // namespace

bool TRecordDataSet::GetFieldData(const TField& field, void* buffer) {
    if (field.IsBlob()) return !blobs_[&field].empty();
    auto it = values_.find(&field);
    if (it == values_.end() || !it->second) return false;
    if (buffer != nullptr) std::memcpy(buffer, it->second->data(), it->second->size());
    return true;
}

void TRecordDataSet::SetFieldData(TField& field, const void* buffer) {
    // Validation comes before both branches, so a value it rejects by throwing leaves the stored
    // bytes as they were.
    field.Validate(buffer);
    if (buffer == nullptr) {
        values_[&field].reset();
        return;
    }
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    values_[&field] = std::vector<uint8_t>(bytes, bytes + field.DataSize());
}

std::unique_ptr<TStream> TRecordDataSet::CreateBlobStream(TField& field, TBlobStreamMode mode) {
    return std::make_unique<TValueStream>(blobs_[&field], mode);
}

std::optional<std::vector<uint8_t>> TRecordDataSet::Native(const TField& field) const {
    if (field.IsBlob()) {
        auto it = blobs_.find(&field);
        if (it == blobs_.end() || it->second.empty()) return std::nullopt;
        return it->second;
    }
    auto it = values_.find(&field);
    return it == values_.end() ? std::nullopt : it->second;
}

}  // namespace dataset::testing
