#pragma once
// A file of the in-memory database: its bytes live in zero-filled 64 KB
// blocks that are never moved once allocated, and its lock regions in the
// shared object's own list.
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/foundation/files/shared_file.h"

namespace zeltra {

class TMemoryFile : public TBaseFile {
public:
    static constexpr int32_t kBlockSize = 65536;
    // Positions stay within 32 bits, as the stored offsets of memory tables do.
    static constexpr int64_t kMaxSize = INT32_MAX;

    explicit TMemoryFile(TDataEngine& engine) : TBaseFile(engine) {}

    TFileResult<int32_t> CreateFile() override;
    TFileResult<int32_t> ReadFile(int32_t handle, void* buffer, int32_t count) override;
    // A write ending beyond kMaxSize fails with 9479 and writes nothing.
    TFileResult<> WriteFile(int32_t handle, const void* buffer, int32_t count) override;
    // A position beyond kMaxSize fails with 9479 and leaves the position as it was.
    TFileResult<int64_t> SeekFile(int32_t handle, int32_t origin, int64_t offset) override;

    // Grows the blocks to cover size bytes (never shrinks); size <= 0 frees them all.
    void SetCapacity(int64_t size);
    int64_t Capacity() const { return static_cast<int64_t>(blocks_.size()) * kBlockSize; }

private:
    using TBlock = std::array<uint8_t, kBlockSize>;

    static TFileError FileFull();
    // Copies between the blocks and a buffer from byte position on, crossing block boundaries.
    template <typename Transfer>
    void ForEachBlockSpan(int64_t position, int32_t count, Transfer transfer);

    std::vector<std::unique_ptr<TBlock>> blocks_;
};

}  // namespace zeltra
