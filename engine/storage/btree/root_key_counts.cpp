// What the root page's keys and key counts alone tell of a key range, read
// without a page below the root. Each internal entry's key is the first key
// below it, so the subtrees after the one the low key falls in and before the
// one the high key falls in hold only keys of the range, and so does the
// first key of the high key's subtree when that is another one; no key of
// the range lies outside the subtrees from the one to the other.
#include "engine/storage/btree/index_descent.h"
#include "engine/storage/storage_cursor.h"

namespace zeltra {

TStorageCursor::TKeyCountBounds TStorageCursor::KeyRangeBoundsAtRoot(const uint8_t* lowKey,
                                                                     const uint8_t* highKey) {
    if (CompareKeys(lowKey, highKey, layout_->KeyLength) > 0) return {.Least = 0, .Most = 0};
    return Restarting([&](bool& retry) -> TKeyCountBounds {
        TPagePin root(Index());
        if (!GetRootPage(root, retry)) return {.Least = 0, .Most = 0};
        // A root leaf, or pages without counts: nothing short of reading the keys.
        if (root->IsLeaf() || layout_->NoKeyStatistics) return {};
        int32_t lowEntry = 0;
        int32_t highEntry = 0;
        LowerBoundInPage(*root, lowEntry, lowKey);
        UpperBoundInPage(*root, highEntry, highKey);
        const int64_t least = highEntry > lowEntry
                                  ? root->CountKeysBefore(highEntry) - root->CountKeysBefore(lowEntry + 1) + 1
                                  : 0;
        return {.Least = least,
                .Most = root->CountKeysBefore(highEntry + 1) - root->CountKeysBefore(lowEntry)};
    });
}

}  // namespace zeltra
