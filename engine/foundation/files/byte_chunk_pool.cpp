#include "engine/foundation/files/byte_chunk_pool.h"

#include <utility>

namespace zeltra {

TByteChunkPool& TByteChunkPool::Shared() {
    // Never destroyed: files closed by static destructors still give their chunks back.
    static TByteChunkPool* pool = new TByteChunkPool;
    return *pool;
}

TByteChunk TByteChunkPool::Take() {
    {
        std::lock_guard lock(section_);
        if (!waiting_.empty()) {
            TByteChunk chunk = std::move(waiting_.back());
            waiting_.pop_back();
            return chunk;
        }
        ++made_;
    }
    return TByteChunk(new uint8_t[kChunkBytes]);
}

void TByteChunkPool::GiveBack(TByteChunk chunk) {
    std::lock_guard lock(section_);
    if ((waiting_.size() + 1) * kChunkBytes <= kKeptBytes) waiting_.push_back(std::move(chunk));
}

uint64_t TByteChunkPool::ChunksMade() const {
    std::lock_guard lock(section_);
    return made_;
}

}  // namespace zeltra
