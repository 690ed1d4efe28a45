#pragma once
// The leaf a cursor stands in, for tests that change it behind the cursor or
// compare the position with it: found by a descent to the cursor's key.
#include <cstdint>
#include <utility>

#include "engine/cursor/data_cursor.h"
#include "engine/storage/files/index_page_pin.h"
#include "engine/storage/tables/data_table.h"

namespace zeltra::cursortest {

// The page number of the leaf of the active index that holds the current
// key; 0 without a current key.
inline int32_t LeafOfCurrentKey(TDataCursor& cursor) {
    const uint8_t* key = cursor.GetCurrentKey();
    TIndexFile& index = cursor.Table()->IndexFile();
    TPagePin page(index);
    bool retry = false;
    if (key == nullptr || !cursor.GetRootPage(page, retry)) return 0;
    while (!page->IsLeaf()) {
        int32_t entry = 0;
        cursor.SearchPage(*page, key, cursor.GetKeyLength(), entry);
        TPagePin child(index);
        if (!cursor.GetIndexPage(page->GetEntryPointer(entry), child)) return 0;
        page = std::move(child);
    }
    return page.PageNo();
}

}  // namespace zeltra::cursortest
