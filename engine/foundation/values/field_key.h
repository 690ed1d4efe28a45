#pragma once
// The bytes a field's value takes in an index key, by the field's type.
// The dispatch is inline: it runs for every key field of every record
// written, searched or judged, and the fixed-size encoders are a few
// instructions each; text and BCD values are encoded out of line.
#include <cstdint>
#include <cstring>

#include "engine/foundation/values/field_types.h"
#include "engine/foundation/values/key_encoding.h"
#include "platform/rtl/endian.h"

namespace zeltra {

// A string value's key bytes (its storage size of them) at Segment; see EncodeFieldKey.
void EncodeStringFieldKey(const TFieldDefinition& Def, const uint8_t* Value, uint8_t* Segment, int32_t Locale,
                          bool UpperCase);
// A BCD value's key bytes at Segment: its currency value's.
void EncodeBCDFieldKey(const uint8_t* Value, uint8_t* Segment);

// Writes the field's key bytes (FieldKeySize of them) at Key + 1; the byte at
// Key is the segment's null flag and belongs to the caller. A string value is
// upper-cased under Locale in the key when UpperCase is set (the value itself
// stays as it is); the rest of a string segment after its terminator is zero.
inline void EncodeFieldKey(const TFieldDefinition& Def, const uint8_t* Value, uint8_t* Key, int32_t Locale,
                           bool UpperCase) {
    uint8_t* segment = Key + 1;
    switch (Def.FieldType()) {
        case fieldtype::String:
            return EncodeStringFieldKey(Def, Value, segment, Locale, UpperCase);
        case fieldtype::Date:
        case fieldtype::Integer:
        case fieldtype::Time:
            return EncodeIntegerKey(rtl::LoadLE<int32_t>(Value), segment);
        case fieldtype::Boolean:
        case fieldtype::Word:
            return EncodeWordKey(rtl::LoadLE<uint16_t>(Value), segment);
        case fieldtype::SmallInt:
            return EncodeSmallIntKey(rtl::LoadLE<int16_t>(Value), segment);
        case fieldtype::Float:
        case fieldtype::Timestamp:
            return EncodeFloatKey(segment, rtl::LoadLE<double>(Value));
        case fieldtype::BCD:
            return EncodeBCDFieldKey(Value, segment);
        case fieldtype::LargeInt:
            return EncodeLargeIntKey(segment, rtl::LoadLE<int64_t>(Value));
        default:
            std::memcpy(segment, Value, Def.StorageSize());
    }
}

}  // namespace zeltra
