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
//   that fails meanwhile cannot be mended.
#include <cstdint>
#include <vector>

namespace zeltra {

class TUnsyncedWrites {
public:
    static constexpr std::size_t kBudgetBytes = 8 * 1024 * 1024;

    struct TEntry {
        int64_t Offset;
        // The bytes written at Offset; none for a cut of the file at Offset.
        std::vector<uint8_t> Bytes;
    };

    void NoteWrite(int64_t offset, const void* bytes, int32_t count);
    void NoteCut(int64_t size);
    // The entries may not be written again: incomplete when there were any.
    void Forget();
    // A good sync: everything is on the disk; complete and empty again.
    void Synced();
    bool Complete() const { return complete_; }
    const std::vector<TEntry>& Entries() const { return entries_; }

private:
    void Add(TEntry entry);
    // Frees the entries' memory too.
    void Clear();

    std::vector<TEntry> entries_;
    std::size_t bytes_ = 0;
    bool complete_ = true;
};

}  // namespace zeltra
