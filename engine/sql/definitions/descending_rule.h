#pragma once

#include <span>

namespace zeltra {

// An index built by SQL is descending when any of its key fields is, as the
// table component decides it too.
inline bool IndexIsDescending(std::span<const bool> fieldDescending) {
    for (bool descending : fieldDescending)
        if (descending) return true;
    return false;
}

}  // namespace zeltra
