// The pool of index pages shared by a table's indexes: pages taken for an
// index come from the free-page chain (last freed, first taken) or are
// appended; pages given back go to the chain's head. Roots are index-file
// header values.
#include "engine/storage/btree/index_descent.h"
#include "engine/storage/files/index_file.h"
#include "engine/storage/storage_cursor.h"

namespace zeltra {
namespace {

// Page numbers come from the file. The page after the last is none to
// read: asked for, the cache would append it.
bool IsPageOf(const TIndexFile& index, int32_t pageNo) {
    return pageNo >= 1 && pageNo <= index.GetUnitCount();
}

void FetchForWrite(TIndexFile& index, int32_t slot, int32_t pageNo, TPagePin& page) {
    TBuffer* buffer = nullptr;
    index.GetBuffer(nullptr, slot, pageNo, false, TReadDirection::None, buffer);
    page.Reset(static_cast<TPage*>(buffer));
}

}  // namespace

int32_t TStorageCursor::GetNextFreeIndexPage() const {
    return Index().GetNextFreePage();
}

void TStorageCursor::SetIndexFreePageHead(int32_t pageNo) {
    Index().SetFreePageHead(pageNo);
}

void TStorageCursor::CheckPageNumber(int32_t pageNo) const {
    if (!IsPageOf(Index(), pageNo)) RaiseIndexCorrupt();
}

// The fetches ask the table for its index file once: every page of a search
// or an insertion comes through them.
bool TStorageCursor::FetchPage(int32_t slot, int32_t pageNo, TPagePin& page) {
    TIndexFile& index = Index();
    if (!IsPageOf(index, pageNo)) RaiseIndexCorrupt();
    TBuffer* buffer = nullptr;
    const bool fetched = index.GetBuffer(this, slot, pageNo, false, TReadDirection::None, buffer);
    page.Reset(static_cast<TPage*>(buffer));
    return fetched;
}

bool TStorageCursor::GetIndexPage(int32_t pageNo, TPagePin& page) {
    return FetchPage(layout_->IndexNo, pageNo, page);
}

bool TStorageCursor::GetTextIndexPage(int32_t pageNo, TPagePin& page) {
    return FetchPage(kTextIndexSlot, pageNo, page);
}

void TStorageCursor::GetPageForWrite(int32_t pageNo, TPagePin& page) {
    GetPageForWrite(layout_->IndexNo, pageNo, page);
}

void TStorageCursor::GetPageForWrite(int32_t slot, int32_t pageNo, TPagePin& page) {
    TIndexFile& index = Index();
    if (!IsPageOf(index, pageNo)) RaiseIndexCorrupt();
    FetchForWrite(index, slot, pageNo, page);
}

void TStorageCursor::FetchPageForWrite(int32_t slot, int32_t pageNo, TPagePin& page) {
    FetchForWrite(Index(), slot, pageNo, page);
}

void TStorageCursor::TakePage(int32_t slot, TPagePin& page) {
    const int32_t head = GetNextFreeIndexPage();
    const int32_t appended = Index().GetUnitCount() + 1;
    bool taken = false;
    if (head != appended && head >= 1 && Index().IsValidPage(head)) {
        FetchPageForWrite(slot, head, page);
        taken = IsFreePage(*page);
        if (taken) {
            SetIndexFreePageHead(page->GetNextPage());
        } else {
            // A header written without the pages it counted on names a page
            // an index holds: cleared, it would lose its keys. The chain is
            // given up instead (its pages stay unused until a repair
            // rebuilds it) and the file grows.
            page.Reset();
        }
    }
    // The head of an empty free chain is the page after the last: appended.
    if (!taken) {
        SetIndexFreePageHead(0);
        FetchPageForWrite(slot, appended, page);
    }
    page->Clear(slot);
    // A page taken must reach the disk even if nothing is put in it.
    page->SetModified(true);
}

bool TStorageCursor::IsFreePage(const TPage& page) const {
    // A page given back keeps its type but holds no entries; every page of
    // an index holds at least one, and a parameter page is never given back.
    const int32_t next = page.GetNextPage();
    return page.GetKeyCount() == 0 && page.GetPageType() != pagetype::TextParams &&
           next != page.UnitNumber() && Index().IsValidPage(next);
}

void TStorageCursor::NewIndexPage(TPagePin& page) {
    TakePage(layout_->IndexNo, page);
}

void TStorageCursor::NewTextIndexPage(TPagePin& page) {
    TakePage(kTextIndexSlot, page);
}

void TStorageCursor::FreeIndexPage(TPage& page) {
    const bool chainEmpty = GetNextFreeIndexPage() == Index().GetUnitCount() + 1;
    page.SetNextPage(chainEmpty ? 0 : GetNextFreeIndexPage());
    page.SetKeyCount(0);
    SetIndexFreePageHead(page.UnitNumber());
}

void TStorageCursor::SetIndexRoot(int32_t pageNo) {
    Index().SetIndexRoot(layout_->IndexNo, pageNo);
}

int32_t TStorageCursor::GetTextParamsRoot() const {
    return Index().GetIndexDataRoot(kTextIndexSlot);
}

void TStorageCursor::SetTextParamsRoot(int32_t pageNo) {
    Index().SetIndexDataRoot(kTextIndexSlot, pageNo);
}

void TStorageCursor::CheckRootPage(const TPage& page) const {
    const uint8_t type = page.GetPageType();
    if ((type != pagetype::RootWithChildren && type != pagetype::RootLeaf) || page.GetKeyCount() == 0)
        RaiseIndexCorrupt();
}

bool TStorageCursor::GetRootPage(TPagePin& page, bool& retry) {
    page.Reset();
    retry = false;
    const int32_t root = GetIndexRoot();
    if (root == 0) return false;
    if (!GetIndexPage(root, page)) {
        retry = true;
        return false;
    }
    CheckRootPage(*page);
    return true;
}

void TStorageCursor::FetchRootForWrite(TPagePin& page) {
    const int32_t root = GetIndexRoot();
    if (root == 0) {
        page.Reset();
        return;
    }
    GetPageForWrite(root, page);
    CheckRootPage(*page);
}

bool TStorageCursor::GetTextParamsPage(TPagePin& page) {
    return Restarting([&](bool& retry) {
        page.Reset();
        const int32_t root = GetTextParamsRoot();
        if (root == 0) return false;
        retry = !GetTextIndexPage(root, page);
        if (retry) return false;
        if (page->GetPageType() != pagetype::TextParams) RaiseIndexCorrupt();
        return true;
    });
}

}  // namespace zeltra
