#pragma once
// The rules that tie a table's record layout to its field definitions: each
// stored field takes a null byte and its type's storage size, in field order
// after the record header, and the record size is the total rounded up to a
// multiple of 8. Opening, verification and repair of a data file share them.
#include <cstdint>

#include "engine/foundation/values/field_types.h"

namespace zeltra {

// The largest declared size a field may have: strings, bytes and variable
// bytes give their size (256 wide characters, else 512 bytes); every other
// type declares none.
inline uint16_t MaxDeclaredSize(const TFieldDefinition& def) {
    switch (def.FieldType()) {
        case fieldtype::String:
        case fieldtype::Bytes:
        case fieldtype::VarBytes:
            return def.SubType() == fieldsubtype::WideChar ? 256 : 512;
        default:
            return 0;
    }
}

inline bool HasDeclaredSize(const TFieldDefinition& def) {
    return MaxDeclaredSize(def) != 0;
}

// Whether the stored storage size is the one the type, subtype and declared size give.
inline bool HasTypeStorageSize(const TFieldDefinition& def) {
    TFieldDefinition computed = def;
    CalcFieldStorageSize(computed);
    return computed.StorageSize() == def.StorageSize();
}

inline int32_t RoundRecordSize(int32_t bytes) {
    return (bytes + 7) & ~7;
}

}  // namespace zeltra
