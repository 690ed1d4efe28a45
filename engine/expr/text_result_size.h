#pragma once
// The bound on every text the expression language computes. A size computed
// from values (a repetition, a replacement, a join) is checked against it in
// 64 bits before anything is allocated, so it never wraps into a small buffer.
#include <cstdint>

namespace zeltra {

// Data size with the terminator: the longest length a BLOB reference carries.
inline constexpr uint64_t kMaxTextResultSize = 2'147'483'647;

inline bool FitsTextResult(uint64_t dataSize) {
    return dataSize <= kMaxTextResultSize;
}

}  // namespace zeltra
