#pragma once
// The restart and descent loops shared by the cursor's index searches.
#include "engine/foundation/core/raise_error.h"
#include "engine/storage/storage_cursor.h"

namespace zeltra {

template <typename Attempt>
auto TStorageCursor::Restarting(Attempt&& step) {
    for (int32_t restarts = 0;; ++restarts) {
        bool retry = false;
        auto result = step(retry);
        if (!retry) return result;
        if (restarts == kMaxDescentRestarts) RaiseError(ZELTRA_READLOCK);
    }
}

template <typename Choose>
bool TStorageCursor::Descend(TPagePin& page, int32_t& entry, int32_t& keyNumber, bool& retry, bool& found,
                             Choose&& choose) {
    found = false;
    keyNumber = 1;
    entry = 0;
    if (!GetRootPage(page, retry)) return false;
    for (int32_t level = 1;; ++level) {
        found = choose(*page, entry, keyNumber);
        if (page->IsLeaf()) return true;
        if (level == kMaxTreeLevels) RaiseIndexCorrupt();
        TPagePin child(Index());
        if (!GetIndexPage(page->GetEntryPointer(entry), child)) {
            retry = true;
            return false;
        }
        if (child->GetKeyCount() == 0) RaiseIndexCorrupt();
        page = std::move(child);
    }
}

}  // namespace zeltra
