#include "engine/foundation/files/unsynced_writes.h"

#include <utility>

namespace zeltra {

void TUnsyncedWrites::NoteWrite(int64_t offset, const void* bytes, int32_t count) {
    const auto* first = static_cast<const uint8_t*>(bytes);
    Add({offset, std::vector<uint8_t>(first, first + count)});
}

void TUnsyncedWrites::NoteCut(int64_t size) {
    Add({size, {}});
}

void TUnsyncedWrites::Add(TEntry entry) {
    if (!complete_) return;
    if (bytes_ + entry.Bytes.size() > kBudgetBytes) {
        complete_ = false;
        Clear();
        return;
    }
    bytes_ += entry.Bytes.size();
    entries_.push_back(std::move(entry));
}

void TUnsyncedWrites::Forget() {
    complete_ = complete_ && entries_.empty();
    Clear();
}

void TUnsyncedWrites::Synced() {
    complete_ = true;
    Clear();
}

void TUnsyncedWrites::Clear() {
    entries_ = {};
    bytes_ = 0;
}

}  // namespace zeltra
