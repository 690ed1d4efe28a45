#pragma once
// The bytes a field's value takes in an index key, by the field's type.
#include <cstdint>

#include "engine/foundation/values/field_types.h"

namespace zeltra {

// Writes the field's key bytes (FieldKeySize of them) at Key + 1; the byte at
// Key is the segment's null flag and belongs to the caller. A string value is
// upper-cased under Locale in the key when UpperCase is set (the value itself
// stays as it is); the rest of a string segment after its terminator is zero.
void EncodeFieldKey(const TFieldDefinition& Def, const uint8_t* Value, uint8_t* Key, int32_t Locale,
                    bool UpperCase);

}  // namespace zeltra
