/*
 * Derives a field's sizes from its type and judges the texts given as its default, minimum or
 * maximum. CalcFieldStorageSize writes the storage size into the definition, and FieldKeySize
 * later reads it from there, so the calculation must come first. Text checks accept the
 * current-date and current-time keywords where the type allows them and leave the rest to the
 * validity functions.
 */
#include "engine/foundation/values/field_types.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "engine/foundation/text/text_validity.h"

namespace zeltra {

namespace {

// The keyword must be given in upper case, as only the text is folded. Equal lengths are needed,
// so a text with blanks around the keyword does not match.
bool IsKeyword(const ShortString& text, std::string_view keyword) {
    if (text.size() != keyword.size()) return false;
    for (std::size_t i = 0; i < keyword.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(text[i])) != keyword[i]) return false;
    return true;
}

// Defaults, minimums and maximums are canonical literals: "." is the only decimal point.
const rtl::TFormatSettings& PointSettings() {
    // Built once, on first use, and shared by later calls.
    static const rtl::TFormatSettings settings = [] {
        rtl::TFormatSettings s;
        s.DecimalSeparator = '.';
        return s;
    }();
    return settings;
}

}  // namespace

uint16_t FixedStorageSize(uint8_t type) {
    switch (type) {
        case fieldtype::Date:
        case fieldtype::Integer:
        case fieldtype::Time:
            return 4;
        case fieldtype::Blob:
        case fieldtype::Float:
        case fieldtype::Timestamp:
        case fieldtype::LargeInt:
            return 8;
        case fieldtype::Boolean:
        case fieldtype::SmallInt:
        case fieldtype::Word:
            return 2;
        case fieldtype::BCD:
            return 34;
        default:
            // Tells CalcFieldStorageSize to go by the declared size instead.
            return 0;
    }
}

void CalcFieldStorageSize(TFieldDefinition& Def) {
    const uint8_t type = Def.FieldType();
    // Held in 32 bits because a wide text takes two bytes per character plus one: a declared size
    // of 40,000 needs 80,001 bytes, which would wrap in 16 bits before it could be capped at
    // 65,535.
    uint32_t size;
    if (type == fieldtype::String)
        size =
            Def.SubType() == fieldsubtype::WideChar ? Def.DeclaredSize() * 2u + 1 : Def.DeclaredSize() + 1u;
    else if (type == 0)
        size = 0;
    else if (FixedStorageSize(type) != 0)
        size = FixedStorageSize(type);
    else
        size = Def.DeclaredSize();  // bytes, variable bytes and the codes without a type
    // Saturate rather than wrap, so the record-size limit still refuses it.
    Def.SetStorageSize(static_cast<uint16_t>(std::min<uint32_t>(size, 0xFFFF)));
}

bool HasStorageSizeOfItsType(const TFieldDefinition& Def) {
    // Works on a copy, so the definition under test keeps the size it came with.
    TFieldDefinition computed = Def;
    CalcFieldStorageSize(computed);
    return computed.StorageSize() == Def.StorageSize();
}

void CopyFieldDecimals(TFieldDefinition& Def) {
    Def.SetDecimalsCopy(Def.Decimals());
}

uint16_t MaxValueSize(uint8_t FieldType, uint8_t SubType) {
    switch (FieldType) {
        case fieldtype::String:
            if (SubType == fieldsubtype::WideChar) return 256;
            if (SubType == fieldsubtype::GUID) return 39;
            return 513;
        case fieldtype::Blob:
        case fieldtype::Bytes:
        case fieldtype::VarBytes:
            // A BLOB differs here from its fixed storage size: its field takes 8 bytes in a
            // record, while a value may take 513.
            return 513;
        case fieldtype::BCD:
            return 34;
        default:
            return FixedStorageSize(FieldType);
    }
}

uint16_t FieldKeySize(const TFieldDefinition& Def) {
    // A BCD value is stored in 34 bytes but keyed in 8. Other types need as many key bytes as
    // storage bytes, so a wrong storage size gives a wrong key size too.
    return Def.FieldType() == fieldtype::BCD ? 8 : Def.StorageSize();
}

bool IsValidFieldValueText(const ShortString& Text, uint16_t FieldType) {
    if (FieldType == fieldtype::String || FieldType == fieldtype::Bytes || FieldType == fieldtype::VarBytes)
        return true;
    // An empty text passes for every type, which makes it the one text a BLOB field accepts.
    if (Text.empty()) return true;
    switch (FieldType) {
        case fieldtype::Date:
            return IsKeyword(Text, "CURRENT_DATE") || IsValidDateLiteral(Text);
        case fieldtype::Blob:
            return false;
        case fieldtype::Boolean:
            return IsValidBooleanLiteral(Text);
        case fieldtype::SmallInt:
            return IsValidSmallIntText(Text);
        case fieldtype::Integer:
            return IsValidIntegerText(Text);
        case fieldtype::Float:
            return IsValidFloatLiteral(Text, PointSettings());
        case fieldtype::BCD:
            return IsValidBCDLiteral(Text, PointSettings());
        case fieldtype::Time:
            return IsKeyword(Text, "CURRENT_TIME") || IsValidTimeLiteral(Text);
        case fieldtype::Timestamp:
            // A timestamp takes all three keywords, while a date or a time takes just its own.
            return IsKeyword(Text, "CURRENT_TIMESTAMP") || IsKeyword(Text, "CURRENT_DATE") ||
                   IsKeyword(Text, "CURRENT_TIME") || IsValidTimestampLiteral(Text);
        case fieldtype::Word:
            return IsValidWordText(Text);
        case fieldtype::LargeInt:
            return IsValidLargeIntText(Text);
        default:
            // Codes without a case above accept any text.
            return true;
    }
}

}  // namespace zeltra
