#pragma once
// The bounds of a walk through an index tree and the path an insertion or
// deletion takes down it.
#include <array>
#include <cstdint>
#include <vector>

#include "engine/storage/files/index_page_pin.h"

namespace zeltra {

inline constexpr int32_t kMaxTreeLevels = 64;
// A search that keeps finding its pages changed gives up after this many
// restarts rather than loop for ever against a writer that never pauses or
// a chain of pages that never settles.
inline constexpr int32_t kMaxDescentRestarts = 100;

// The pages an insertion or deletion went through: for each level (1 the
// root) the parent's page number and the entry chosen in that level's page.
struct TTreePath {
    int32_t Level = 0;
    std::array<int32_t, kMaxTreeLevels + 1> ParentPage{};
    std::array<int32_t, kMaxTreeLevels + 1> Entry{};
};

// The way a search for a key went down an index, for an insertion of that
// key to follow while the pages stay as the search read them: for each level
// (1 the root) the page, its buffer's version then and the entry an
// insertion takes in it. A page that is the same buffer at the same version
// holds the same bytes, so the insertion would choose that entry itself.
struct TCheckedDescent {
    int32_t Levels = 0;
    std::array<int32_t, kMaxTreeLevels + 1> Page{};
    std::array<uint64_t, kMaxTreeLevels + 1> Version{};
    std::array<int32_t, kMaxTreeLevels + 1> Entry{};
    // The pages themselves, level 1 first, held from the search to the
    // insertion (or the end of the write that made it): the insertion takes
    // them without asking the cache for them again.
    std::vector<TPagePin> Held;
};

// Where an insertion put its key: the leaf page, the entry in it and the
// key's number in the index's order, as a descent to the key would find
// them. PageNo is 0 when a split moved keys between pages: only a search
// tells the place then.
struct TKeyPlace {
    int32_t PageNo = 0;
    int32_t Entry = 0;
    int32_t KeyNumber = 0;
};

}  // namespace zeltra
