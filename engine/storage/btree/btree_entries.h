#pragma once
// Whole entries moved between pages of one index as they lie in memory
// (key, pointer, key count, compression counts), for splits, merges and
// balancing.
#include <cstring>
#include <vector>

#include "engine/storage/files/index_page.h"

namespace zeltra {

inline int32_t EntryStride(const TPage& page) {
    return page.KeyLength() + kEntryStrideOverhead;
}

// Appends entries First to First + Count - 1 of Page to Out.
inline void AppendEntries(const TPage& page, int32_t first, int32_t count, std::vector<uint8_t>& out) {
    if (count <= 0) return;
    const auto* from = page.GetEntryKey(first);
    out.insert(out.end(), from, from + static_cast<std::ptrdiff_t>(count) * EntryStride(page));
}

// Page holds exactly the Count entries at Entries afterwards.
inline void PutEntries(TPage& page, const uint8_t* entries, int32_t count) {
    page.SetKeyCount(count);
    if (count > 0)
        std::memcpy(page.GetEntryKey(1), entries, static_cast<std::size_t>(count) * EntryStride(page));
    page.SetModified(true);
}

// The first entry of a compressed leaf shares nothing with a predecessor;
// then the used bytes from every entry's counts.
inline void RecompressFirstEntry(TPage& page) {
    if (page.GetKeyCount() > 0 && page.IsLeaf()) {
        const uint8_t mode = page.Compression();
        if (mode == keycompression::DupByte || mode == keycompression::Full) page.SetDupCount(1, 0);
        if (mode == keycompression::Full)
            page.SetTrailCount(1, static_cast<uint8_t>(page.TrailingFillLength(1, 0)));
    }
    page.RecalcUsedBytes();
}

}  // namespace zeltra
