#pragma once
// Whether a value written into a column may take the bytes it is stored in
// as they are, for the walks and copies that skip the cursor's write.
#include "engine/cursor/data_cursor.h"

namespace zeltra {

// Writing a value changes only a string (trimmed, cased, NULL when empty) and
// a Boolean (made 0 or 1); a value of any other type, stored at the column's
// own type and size, may take its bytes as they stand, unless the table's
// computed fields want the write to go through the cursor.
inline bool WriteKeepsStoredBytes(const TFieldDefinition& column, const TDataCursor& table) {
    const uint8_t type = column.FieldType();
    return type != fieldtype::String && type != fieldtype::Boolean && !table.HasComputedFields();
}

}  // namespace zeltra
