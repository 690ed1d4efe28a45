/*
 * Reuses waiting chunks last in, first out, so the one given back most recently goes out next, and
 * turns to the shared unit memory when none waits.
 */
#include "engine/foundation/files/byte_chunk_pool.h"

#include <utility>

#include "engine/foundation/files/unit_memory.h"

namespace zeltra {

void TByteChunkRelease::operator()(uint8_t* chunk) const noexcept {
    TUnitMemory::Shared().GiveBack(chunk, TByteChunkPool::kChunkBytes);
}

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
    return TByteChunk(static_cast<uint8_t*>(TUnitMemory::Shared().Take(kChunkBytes)));
}

void TByteChunkPool::GiveBack(TByteChunk chunk) {
    std::lock_guard lock(section_);
    // The limit allows 8 MiB / 64 KiB = 128 waiting chunks. A 129th is not moved from, so the
    // parameter's own destructor returns it to unit memory.
    if ((waiting_.size() + 1) * kChunkBytes <= kKeptBytes) waiting_.push_back(std::move(chunk));
}

uint64_t TByteChunkPool::ChunksMade() const {
    std::lock_guard lock(section_);
    return made_;
}

}  // namespace zeltra
