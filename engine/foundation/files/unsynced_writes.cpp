/*
 * Keeps copies of a file's writes, and its cuts, in the order they were noted, so that
 * ForEachPiece can walk them again. The bytes lie end to end in pooled chunks, and each entry
 * records where its own begin. A write that would pass kBudgetBytes drops everything, and nothing
 * more is noted until Synced.
 */
#include "engine/foundation/files/unsynced_writes.h"

#include <algorithm>
#include <cstring>

namespace zeltra {

namespace {
constexpr std::size_t kChunkBytes = TByteChunkPool::kChunkBytes;
}  // namespace

void TUnsyncedWrites::NoteWrite(int64_t offset, const void* bytes, int32_t count) {
    const auto total = static_cast<std::size_t>(count);
    if (!Admit(total)) return;
    entries_.push_back({offset, bytes_, total});
    const auto* from = static_cast<const uint8_t*>(bytes);
    for (std::size_t done = 0; done < total;) {
        const std::size_t at = bytes_ % kChunkBytes;
        // Zero means that there is no chunk yet or that the last one is exactly full.
        if (at == 0) chunks_.push_back(TByteChunkPool::Shared().Take());
        const std::size_t part = std::min(total - done, kChunkBytes - at);
        std::memcpy(chunks_.back().get() + at, from + done, part);
        done += part;
        bytes_ += part;
    }
}

void TUnsyncedWrites::NoteCut(int64_t size) {
    if (Admit(0)) entries_.push_back({size, bytes_, 0});
}

bool TUnsyncedWrites::Admit(std::size_t count) {
    if (!complete_) return false;
    if (bytes_ + count <= kBudgetBytes) return true;
    complete_ = false;
    Clear();
    return false;
}

bool TUnsyncedWrites::ForEachPiece(const std::function<bool(const TPiece&)>& step) const {
    for (const TEntry& entry : entries_) {
        // A cut, like a write of no bytes, is passed on as an empty piece at its offset; the loop
        // below then does nothing.
        if (entry.Count == 0 && !step({entry.Offset, {}})) return false;
        for (std::size_t done = 0; done < entry.Count;) {
            const std::size_t at = entry.First + done;
            const std::size_t part = std::min(entry.Count - done, kChunkBytes - at % kChunkBytes);
            const uint8_t* bytes = chunks_[at / kChunkBytes].get() + at % kChunkBytes;
            if (!step({entry.Offset + static_cast<int64_t>(done), {bytes, part}})) return false;
            done += part;
        }
    }
    return true;
}

void TUnsyncedWrites::Forget() {
    // Worked out before Clear empties the entries: dropping noted writes leaves the record
    // incomplete, while forgetting none leaves it as it was.
    complete_ = complete_ && entries_.empty();
    Clear();
}

void TUnsyncedWrites::Synced() {
    complete_ = true;
    Clear();
}

void TUnsyncedWrites::Clear() {
    entries_.clear();
    for (TByteChunk& chunk : chunks_) TByteChunkPool::Shared().GiveBack(std::move(chunk));
    chunks_.clear();
    bytes_ = 0;
}

}  // namespace zeltra
