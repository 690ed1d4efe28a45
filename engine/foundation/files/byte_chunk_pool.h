#pragma once
// Fixed-size byte chunks shared by the whole process, for memory that is
// filled and let go again and again in large amounts (the unsynced writes of
// every file on disk). Memory handed back to the system comes back as fresh
// pages that fault in one by one on their first write, which costs more than
// the copy that fills them; chunks kept here are written again warm, and
// new ones come from unit memory, whose large slabs fault in at once.
//
// Invariants:
// - every chunk is kChunkBytes long; its contents are undefined when taken;
// - at most kKeptBytes of chunks wait here, the rest is freed when given back;
// - safe to use from any thread.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace zeltra {

struct TByteChunkRelease {
    void operator()(uint8_t* chunk) const noexcept;
};
using TByteChunk = std::unique_ptr<uint8_t[], TByteChunkRelease>;

class TByteChunkPool {
public:
    static constexpr std::size_t kChunkBytes = 64 * 1024;
    static constexpr std::size_t kKeptBytes = 8 * 1024 * 1024;

    static TByteChunkPool& Shared();

    TByteChunk Take();
    void GiveBack(TByteChunk chunk);
    // Chunks made since the process started: a taker that finds one waiting makes none.
    uint64_t ChunksMade() const;

private:
    TByteChunkPool() = default;

    mutable std::mutex section_;
    std::vector<TByteChunk> waiting_;
    uint64_t made_ = 0;
};

}  // namespace zeltra
