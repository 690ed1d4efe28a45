#pragma once
// A stored field value carried from one field definition to another: what a
// table whose fields change type, size or decimals does with each value it
// keeps. Both values are in the stored form of their definitions.
#include <cstdint>
#include <span>
#include <vector>

#include "engine/foundation/values/field_types.h"

namespace zeltra {

// Converted holds the value as the target field stores it (its storage size)
// when True; False when the value cannot be converted to the target's type,
// size or decimals. BLOB values are no stored values here: a BLOB source or
// target is never converted.
bool ConvertStoredValue(const TFieldDefinition& from, std::span<const uint8_t> value,
                        const TFieldDefinition& to, std::vector<uint8_t>& converted);

}  // namespace zeltra
