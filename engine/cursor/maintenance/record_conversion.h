#pragma once
// Carrying records from one table into another whose fields may differ: each
// field of the source is paired with the target field that takes its value,
// or with none when the value is dropped; values are converted between the
// two definitions and BLOB values copied whole. A restructure carries every
// record this way; the rebuilds of optimise and copy share the BLOB copy.
//
// Source images carry their own slot in the link word, as BLOB values are
// opened from it; target images are the new record being built.
#include <cstdint>
#include <vector>

#include "engine/cursor/data_cursor.h"

namespace zeltra {

// A field of the source and the field of the target that takes its value
// (nullptr: the value is dropped). Both point into the cursors' field lists.
struct TFieldPair {
    const TFieldDefinition* Source;
    const TFieldDefinition* Target;
};

// The value of a BLOB field of the source record, copied whole into a new
// value of a BLOB field of the target record.
void CopyBlobValue(TDataCursor& source, int16_t sourceFieldNo, std::vector<uint8_t>& sourceImage,
                   TDataCursor& target, int16_t targetFieldNo, std::vector<uint8_t>& targetImage);

// What became of one field's value.
enum class TFieldCarry : uint8_t { Carried, Dropped, NotConvertible };

// One field's value from the source image into the target image: NULL
// stays NULL, a BLOB is copied when the target is a BLOB field too, and any
// other value is converted to the target's type, size and decimals and
// written as the target field takes values (strings cut, trimmed and cased).
// A value that is dropped or cannot be converted leaves the target field as
// it was.
TFieldCarry CarryFieldValue(TDataCursor& source, const TFieldPair& pair, std::vector<uint8_t>& sourceImage,
                            TDataCursor& target, std::vector<uint8_t>& targetImage);

}  // namespace zeltra
