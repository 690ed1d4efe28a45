// Deletion from the active index's B+-tree: a descent that uncounts the key
// from every internal entry it passes, removal from the leaf, emptied pages
// unlinked and freed, under-full internal pages merged with or balanced
// against a sibling of the same parent, and a root with one child handed
// down to that child.
#include <algorithm>
#include <vector>

#include "engine/storage/btree/btree_entries.h"
#include "engine/storage/storage_cursor.h"

namespace zeltra {

// A key that sorts before the first entry still leads to entry 1. Whether the key is really there
// is not reported; DeleteKeyFromTree compares it in the leaf.
int32_t TStorageCursor::FindDeletePosition(const TPage& page, const uint8_t* key) const {
    bool equal = false;
    return std::max(BinarySearchPage(page, key, layout_->KeyLength, equal), 1);
}

void TStorageCursor::DeleteKey(const uint8_t* key) {
    // The descent lowers key counts before it reaches the leaf, so a missing key has to be found
    // out first.
    if (!FindKeyExact(key)) RaiseIndexCorrupt();
    DeleteKeyFromTree(key);
}

void TStorageCursor::ReplaceKey(const uint8_t* oldKey, const uint8_t* newKey, int32_t recordNo,
                                TKeyPlace* place) {
    // The insertion starts again from the root, so it doesn't matter which pages the deletion
    // merged or freed, or that it may have left no root at all.
    DeleteKey(oldKey);
    InsertKeyIntoTree(newKey, recordNo, place);
}

void TStorageCursor::DeleteKeyFromTree(const uint8_t* key) {
    TPagePin page(Index());
    FetchRootForWrite(page);
    if (!page) RaiseIndexCorrupt();
    path_ = TTreePath{};
    path_.Level = 1;
    for (;;) {
        const int32_t entry = FindDeletePosition(*page, key);
        path_.Entry[static_cast<std::size_t>(path_.Level)] = entry;
        if (page->IsLeaf()) {
            if (CompareKeys(EntryKey(*page, entry), key, layout_->KeyLength) != 0) RaiseIndexCorrupt();
            break;
        }
        // Counted down on the way, so an entry over 40 keys says 39 before its child is fetched,
        // and later merges can take their totals from the pages.
        page->DecEntryKeyCount(entry);
        if (path_.Level == kMaxTreeLevels) RaiseIndexCorrupt();
        TPagePin child(Index());
        GetPageForWrite(page->GetEntryPointer(entry), child);
        ++path_.Level;
        // Only the parent's number is kept, as its pin is given up on the next line; the steps
        // that work upward fetch it again.
        path_.ParentPage[static_cast<std::size_t>(path_.Level)] = page.PageNo();
        page = std::move(child);
    }
    DeleteKeyFromPage(page);
}

// Works on the entry that path_ names at path_.Level, so the level must be the page's own.
// RemoveEmptyPage and RebalanceInternalPage lower it and call back here to take an entry out of
// the parent, which can carry on up to the root.
void TStorageCursor::DeleteKeyFromPage(TPagePin& page) {
    const auto level = static_cast<std::size_t>(path_.Level);
    int32_t position = path_.Entry[level];
    page->UncountEntry(position);
    page->DeleteEntry(position);
    // Stored before UpdateParentKey, which reads it: the separators above change only if the
    // position is 1 or less, when the page has a new first key.
    path_.Entry[level] = position;
    if (page->GetKeyCount() > 0) UpdateParentKey(page->GetEntryKey(position));

    const bool hasParent = path_.Level > 1;
    if (page->GetKeyCount() == 0) {
        if (hasParent) {
            RemoveEmptyPage(page);
        } else {
            // The last key of the index.
            FreeIndexPage(*page);
            // Root 0 means an empty index; the next InsertKeyIntoTree then creates a new root
            // leaf.
            SetIndexRoot(0);
        }
        return;
    }
    // Leaves are not merged or balanced: one with a single key left stays as it is until that key
    // goes too.
    if (page->IsLeaf()) return;
    if (!hasParent) {
        if (page->GetKeyCount() == 1) CollapseRoot(page);
        return;
    }
    // With room for 100 entries, a page of 49 is rebalanced and one of 50 is not.
    if (page->GetKeyCount() < page->GetMaxEntries() / 2) RebalanceInternalPage(page);
}

void TStorageCursor::RemoveEmptyPage(TPagePin& page) {
    const int32_t prior = page->GetPriorPage();
    const int32_t next = page->GetNextPage();
    // The neighbours are joined past the page: between 7 and 9, page 9 gets 7 as its prior and
    // page 7 gets 9 as its next.
    if (next != 0) RelinkNeighbour(next, true, prior);
    if (prior != 0) RelinkNeighbour(prior, false, next);
    page->SetPriorPage(0);
    page->SetNextPage(0);
    FreeIndexPage(*page);
    const int32_t parentNo = path_.ParentPage[static_cast<std::size_t>(path_.Level)];
    page.Reset();
    TPagePin parent(Index());
    GetPageForWrite(parentNo, parent);
    // One level up, path_ names the entry that pointed to the freed page, and that is the entry
    // deleted. The level is restored for the caller.
    --path_.Level;
    DeleteKeyFromPage(parent);
    ++path_.Level;
}

void TStorageCursor::RebalanceInternalPage(TPagePin& page) {
    const auto level = static_cast<std::size_t>(path_.Level);
    TPagePin parent(Index());
    GetPageForWrite(path_.ParentPage[level], parent);
    --path_.Level;
    const auto up = static_cast<std::size_t>(path_.Level);
    const int32_t d = std::max(path_.Entry[up], 1);
    const int32_t maxEntries = page->GetMaxEntries();
    auto total = [](const TPagePin& p) { return static_cast<int32_t>(p->GetTotalKeyCount()); };
    // Beyond entry 1, the prior page hangs from the same parent at entry d - 1, so both separators
    // and counts can be corrected there.
    if (d > 1) {
        TPagePin prior(Index());
        if (page->GetPriorPage() == 0) RaiseIndexCorrupt();
        GetPageForWrite(page->GetPriorPage(), prior);
        // With room for 100 entries, 49 and 50 merge into a page of 99, while 49 and 51 are
        // balanced instead, since a merged page would be full.
        if (prior->GetKeyCount() + page->GetKeyCount() < maxEntries) {
            MergeIntoPriorPage(*page, *prior);
            FreeIndexPage(*page);
            // Set while prior is still pinned and before entry d is deleted, as that deletion may
            // rebalance or free the parent itself.
            parent->SetEntryKeyCount(d - 1, total(prior));
            page.Reset();
            prior.Reset();
            path_.Entry[up] = d;
            DeleteKeyFromPage(parent);
        } else {
            BalanceWithPriorPage(*page, *prior);
            // Only this page's first key has moved; prior still begins with the same key, so its
            // separator stays.
            parent->SetEntryKey(page->GetEntryKey(1), d);
            parent->SetEntryKeyCount(d, total(page));
            parent->SetEntryKeyCount(d - 1, total(prior));
        }
    } else if (parent->GetKeyCount() > 1) {
        TPagePin next(Index());
        if (page->GetNextPage() == 0) RaiseIndexCorrupt();
        GetPageForWrite(page->GetNextPage(), next);
        if (next->GetKeyCount() + page->GetKeyCount() < maxEntries) {
            MergeIntoNextPage(*page, *next);
            FreeIndexPage(*page);
            // The merged page now begins with this page's first key. Entry d + 1 takes that key
            // and the new total, then moves into place d when entry d is deleted.
            parent->SetEntryKey(next->GetEntryKey(1), d + 1);
            parent->SetEntryKeyCount(d + 1, total(next));
            page.Reset();
            next.Reset();
            path_.Entry[up] = d;
            DeleteKeyFromPage(parent);
        } else {
            BalanceWithNextPage(*page, *next);
            parent->SetEntryKeyCount(d, total(page));
            // This page keeps its first key, so only the separator of next changes.
            parent->SetEntryKey(next->GetEntryKey(1), d + 1);
            parent->SetEntryKeyCount(d + 1, total(next));
        }
    }
    // An only child stays under-full: its siblings belong to other parents.
    ++path_.Level;
}

void TStorageCursor::CollapseRoot(TPagePin& root) {
    TPagePin child(Index());
    GetPageForWrite(root->GetEntryPointer(1), child);
    // The child may be a leaf, in which case the tree is a single page from now on.
    child->SetPageType(child->IsLeaf() ? pagetype::RootLeaf : pagetype::RootWithChildren);
    child->SetPriorPage(0);
    child->SetNextPage(0);
    SetIndexRoot(child.PageNo());
    root->SetPriorPage(0);
    root->SetNextPage(0);
    FreeIndexPage(*root);
}

namespace {

// Entries of Left followed by those of Right, as they lie in memory.
std::vector<uint8_t> Concatenated(const TPage& left, const TPage& right) {
    // A copy is needed because Distribute overwrites both pages.
    std::vector<uint8_t> entries;
    AppendEntries(left, 1, left.GetKeyCount(), entries);
    AppendEntries(right, 1, right.GetKeyCount(), entries);
    return entries;
}

// The first LeftCount of the entries go to Left, the rest to Right.
void Distribute(const std::vector<uint8_t>& entries, int32_t total, int32_t leftCount, TPage& left,
                TPage& right) {
    PutEntries(left, entries.data(), leftCount);
    // Of 7 entries with leftCount 4, the right page gets 3, starting four strides in. Both pages
    // must have the same key length.
    PutEntries(right, entries.data() + static_cast<std::ptrdiff_t>(leftCount) * EntryStride(left),
               total - leftCount);
}

}  // namespace

void TStorageCursor::BalanceWithPriorPage(TPage& page, TPage& prior) {
    const int32_t total = prior.GetKeyCount() + page.GetKeyCount();
    // The odd entry goes to prior: 101 entries become 51 in prior and 50 in page.
    Distribute(Concatenated(prior, page), total, total - total / 2, prior, page);
}

void TStorageCursor::BalanceWithNextPage(TPage& page, TPage& next) {
    const int32_t total = page.GetKeyCount() + next.GetKeyCount();
    // Here too the sibling takes the odd entry: 101 become 50 in page and 51 in next.
    Distribute(Concatenated(page, next), total, total / 2, page, next);
}

void TStorageCursor::MergeIntoPriorPage(TPage& page, TPage& prior) {
    const int32_t total = prior.GetKeyCount() + page.GetKeyCount();
    // With leftCount equal to total, prior gets everything and page is left with no entries, ready
    // for the caller to free.
    Distribute(Concatenated(prior, page), total, total, prior, page);
    const int32_t next = page.GetNextPage();
    prior.SetNextPage(next);
    if (next != 0) RelinkNeighbour(next, true, prior.UnitNumber());
    page.SetPriorPage(0);
    page.SetNextPage(0);
}

void TStorageCursor::MergeIntoNextPage(TPage& page, TPage& next) {
    const int32_t total = page.GetKeyCount() + next.GetKeyCount();
    // A leftCount of 0 empties page and puts its entries ahead of those of next, which keeps the
    // key order.
    Distribute(Concatenated(page, next), total, 0, page, next);
    const int32_t prior = page.GetPriorPage();
    next.SetPriorPage(prior);
    // The page before the emptied one must now lead to next, or a walk along the level would run
    // into a freed page.
    if (prior != 0) RelinkNeighbour(prior, false, next.UnitNumber());
    page.SetPriorPage(0);
    page.SetNextPage(0);
}

}  // namespace zeltra
