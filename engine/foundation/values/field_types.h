#pragma once
// Field type codes and the rules derived from them: how many bytes a value
// takes in a record, how large a value can be where no size is declared, how
// many bytes it takes in an index key, and which default, minimum and maximum
// texts a field accepts. The rules read a field definition record in place.
#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "engine/foundation/values/field_type_codes.h"
#include "platform/rtl/endian.h"
#include "platform/rtl/short_string.h"

namespace zeltra {

using rtl::ShortString;

// The 768-byte field definition record, the same in memory, in table files
// and on the wire. Each accessor reads or writes its bytes at its fixed
// offset; texts are length-prefixed. Stored texts are outside input: a length
// byte beyond the text's field reads on into the record, never past its end,
// so a damaged name shows as one that is too long.
class TFieldDefinition {
public:
    static constexpr std::size_t kSize = 768;
    static constexpr std::size_t kMaxNameLength = 60;
    static constexpr std::size_t kMaxTextLength = 100;
    // The field numbers of the two definitions every table has without storing them.
    static constexpr int16_t kRecordIDFieldNo = -1;
    static constexpr int16_t kRecordHashFieldNo = -2;

    std::array<uint8_t, kSize> bytes{};

    int16_t FieldNumber() const { return rtl::LoadLE<int16_t>(&bytes[kNumberOffset]); }
    void SetFieldNumber(int16_t number) { rtl::StoreLE<int16_t>(&bytes[kNumberOffset], number); }
    ShortString Name() const { return TextAt(kNameOffset); }
    void SetName(std::string_view name) { SetTextAt(kNameOffset, kMaxNameLength, name); }
    ShortString Description() const { return TextAt(kDescriptionOffset); }
    void SetDescription(std::string_view text) { SetTextAt(kDescriptionOffset, kMaxTextLength, text); }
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
    // Where the field's null byte lies in the record image; the value follows it.
    uint16_t Offset() const { return rtl::LoadLE<uint16_t>(&bytes[kOffsetOffset]); }
    void SetOffset(uint16_t offset) { rtl::StoreLE<uint16_t>(&bytes[kOffsetOffset], offset); }
    bool Required() const { return bytes[kRequiredOffset] != 0; }
    void SetRequired(bool required) { bytes[kRequiredOffset] = required ? 1 : 0; }
    // 0 none, 1 lower case, 2 upper case.
    uint8_t CharCase() const { return bytes[kCharCaseOffset]; }
    void SetCharCase(uint8_t value) { bytes[kCharCaseOffset] = value; }
    ShortString MinValue() const { return TextAt(kMinValueOffset); }
    void SetMinValue(std::string_view text) { SetTextAt(kMinValueOffset, kMaxTextLength, text); }
    ShortString MaxValue() const { return TextAt(kMaxValueOffset); }
    void SetMaxValue(std::string_view text) { SetTextAt(kMaxValueOffset, kMaxTextLength, text); }
    ShortString DefaultValue() const { return TextAt(kDefaultValueOffset); }
    void SetDefaultValue(std::string_view text) { SetTextAt(kDefaultValueOffset, kMaxTextLength, text); }
    // 0 for a BLOB field stored as it is, else the compression level (1-9) of its values.
    uint8_t CompressionLevel() const { return bytes[kCompressionOffset]; }
    void SetCompressionLevel(uint8_t level) { bytes[kCompressionOffset] = level; }
    // Not stored in the table's records.
    bool Calculated() const { return bytes[kCalculatedOffset] != 0; }
    void SetCalculated(bool value) { bytes[kCalculatedOffset] = value ? 1 : 0; }
    // A column of a result that callers do not see.
    bool Hidden() const { return bytes[kHiddenOffset] != 0; }
    void SetHidden(bool value) { bytes[kHiddenOffset] = value ? 1 : 0; }
    // Where a cursor's copy comes from: "table.field", the table's field
    // number, and the database. Table files keep them empty.
    ShortString QualifiedName() const { return TextAt(kQualifiedNameOffset); }
    void SetQualifiedName(std::string_view text) { SetTextAt(kQualifiedNameOffset, kMaxTextLength, text); }
    int16_t OriginFieldNumber() const { return rtl::LoadLE<int16_t>(&bytes[kOriginFieldOffset]); }
    void SetOriginFieldNumber(int16_t number) { rtl::StoreLE<int16_t>(&bytes[kOriginFieldOffset], number); }
    ShortString OriginDatabase() const { return TextAt(kOriginDatabaseOffset); }
    void SetOriginDatabase(std::string_view text) { SetTextAt(kOriginDatabaseOffset, kMaxTextLength, text); }
    // The 1-based place in its list, cached by lookups; kept in memory only.
    uint16_t CachedPosition() const { return rtl::LoadLE<uint16_t>(&bytes[kCachedPositionOffset]); }
    void SetCachedPosition(uint16_t position) {
        rtl::StoreLE<uint16_t>(&bytes[kCachedPositionOffset], position);
    }
    // Zeroes what lives only in memory (a calculated field's expression, the
    // cached position), so that files and replies never carry it.
    void ClearInMemoryEntries() {
        std::fill_n(&bytes[kExpressionOffset], 4, uint8_t{0});
        SetCachedPosition(0);
    }
    // Zeroes where a cursor's or a result's column comes from, which table
    // files keep empty: no table carries the folder of whoever wrote it.
    void ClearSourceEntries() {
        std::fill_n(&bytes[kQualifiedNameOffset], kMaxTextLength + 1, uint8_t{0});
        std::fill_n(&bytes[kOriginFieldOffset], sizeof(int16_t), uint8_t{0});
        std::fill_n(&bytes[kOriginDatabaseOffset], kMaxTextLength + 1, uint8_t{0});
    }

private:
    ShortString TextAt(std::size_t offset) const {
        return rtl::LoadShortString(std::span<const uint8_t>(bytes).subspan(offset));
    }
    void SetTextAt(std::size_t offset, std::size_t maxLength, std::string_view text) {
        rtl::StoreShortString(std::span<uint8_t>(bytes).subspan(offset, maxLength + 1), text);
    }

    static constexpr std::size_t kNumberOffset = 0;
    static constexpr std::size_t kNameOffset = 2;
    static constexpr std::size_t kDescriptionOffset = 63;
    static constexpr std::size_t kTypeOffset = 164;
    static constexpr std::size_t kSubTypeOffset = 165;
    static constexpr std::size_t kDeclaredSizeOffset = 166;
    static constexpr std::size_t kDecimalsOffset = 168;
    static constexpr std::size_t kStorageSizeOffset = 169;
    static constexpr std::size_t kDecimalsCopyOffset = 171;
    static constexpr std::size_t kOffsetOffset = 172;
    static constexpr std::size_t kRequiredOffset = 174;
    static constexpr std::size_t kCharCaseOffset = 175;
    static constexpr std::size_t kMinValueOffset = 176;
    static constexpr std::size_t kMaxValueOffset = 277;
    static constexpr std::size_t kDefaultValueOffset = 378;
    static constexpr std::size_t kCompressionOffset = 479;
    static constexpr std::size_t kCalculatedOffset = 480;
    static constexpr std::size_t kExpressionOffset = 481;
    static constexpr std::size_t kHiddenOffset = 485;
    static constexpr std::size_t kQualifiedNameOffset = 486;
    static constexpr std::size_t kOriginFieldOffset = 587;
    static constexpr std::size_t kCachedPositionOffset = 589;
    static constexpr std::size_t kOriginDatabaseOffset = 591;
};
static_assert(sizeof(TFieldDefinition) == TFieldDefinition::kSize);

// Sets the storage size from type, subtype and declared size.
void CalcFieldStorageSize(TFieldDefinition& Def);
// The stored size is the one CalcFieldStorageSize gives: a definition from a
// file or a peer that says otherwise would have its values read past their end.
bool HasStorageSizeOfItsType(const TFieldDefinition& Def);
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
