// Insertion into the active index's B+-tree: a descent that counts the new
// key into every internal entry it passes, an insertion into the leaf, and
// splits that carry upward to a new root.
#include <algorithm>
#include <vector>

#include "engine/foundation/core/raise_error.h"
#include "engine/storage/btree/btree_entries.h"
#include "engine/storage/btree/index_descent.h"
#include "engine/storage/storage_cursor.h"

namespace zeltra {
namespace {

// The page the unique check holds at Level of its way down, when that is
// PageNo, passes to Page. Between the check and the insertion the write
// only adds to the caches: a held page is still the one cached for its unit.
bool TakeHeldPage(TCheckedDescent* checked, int32_t level, int32_t pageNo, TPagePin& page) {
    if (checked == nullptr || level > std::ssize(checked->Held)) return false;
    TPagePin& held = checked->Held[static_cast<std::size_t>(level - 1)];
    if (!held || held.PageNo() != pageNo) return false;
    page = std::move(held);
    return true;
}

}  // namespace

void TStorageCursor::RaiseKeyViolation() const {
    RaiseEngineError(ZELTRA_KEYVIOL, TErrorContext{.DatabaseName = Index().GetDatabaseName(),
                                                   .TableName = Index().GetTableName(),
                                                   .IndexName = layout_->Name.empty() ? ShortString("Primary")
                                                                                      : layout_->Name});
}

int32_t TStorageCursor::CheckedInsertPosition(const TPage& page, const uint8_t* key,
                                              const TCheckedDescent* checked, int32_t level) const {
    const auto at = static_cast<std::size_t>(level);
    if (checked != nullptr && level <= checked->Levels && checked->Page[at] == page.UnitNumber() &&
        checked->Version[at] == page.Version())
        return checked->Entry[at];
    bool equal = false;
    return FindInsertPosition(page, key, equal);
}

void TStorageCursor::InsertKeyIntoTree(const uint8_t* key, int32_t recordNo, TKeyPlace* place,
                                       TCheckedDescent* checked) {
    // A checked key's pages come from its check; an unchecked key's way down
    // mostly passes the pages of the last insertion, which stay held while no
    // other writer can come between (a transaction, a table held exclusively).
    const int32_t slot = layout_->IndexNo;
    const bool holds = checked == nullptr && slot < kIndexSlotCount;
    // Asked of the table once: every page of the way down comes from it.
    TIndexFile& index = Index();
    // Whether the page came from those the index file holds: held there
    // already, it needs no holding again.
    const auto pageForWrite = [&](int32_t level, int32_t pageNo, TPagePin& into) {
        if (holds) {
            // Held, the page is its unit's cached buffer: a page of the file.
            if (TPage* held = index.TakeHeldPage(slot, level, pageNo)) {
                into.Reset(held);
                return true;
            }
            GetPageForWrite(pageNo, into);
            if (!into->IsLeaf()) index.HoldPage(slot, level, *into);
        } else if (!TakeHeldPage(checked, level, pageNo, into)) {
            GetPageForWrite(pageNo, into);
        }
        return false;
    };
    TPagePin page(index);
    const int32_t root = index.GetIndexRoot(slot);
    if (root == 0) {
        NewIndexPage(page);
        page->SetPageType(pagetype::RootLeaf);
        int32_t position = 0;
        page->InsertEntry(key, position, recordNo, 0);
        SetIndexRoot(page.PageNo());
        if (place != nullptr) *place = {.PageNo = page.PageNo(), .Entry = position, .KeyNumber = 1};
        return;
    }
    bool wasHeld = pageForWrite(1, root, page);
    CheckRootPage(*page);
    // Only the levels the descent passes are written and read: the path is
    // not cleared whole for every key.
    path_.Level = 1;
    path_.ParentPage[1] = 0;
    int32_t keysBefore = 0;
    for (;;) {
        const int32_t entry = CheckedInsertPosition(*page, key, checked, path_.Level);
        path_.Entry[static_cast<std::size_t>(path_.Level)] = entry;
        if (page->IsLeaf()) {
            // A leaf is worth holding by where the key goes in it.
            if (holds && !wasHeld && WorthHolding(*page, entry)) index.HoldPage(slot, path_.Level, *page);
            break;
        }
        if (place != nullptr) keysBefore += static_cast<int32_t>(page->CountKeysBefore(entry));
        page->IncEntryKeyCount(entry);
        if (path_.Level == kMaxTreeLevels) RaiseIndexCorrupt();
        TPagePin child(index);
        wasHeld = pageForWrite(path_.Level + 1, page->GetEntryPointer(entry), child);
        ++path_.Level;
        path_.ParentPage[static_cast<std::size_t>(path_.Level)] = page.PageNo();
        page = std::move(child);
    }
    const int32_t leafNo = page.PageNo();
    const auto leafLevel = static_cast<std::size_t>(path_.Level);
    const bool split = InsertKeyIntoPage(page, key, 0, recordNo);
    if (place == nullptr) return;
    const int32_t entry = path_.Entry[leafLevel];
    *place =
        split ? TKeyPlace{} : TKeyPlace{.PageNo = leafNo, .Entry = entry, .KeyNumber = keysBefore + entry};
}

void TStorageCursor::UpdateParentKey(const uint8_t* key) {
    for (int32_t at = path_.Level; at > 1 && path_.Entry[static_cast<std::size_t>(at)] <= 1; --at) {
        const int32_t parentNo = path_.ParentPage[static_cast<std::size_t>(at)];
        if (parentNo == 0) break;
        TPagePin parent(Index());
        GetPageForWrite(parentNo, parent);
        int32_t& entry = path_.Entry[static_cast<std::size_t>(at - 1)];
        entry = std::max(entry, 1);
        parent->SetEntryKey(key, entry);
    }
}

bool TStorageCursor::InsertKeyIntoPage(TPagePin& page, const uint8_t* key, int32_t keyCount,
                                       int32_t pointer) {
    const auto level = static_cast<std::size_t>(path_.Level);
    const int32_t after = path_.Entry[level];
    // An entry after the position's, in the leaf as the position found it,
    // leaves the entries up to the current one where they are: the position
    // follows the leaf to its new version, keeping its key.
    const bool positionFollows = page->IsLeaf() && currentLeafVersion_ == page->Version() &&
                                 currentLeafNo_ == page.PageNo() && after >= currentEntry_;
    int32_t position = after;
    page->InsertEntry(key, position, pointer, keyCount);
    path_.Entry[level] = position;
    // Only a new first entry changes the separators above its page.
    if (position == 1) UpdateParentKey(key);
    if (!page->IsFull()) {
        if (positionFollows) currentLeafVersion_ = page->Version();
        return false;
    }

    const bool wasRoot =
        page->GetPageType() == pagetype::RootWithChildren || page->GetPageType() == pagetype::RootLeaf;
    TPagePin newPage(Index());
    NewIndexPage(newPage);
    SplitPage(*page, *newPage);
    if (wasRoot) {
        if (path_.Level != 1) RaiseError(ZELTRA_TABLEFULL);
        TPagePin root(Index());
        NewIndexPage(root);
        root->SetPageType(pagetype::RootWithChildren);
        int32_t at = 0;
        for (const TPagePin* child : {&page, &newPage})
            root->InsertEntry((*child)->GetEntryKey(1), at, child->PageNo(),
                              static_cast<int32_t>((*child)->GetTotalKeyCount()));
        SetIndexRoot(root.PageNo());
        path_.Entry[level] = 2;
        return true;
    }
    const int32_t parentNo = path_.ParentPage[level];
    if (parentNo == 0) RaiseIndexCorrupt();
    // Only the parent and what goes into it are kept: the split pages go back to the cache.
    const std::vector<uint8_t> newKey(newPage->GetEntryKey(1), newPage->GetEntryKey(1) + layout_->KeyLength);
    const auto newTotal = static_cast<int32_t>(newPage->GetTotalKeyCount());
    const int32_t newPageNo = newPage.PageNo();
    const auto oldTotal = static_cast<int32_t>(page->GetTotalKeyCount());
    newPage.Reset();
    page.Reset();
    TPagePin parent(Index());
    GetPageForWrite(parentNo, parent);
    --path_.Level;
    parent->SetEntryKeyCount(path_.Entry[level - 1], oldTotal);
    InsertKeyIntoPage(parent, newKey.data(), newTotal, newPageNo);
    ++path_.Level;
    return true;
}

void TStorageCursor::SplitPage(TPage& page, TPage& newPage) {
    const int32_t count = page.GetKeyCount();
    const int32_t moved = count / 2;
    const int32_t kept = count - moved;
    const uint8_t type = page.IsLeaf() ? pagetype::Leaf : pagetype::Internal;
    page.SetPageType(type);
    newPage.SetPageType(type);
    std::vector<uint8_t> upper;
    AppendEntries(page, kept + 1, moved, upper);
    PutEntries(newPage, upper.data(), moved);
    page.SetKeyCount(kept);

    const int32_t oldNext = page.GetNextPage();
    if (oldNext != 0) RelinkNeighbour(oldNext, true, newPage.UnitNumber());
    newPage.SetNextPage(oldNext);
    newPage.SetPriorPage(page.UnitNumber());
    page.SetNextPage(newPage.UnitNumber());
    page.SetModified(true);
    RecompressFirstEntry(newPage);
    page.RecalcUsedBytes();

    if (!page.IsLeaf() || layout_->Compression == keycompression::None) return;
    // Compressed leaves are evened out by bytes rather than entries.
    const int32_t payload = page.PayloadSize();
    while (page.GetUsedBytes() > payload && page.GetKeyCount() > 1) {
        int32_t last = page.GetKeyCount();
        int32_t front = 0;
        newPage.InsertEntry(page.GetEntryKey(last), front, page.GetEntryPointer(last), 0);
        page.UncountEntry(last);
        page.DeleteEntry(last);
    }
    while (newPage.GetUsedBytes() > payload && newPage.GetKeyCount() > 1) {
        int32_t end = page.GetKeyCount();
        page.InsertEntry(newPage.GetEntryKey(1), end, newPage.GetEntryPointer(1), 0);
        int32_t first = 1;
        newPage.UncountEntry(first);
        newPage.DeleteEntry(first);
    }
    if (page.GetUsedBytes() > payload || newPage.GetUsedBytes() > payload) RaiseIndexCorrupt();
}

void TStorageCursor::RelinkNeighbour(int32_t pageNo, bool setPrior, int32_t link) {
    TPagePin neighbour(Index());
    GetPageForWrite(pageNo, neighbour);
    if (setPrior) {
        neighbour->SetPriorPage(link);
    } else {
        neighbour->SetNextPage(link);
    }
}

}  // namespace zeltra
