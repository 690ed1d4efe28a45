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

// Which pages of a way down are worth holding for the next key
// (TIndexFile::HoldPage): those above the leaves, and a leaf that takes the
// key after its last entry, as rising keys (counters, dates) go on doing.
// Keys in no particular order land in another leaf nearly every time.
inline bool WorthHolding(const TPage& page, int32_t insertAfter) {
    return !page.IsLeaf() || insertAfter == page.GetKeyCount();
}

// A choice that also fetches the pages of the descent itself:
// Fetch(level, pageNo, page) pins the page at Level (1 the root), false
// when the cache went stale.
template <typename TChoose, typename TFetch>
struct TFetchingChoice {
    TChoose Choice;
    TFetch FetchPage;
    bool operator()(TPage& page, int32_t& entry, int32_t& keyNumber) {
        return Choice(page, entry, keyNumber);
    }
    bool Fetch(int32_t level, int32_t pageNo, TPagePin& page) { return FetchPage(level, pageNo, page); }
};
// Compilers that deduce no aggregate's arguments by themselves (clang 14) take them from here.
template <typename TChoose, typename TFetch>
TFetchingChoice(TChoose, TFetch) -> TFetchingChoice<TChoose, TFetch>;

template <typename Choose>
bool TStorageCursor::Descend(TPagePin& page, int32_t& entry, int32_t& keyNumber, bool& retry, bool& found,
                             Choose&& choose) {
    const auto fetch = [&](int32_t level, int32_t pageNo, TPagePin& into) {
        if constexpr (requires { choose.Fetch(level, pageNo, into); })
            return choose.Fetch(level, pageNo, into);
        else
            return GetIndexPage(pageNo, into);
    };
    found = false;
    keyNumber = 1;
    entry = 0;
    // The root as GetRootPage pins it.
    page.Reset();
    retry = false;
    const int32_t root = GetIndexRoot();
    if (root == 0) return false;
    retry = !fetch(1, root, page);
    if (retry) return false;
    CheckRootPage(*page);
    for (int32_t level = 1;; ++level) {
        found = choose(*page, entry, keyNumber);
        if (page->IsLeaf()) return true;
        if (level == kMaxTreeLevels) RaiseIndexCorrupt();
        TPagePin child(Index());
        if (!fetch(level + 1, page->GetEntryPointer(entry), child)) {
            retry = true;
            return false;
        }
        if (child->GetKeyCount() == 0) RaiseIndexCorrupt();
        page = std::move(child);
    }
}

}  // namespace zeltra
