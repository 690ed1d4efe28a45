#pragma once
// What a file on disk was given since its last good sync, kept so that a
// failed sync is followed by writing all of it again. On Linux a failed
// fdatasync may drop the dirty pages it could not write and count them as
// clean: the next sync then succeeds without them, so syncing again proves
// nothing; only the bytes written anew and then synced are on the disk.
//
// Invariants:
// - while Complete, the entries written in order over the file as its last
//   good sync left it give the file as it is now (writes and cuts alike);
// - past kBudgetBytes, or when the process may no longer write them again
//   (another process may have changed the file since), the entries are
//   dropped and the log stays incomplete until the next good sync: a sync
//   that fails meanwhile cannot be mended;
// - the written bytes lie one after the other in chunks of the process's
//   pool (byte_chunk_pool.h), given back when the entries go: each commit
//   writes its log into memory already touched instead of fresh pages.
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "engine/foundation/files/byte_chunk_pool.h"

namespace zeltra {

class TUnsyncedWrites {
public:
    static constexpr std::size_t kBudgetBytes = 8 * 1024 * 1024;

    // A step of writing the log again: Bytes at Offset, or a cut of the file
    // at Offset when Bytes is empty.
    struct TPiece {
        int64_t Offset;
        std::span<const uint8_t> Bytes;
    };

    TUnsyncedWrites() = default;
    TUnsyncedWrites(const TUnsyncedWrites&) = delete;
    TUnsyncedWrites& operator=(const TUnsyncedWrites&) = delete;
    ~TUnsyncedWrites() { Clear(); }

    void NoteWrite(int64_t offset, const void* bytes, int32_t count);
    void NoteCut(int64_t size);
    // The entries may not be written again: incomplete when there were any.
    void Forget();
    // A good sync: everything is on the disk; complete and empty again.
    void Synced();
    bool Complete() const { return complete_; }
    bool Empty() const { return entries_.empty(); }
    // The entries in order, a write whose bytes lie in several chunks as
    // pieces at consecutive offsets; stops at the first piece step refuses
    // and returns whether every piece was taken.
    bool ForEachPiece(const std::function<bool(const TPiece&)>& step) const;

private:
    struct TEntry {
        int64_t Offset;
        // Where its bytes start in the chunks taken together; none for a cut.
        std::size_t First;
        std::size_t Count;
    };

    // Whether count more bytes fit the budget; when not, the log is given up.
    bool Admit(std::size_t count);
    // Gives the chunks back to the pool.
    void Clear();

    std::vector<TEntry> entries_;
    std::vector<TByteChunk> chunks_;
    std::size_t bytes_ = 0;
    bool complete_ = true;
};

}  // namespace zeltra
