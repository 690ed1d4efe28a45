#include "engine/storage/blobs/blob_buffer.h"

#include <algorithm>
#include <limits>

#include "engine/foundation/core/data_engine.h"

namespace zeltra {
namespace {

// Deflate never makes more than 1,032 bytes of one compressed byte; the file
// stores only the compressed size, so this bounds what a stored value inflates to.
constexpr int64_t kMaxInflateRatio = 1032;

}  // namespace

TBlobBuffer::TBlobBuffer(const TFieldDefinition& def, TBlobMode mode, bool temporary)
    : def_(def), mode_(mode), temporary_(temporary) {}

void TBlobBuffer::SetSize(int32_t size) {
    if (size == Size()) return;
    data_.resize(static_cast<std::size_t>(std::max(size, 0)));
    modified_ = true;
}

void TBlobBuffer::AddRef() {
    if (useCount_ == std::numeric_limits<uint16_t>::max()) GetDataEngine().RaiseError(ZELTRA_OPENBLOBLIMIT);
    ++useCount_;
}

void TBlobBuffer::Release() {
    if (useCount_ > 0) --useCount_;
}

std::vector<uint8_t> TBlobBuffer::Compress() const {
    return GetDataEngine().CompressBuffer(data_, def_.CompressionLevel());
}

void TBlobBuffer::Decompress() {
    const int64_t limit = std::min<int64_t>(static_cast<int64_t>(data_.size()) * kMaxInflateRatio,
                                            std::numeric_limits<int32_t>::max());
    data_ = GetDataEngine().DecompressBuffer(data_, static_cast<std::size_t>(limit));
}

}  // namespace zeltra
