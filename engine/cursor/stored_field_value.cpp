// Writing one value into a record image by the table's field list.
#include <algorithm>
#include <cstring>

#include "engine/cursor/data_cursor.h"
#include "engine/foundation/core/data_engine.h"
#include "engine/storage/data_table.h"
#include "platform/rtl/endian.h"

namespace zeltra {

// A field is one flag byte at its offset, 0 for null, with the value right behind it. A null
// source zeroes the value too, except for a BLOB, whose value bytes stay.
void TDataCursor::SetTableFieldValue(int16_t fieldNo, uint8_t* record, bool blobFlag, const uint8_t* source) {
    // RecordID and RecordHash are never written through field values.
    if (fieldNo < 0) return;
    const TFieldDefinition* def = GetTableFieldDef(fieldNo);
    if (def == nullptr) RaiseTableError(ZELTRA_OUTOFRANGE, std::to_string(fieldNo));
    uint8_t* flag = record + def->Offset();
    uint8_t* value = flag + 1;
    const std::size_t size = def->StorageSize();
    if (source == nullptr) {
        if (def->FieldType() != fieldtype::Blob) std::memset(value, 0, size);
        *flag = 0;
        return;
    }
    switch (def->FieldType()) {
        case fieldtype::String: {
            std::memset(value, 0, size);
            // The declared size counts the terminator.
            const std::size_t declared = std::min<std::size_t>(def->DeclaredSize(), size);
            // One byte is kept for the terminator: with a declared size of 11 and room for it, at
            // most 10 characters are taken. Outside FixedChar trailing blanks then go, so "AB  "
            // is stored as "AB" and a text of blanks alone ends up null.
            std::size_t length = strnlen(reinterpret_cast<const char*>(source), declared > 0 ? declared - 1 : 0);
            if (def->SubType() != fieldsubtype::FixedChar) {
                while (length > 0 && source[length - 1] == ' ') --length;
            }
            std::memcpy(value, source, length);
            *flag = length > 0 ? 1 : 0;
            return;
        }
        case fieldtype::Blob:
            std::memcpy(value, source, 4);
            // Four bytes are replaced, and the flag changes just for a negative number; at zero or
            // above it stays as it was.
            if (static_cast<int32_t>(rtl::LoadLE<uint32_t>(value)) < 0) *flag = blobFlag ? 0 : 1;
            return;
        case fieldtype::Boolean:
            // Any nonzero word is stored as 1.
            rtl::StoreLE<uint16_t>(value, rtl::LoadLE<uint16_t>(source) != 0 ? 1 : 0);
            *flag = 1;
            return;
        default:
            std::memcpy(value, source, size);
            *flag = 1;
    }
}

}  // namespace zeltra
