/*
 * Derives how many bytes a field's value takes from its type, subtype and declared size, and
 * checks literal text against a field type. The sizing functions share one table of fixed sizes,
 * where 0 means the type has no fixed size. Stored size, largest value size and key size are
 * separate answers and can differ for one type: a BLOB counts 8 bytes stored but 513 as a value.
 */
#include "engine/foundation/field_types.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "engine/foundation/text_validity.h"

namespace zeltra {

namespace {

// Storage sizes of the types whose values have a fixed size; 0 for the others.
uint16_t FixedStorageSize(uint8_t type) {
    switch (type) {
        case ftDate:
        case ftInteger:
        case ftTime:
            return 4;
        case ftBlob:
        case ftFloat:
        case ftTimestamp:
        case ftLargeInt:
            return 8;
        case ftBoolean:
        case ftSmallInt:
        case ftWord:
            return 2;
        case ftBCD:
            return 34;
        default:
            return 0;
    }
}

// Only the text is upper-cased, so the keyword must be passed in capitals. Nothing is trimmed: a
// trailing space makes the lengths differ and the match fail.
bool IsKeyword(const ShortString& text, std::string_view keyword) {
    if (text.size() != keyword.size()) return false;
    for (std::size_t i = 0; i < keyword.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(text[i])) != keyword[i]) return false;
    return true;
}

// Defaults, minimums and maximums are canonical literals: "." is the only decimal point.
const rtl::TFormatSettings& PointSettings() {
    static const rtl::TFormatSettings settings = [] {
        rtl::TFormatSettings s;
        s.DecimalSeparator = '.';
        return s;
    }();
    return settings;
}

}  // namespace

void CalcFieldStorageSize(TFieldDefinition& Def) {
    const uint8_t type = Def.FieldType();
    uint32_t size;
    // A declared size of 20 gives 21 bytes, or 41 for wide characters.
    if (type == ftString)
        size = Def.SubType() == fstWideChar ? Def.DeclaredSize() * 2u + 1 : Def.DeclaredSize() + 1u;
    else if (type == 0)
        size = 0;
    else if (FixedStorageSize(type) != 0)
        size = FixedStorageSize(type);
    else
        size = Def.DeclaredSize();  // bytes, variable bytes and the codes without a type
    // Saturate rather than wrap, so the record-size limit still refuses it.
    Def.SetStorageSize(static_cast<uint16_t>(std::min<uint32_t>(size, 0xFFFF)));
}

void CopyFieldDecimals(TFieldDefinition& Def) {
    Def.SetDecimalsCopy(Def.Decimals());
}

uint16_t MaxValueSize(uint8_t FieldType, uint8_t SubType) {
    switch (FieldType) {
        case ftString:
            if (SubType == fstWideChar) return 256;
            if (SubType == fstGUID) return 39;
            return 513;
        case ftBlob:
        case ftBytes:
        case ftVarBytes:
            return 513;
        case ftBCD:
            return 34;
        default:
            return FixedStorageSize(FieldType);
    }
}

// Except for BCD, this relies on the storage size already set in the definition, so
// CalcFieldStorageSize has to come first.
uint16_t FieldKeySize(const TFieldDefinition& Def) {
    return Def.FieldType() == ftBCD ? 8 : Def.StorageSize();
}

bool IsValidFieldValueText(const ShortString& Text, uint16_t FieldType) {
    if (FieldType == ftString || FieldType == ftBytes || FieldType == ftVarBytes) return true;
    // Empty text passes for every type, even a BLOB, which refuses all other text below.
    if (Text.empty()) return true;
    switch (FieldType) {
        case ftDate:
            return IsKeyword(Text, "CURRENT_DATE") || IsValidDateLiteral(Text);
        case ftBlob:
            return false;
        case ftBoolean:
            return IsValidBooleanLiteral(Text);
        case ftSmallInt:
            return IsValidSmallIntText(Text);
        case ftInteger:
            return IsValidIntegerText(Text);
        case ftFloat:
            return IsValidFloatLiteral(Text, PointSettings());
        case ftBCD:
            return IsValidBCDLiteral(Text, PointSettings());
        case ftTime:
            return IsKeyword(Text, "CURRENT_TIME") || IsValidTimeLiteral(Text);
        case ftTimestamp:
            // A timestamp takes all three keywords, while a date or a time takes just its own.
            return IsKeyword(Text, "CURRENT_TIMESTAMP") || IsKeyword(Text, "CURRENT_DATE") ||
                   IsKeyword(Text, "CURRENT_TIME") || IsValidTimestampLiteral(Text);
        case ftWord:
            return IsValidWordText(Text);
        case ftLargeInt:
            return IsValidLargeIntText(Text);
        // Type codes without a case here accept whatever text they are given.
        default:
            return true;
    }
}

}  // namespace zeltra
