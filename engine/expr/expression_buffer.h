#pragma once
// The serialised form of expression trees: filters sent to a server and the
// computed-field expressions of field definitions in replies. A buffer read
// here is outside input; anything that does not hold together raises the
// engine exception ZELTRA_REMOTEINVREQUEST and builds no tree.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/expr/expression_tree.h"

namespace zeltra {

// Deepest nesting a read tree may have, so that every recursive walk over it
// stays far from the end of a thread's stack.
inline constexpr int kMaxExpressionDepth = 4096;

// Peers of this engine version or older number token classes the old way.
inline constexpr uint32_t kLastOldTokenClassVersion = 40500;

// Writes the tree from position 0 of buffer, growing it (never shrinking),
// and returns the bytes written; nullptr writes nothing and returns 0.
// Every argument of a tree that is written must be present.
std::size_t WriteExpressionToBuffer(const TExpToken* token, std::vector<uint8_t>& buffer);

// Rebuilds a tree from the start of buffer and returns the bytes it took;
// an empty buffer gives 0 and nullptr.
std::size_t ReadExpressionFromBuffer(std::span<const uint8_t> buffer, TExpToken*& token);

// Renumber the token classes of a whole tree (nil-safe) to and from the
// numbering of old peers.
void ExpressionToOldTokenClasses(TExpToken* token);
void ExpressionFromOldTokenClasses(TExpToken* token);

}  // namespace zeltra
