// The pages the last insertion into each index went down by, pinned while no
// other writer can change them: within a transaction, or in a table held
// exclusively (see TIndexFile::TakeHeldPage).
#include <utility>
#include <vector>

#include "engine/storage/files/index_file.h"
#include "engine/storage/files/index_page.h"

namespace zeltra {

TPage* TIndexFile::TakeHeldPage(int32_t slot, int32_t level, int32_t pageNo) {
    // Whatever writes or drops the caches let every page go first (a
    // commit's or an exclusive table's flush, a rollback, a close).
    if (!pagesHeld_) return nullptr;
    const std::vector<TPage*>& held = heldPages_[static_cast<std::size_t>(slot)];
    const auto at = static_cast<std::size_t>(level - 1);
    if (at >= held.size()) return nullptr;
    TPage* page = held[at];
    // A page dropped with the cache meanwhile is no longer the unit's.
    if (page == nullptr || page->UnitNumber() != pageNo || !StillCached(*page)) return nullptr;
    page->Pin();
    // Held past the write before, it reaches this one without a request.
    SaveForUndo(*page);
    return page;
}

void TIndexFile::HoldPage(int32_t slot, int32_t level, TPage& page) {
    // A table held exclusively has no other writer either: a result table
    // filled row by row goes down the same pages from one append to the next.
    if (!Table().InTransaction() && !tableFile_.Exclusive) return;
    std::vector<TPage*>& held = heldPages_[static_cast<std::size_t>(slot)];
    const auto at = static_cast<std::size_t>(level - 1);
    if (held.size() <= at) held.resize(at + 1, nullptr);
    if (held[at] == &page) return;
    page.Pin();
    ReleaseBuffer(std::exchange(held[at], &page));
    pagesHeld_ = true;
}

void TIndexFile::ReleaseHeldPages() {
    if (!pagesHeld_) return;
    pagesHeld_ = false;
    for (std::vector<TPage*>& held : heldPages_) {
        for (TPage* page : held) ReleaseBuffer(page);
        held.clear();
    }
}

}  // namespace zeltra
