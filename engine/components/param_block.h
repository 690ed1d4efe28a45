#pragma once
// Parameters in the engine's form, as a statement's Execute takes them and
// as a custom function call brings its arguments:
// - one 768-byte field definition per parameter: its number (from 1), name
//   (60 characters at most), engine type and subtype, storage size (the
//   value's data size), decimals (4 for BCD, both copies) and the offset of
//   its slot;
// - one buffer of slots, each a presence byte (0 NULL, 1 a value) followed
//   by the value in its record form. The buffer stays below 65,536 bytes,
//   since offsets are 16-bit;
// - a BLOB's slot (BLOB types, and texts over 512 characters, which go as
//   memos) holds a 32-bit length and a 32-bit handle: the index of its copy
//   in BlobValues, never an address.
#include <cstdint>
#include <functional>
#include <span>

#include "engine/sql/remote/param_blocks.h"

namespace zeltra {

// The bytes a BLOB handle of a slot stands for; raises for a handle it did not give out.
using TBlobResolver = std::function<std::span<const uint8_t>(uint32_t handle)>;

}  // namespace zeltra
