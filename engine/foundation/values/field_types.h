#pragma once
// Field type codes and the rules derived from them: how many bytes a value
// takes in a record, how large a value can be where no size is declared, how
// many bytes it takes in an index key, and which default, minimum and maximum
// texts a field accepts. The rules read a field definition record in place.
#include <array>
#include <cstdint>
#include <string_view>

#include "engine/foundation/values/field_type_codes.h"
#include "platform/rtl/endian.h"
#include "platform/rtl/short_string.h"

namespace zeltra {

using rtl::ShortString;

// The 768-byte field definition record, the same in memory, in table files
// and on the wire. Only the members the type rules use have accessors here;
// each reads or writes its bytes at its fixed offset.
class TFieldDefinition {
public:
    static constexpr std::size_t kSize = 768;

    std::array<uint8_t, kSize> bytes{};

    uint16_t FieldNumber() const { return rtl::LoadLE<uint16_t>(&bytes[kFieldNumberOffset]); }
    void SetFieldNumber(uint16_t number) { rtl::StoreLE<uint16_t>(&bytes[kFieldNumberOffset], number); }
    ShortString FieldName() const;
    // Cut to kMaxFieldNameLength characters.
    void SetFieldName(std::string_view name);

    uint8_t FieldType() const { return bytes[kTypeOffset]; }
    void SetFieldType(uint8_t type) { bytes[kTypeOffset] = type; }
    uint8_t SubType() const { return bytes[kSubTypeOffset]; }
    void SetSubType(uint8_t subType) { bytes[kSubTypeOffset] = subType; }
    uint16_t DeclaredSize() const { return rtl::LoadLE<uint16_t>(&bytes[kDeclaredSizeOffset]); }
    void SetDeclaredSize(uint16_t size) { rtl::StoreLE<uint16_t>(&bytes[kDeclaredSizeOffset], size); }
    uint8_t Decimals() const { return bytes[kDecimalsOffset]; }
    void SetDecimals(uint8_t decimals) { bytes[kDecimalsOffset] = decimals; }
    uint16_t StorageSize() const { return rtl::LoadLE<uint16_t>(&bytes[kStorageSizeOffset]); }
    void SetStorageSize(uint16_t size) { rtl::StoreLE<uint16_t>(&bytes[kStorageSizeOffset], size); }
    uint8_t DecimalsCopy() const { return bytes[kDecimalsCopyOffset]; }
    void SetDecimalsCopy(uint8_t decimals) { bytes[kDecimalsCopyOffset] = decimals; }
    // Where the field's null byte lies in the record image; its value follows it.
    uint16_t NullOffset() const { return rtl::LoadLE<uint16_t>(&bytes[kNullOffsetOffset]); }
    void SetNullOffset(uint16_t offset) { rtl::StoreLE<uint16_t>(&bytes[kNullOffsetOffset], offset); }

    static constexpr std::size_t kMaxFieldNameLength = 60;

private:
    static constexpr std::size_t kFieldNumberOffset = 0;
    static constexpr std::size_t kFieldNameOffset = 2;
    static constexpr std::size_t kTypeOffset = 164;
    static constexpr std::size_t kSubTypeOffset = 165;
    static constexpr std::size_t kDeclaredSizeOffset = 166;
    static constexpr std::size_t kDecimalsOffset = 168;
    static constexpr std::size_t kStorageSizeOffset = 169;
    static constexpr std::size_t kDecimalsCopyOffset = 171;
    static constexpr std::size_t kNullOffsetOffset = 172;
};
static_assert(sizeof(TFieldDefinition) == TFieldDefinition::kSize);

// Sets the storage size from type, subtype and declared size.
void CalcFieldStorageSize(TFieldDefinition& Def);
void CopyFieldDecimals(TFieldDefinition& Def);
// Bytes of a value of a type whose values all have one size; 0 for the other types.
uint16_t FixedStorageSize(uint8_t FieldType);
// The largest value of a type where no size is declared; 0 for codes without a type.
uint16_t MaxValueSize(uint8_t FieldType, uint8_t SubType);
// Bytes of the field's value in an index key: a BCD value keys as its 8-byte fixed point.
uint16_t FieldKeySize(const TFieldDefinition& Def);
// Whether Text is acceptable as a default, minimum or maximum of the type.
bool IsValidFieldValueText(const ShortString& Text, uint16_t FieldType);

}  // namespace zeltra
