/*
 * Translates field types both ways between the engine's numeric type and subtype pairs and the
 * dataset layer's TFieldType, and supplies default sizes and size checks for the latter. From the
 * engine, MapEngineFieldDef copies a stored definition into a TMappedFieldDef and gets its type
 * from PlatformFieldType, which lets a known subtype override a table indexed by engine type. In
 * the other direction EngineFieldType picks the pair for a TFieldType. The two directions are not
 * exact inverses, since several engine types and BLOB subtypes share one TFieldType. Nothing here
 * keeps state, so the functions can be called in any order.
 */
#include "engine/components/field_type_map.h"

#include "platform/dataset/components/database_error.h"

namespace zeltra {

using namespace dataset;

namespace {

// By engine type 0 to 23, before any subtype.
constexpr TFieldType kPlatformTypes[] = {
    ftUnknown, ftString,  ftDate,     ftBlob,     ftBoolean, ftSmallint, ftInteger,   ftFloat,
    ftBCD,     ftBytes,   ftTime,     ftDateTime, ftWord,    ftInteger,  ftUnknown,   ftVarBytes,
    ftUnknown, ftUnknown, ftLargeint, ftLargeint, ftADT,     ftArray,    ftReference, ftDataSet,
};

// Also the offset into kBlobSubTypes: entry 0 stands for subtype 22, so these bounds and the table
// must change together.
constexpr uint8_t kFirstBlobSubType = 22;
constexpr uint8_t kLastBlobSubType = 36;

// By BLOB subtype 22 to 36.
constexpr TFieldType kBlobSubTypes[] = {
    ftMemo, ftBlob, ftMemo, ftBlob, ftGraphic, ftBlob, ftBlob, ftBlob,
    ftBlob, ftBlob, ftBlob, ftMemo, ftBlob,    ftBlob, ftBlob,
};
// 36 - 22 + 1 = 15 entries; a table of another length stops the build instead of shifting or
// overrunning the lookup.
static_assert(std::size(kBlobSubTypes) == kLastBlobSubType - kFirstBlobSubType + 1);

constexpr int32_t kMaxCharacterSize = 512;
// For ftBCD the size means the number of decimals, not a length, hence a limit of its own.
constexpr int32_t kMaxBcdDecimals = 32;
constexpr int32_t kMaxStoredSize = UINT16_MAX;

// Types whose size is chosen by the definition and must be at least 1. ftBCD is left out because
// CheckFieldSize lets it be 0.
bool TakesCharacterSize(TFieldType type) {
    switch (type) {
        case ftString:
        case ftBytes:
        case ftVarBytes:
        case ftFixedChar:
        case ftWideString:
        case ftGuid:
            return true;
        default:
            return false;
    }
}

}  // namespace

// A subtype outside 22 to 36 is still a BLOB, so it gives plain ftBlob rather than an error.
// Subtype 26 reads entry 26 - 22 = 4, which is ftGraphic.
TFieldType BlobSubTypeFieldType(uint8_t subType) {
    if (subType < kFirstBlobSubType || subType > kLastBlobSubType) return ftBlob;
    return kBlobSubTypes[subType - kFirstBlobSubType];
}

TFieldType PlatformFieldType(uint8_t engineType, uint8_t subType) {
    // Guards the table read at the end: engine type 24 or above gives ftUnknown.
    if (engineType >= std::size(kPlatformTypes)) return ftUnknown;
    // A recognised subtype decides the result before the table is read. The three string and byte
    // types share the same checks, so Bytes with subtype FixedChar is ftFixedChar, not ftBytes. An
    // unrecognised subtype is ignored and falls through to the table.
    switch (engineType) {
        case fieldtype::String:
        case fieldtype::Bytes:
        case fieldtype::VarBytes:
            if (subType == fieldsubtype::FixedChar) return ftFixedChar;
            if (subType == fieldsubtype::WideChar) return ftWideString;
            if (subType == fieldsubtype::GUID) return ftGuid;
            break;
        case fieldtype::Blob:
            return BlobSubTypeFieldType(subType);
        case fieldtype::Integer:
            if (subType == fieldsubtype::AutoInc) return ftAutoInc;
            break;
        case fieldtype::Float:
            if (subType == fieldsubtype::Money) return ftCurrency;
            break;
    }
    return kPlatformTypes[engineType];
}

// Detail is lost for BLOBs: ftMemo and ftFmtMemo share one subtype, and BLOB types other than
// these and ftGraphic get subtype 0. A type with no case gives a value-initialised
// TEngineFieldType.
TEngineFieldType EngineFieldType(TFieldType type) {
    if (IsBlobType(type)) {
        if (type == ftMemo || type == ftFmtMemo) return {fieldtype::Blob, fieldsubtype::Memo};
        if (type == ftGraphic) return {fieldtype::Blob, fieldsubtype::Graphic};
        return {fieldtype::Blob, 0};
    }
    switch (type) {
        case ftString:
            return {fieldtype::String, 0};
        case ftSmallint:
            return {fieldtype::SmallInt, 0};
        case ftInteger:
            return {fieldtype::Integer, 0};
        case ftWord:
            return {fieldtype::Word, 0};
        case ftBoolean:
            return {fieldtype::Boolean, 0};
        case ftFloat:
            return {fieldtype::Float, 0};
        case ftCurrency:
            return {fieldtype::Float, fieldsubtype::Money};
        case ftBCD:
            return {fieldtype::BCD, 0};
        case ftDate:
            return {fieldtype::Date, 0};
        case ftTime:
            return {fieldtype::Time, 0};
        case ftDateTime:
            return {fieldtype::Timestamp, 0};
        case ftBytes:
            return {fieldtype::Bytes, 0};
        case ftVarBytes:
            return {fieldtype::VarBytes, 0};
        case ftAutoInc:
            return {fieldtype::Integer, fieldsubtype::AutoInc};
        case ftCursor:
            // PlatformFieldType turns engine type 17 into ftUnknown, so ftCursor does not survive
            // a round trip.
            return {17, 0};
        case ftFixedChar:
            return {fieldtype::String, fieldsubtype::FixedChar};
        case ftWideString:
            return {fieldtype::String, fieldsubtype::WideChar};
        case ftLargeint:
            return {fieldtype::LargeInt, 0};
        case ftADT:
            return {20, 0};
        case ftArray:
            return {21, 0};
        case ftReference:
            return {22, 0};
        case ftDataSet:
            return {23, 0};
        case ftGuid:
            return {fieldtype::String, fieldsubtype::GUID};
        default:
            return {};
    }
}

// The result for the character, byte and BCD types lies within what CheckFieldSize accepts.
int32_t DefaultFieldSize(TFieldType type) {
    switch (type) {
        case ftString:
        case ftFixedChar:
        case ftWideString:
            return 20;
        case ftBytes:
        case ftVarBytes:
            return 16;
        case ftBCD:
            return 4;
        case ftArray:
            return 10;
        case ftGuid:
            return 38;
        default:
            return 0;
    }
}

TMappedFieldDef MapEngineFieldDef(const TFieldDefinition& def) {
    TMappedFieldDef mapped;
    mapped.DataType = PlatformFieldType(def.FieldType(), def.SubType());
    // Chosen by engine type, not by the mapped type, so a String that became ftFixedChar,
    // ftWideString or ftGuid still gets its declared size. BCD carries its decimals here; for
    // other types Size keeps its initial value.
    switch (def.FieldType()) {
        case fieldtype::String:
        case fieldtype::Bytes:
        case fieldtype::VarBytes:
            mapped.Size = def.DeclaredSize();
            break;
        case fieldtype::BCD:
            mapped.Size = def.Decimals();
            break;
    }
    mapped.FieldNo = def.FieldNumber();
    mapped.Name = def.Name().str();
    mapped.Required = def.Required();
    mapped.DefaultValue = def.DefaultValue().str();
    mapped.MinValue = def.MinValue().str();
    mapped.MaxValue = def.MaxValue().str();
    mapped.Description = def.Description().str();
    switch (def.CharCase()) {
        case 1:
            mapped.CharCase = TFieldCharCase::fcLowerCase;
            break;
        case 2:
            mapped.CharCase = TFieldCharCase::fcUpperCase;
            break;
        // Any stored value besides 1 and 2 leaves the text's case alone.
        default:
            mapped.CharCase = TFieldCharCase::fcNoChange;
    }
    mapped.Compression = def.CompressionLevel();
    return mapped;
}

// Types without a chosen size must pass exactly 0. For ftString, 1 and 512 are accepted while 0
// and 513 are refused; for ftBCD, 0 to 32 are accepted.
void CheckFieldSize(TFieldType type, int32_t size) {
    bool valid = false;
    if (size >= 0 && size <= kMaxStoredSize) {
        if (TakesCharacterSize(type))
            valid = size != 0 && size <= kMaxCharacterSize;
        else if (type == ftBCD)
            valid = size <= kMaxBcdDecimals;
        else
            valid = size == 0;
    }
    if (!valid) DatabaseError("Invalid field size");
}

}  // namespace zeltra
