#pragma once
// The translation between the engine's field types (type and subtype codes)
// and the dataset framework's field types, in both directions, with the
// default sizes and the size check of field definitions.
#include <cstdint>
#include <string>

#include "engine/foundation/values/field_types.h"
#include "platform/dataset/field_type.h"

namespace zeltra {

using dataset::TFieldType;

// How a string field changes the case of its values.
enum class TFieldCharCase : uint8_t { fcNoChange, fcLowerCase, fcUpperCase };

struct TEngineFieldType {
    uint8_t Type = 0;
    uint8_t SubType = 0;
    friend bool operator==(const TEngineFieldType&, const TEngineFieldType&) = default;
};

// ftUnknown for a type above 23. Strings, bytes and variable bytes take the
// fixed-character, wide and GUID subtypes; BLOBs their subtypes 22 to 36;
// integers the auto-increment and floats the money subtype.
TFieldType PlatformFieldType(uint8_t engineType, uint8_t subType);
// The BLOB subtypes 22 to 36; ftBlob for any other subtype.
TFieldType BlobSubTypeFieldType(uint8_t subType);
// Type 0 for a framework type the engine has no type for.
TEngineFieldType EngineFieldType(TFieldType type);
// The size a new field definition of the type starts with.
int32_t DefaultFieldSize(TFieldType type);

// What a dataset needs to describe one engine field.
struct TMappedFieldDef {
    int32_t FieldNo = 0;
    std::string Name;
    TFieldType DataType = dataset::ftUnknown;
    // Characters or bytes for strings and bytes, decimals for BCD, else 0.
    int32_t Size = 0;
    bool Required = false;
    std::string DefaultValue;
    std::string MinValue;
    std::string MaxValue;
    std::string Description;
    TFieldCharCase CharCase = TFieldCharCase::fcNoChange;
    uint8_t Compression = 0;
};

TMappedFieldDef MapEngineFieldDef(const TFieldDefinition& def);

// "Invalid field size": strings, fixed characters, wide strings, GUIDs, bytes
// and variable bytes need 1 to 512, BCD 0 to 32 decimals, every other type 0.
// A size outside 0 to 65,535 is refused as it is, never taken by its low 16 bits.
void CheckFieldSize(TFieldType type, int32_t size);

}  // namespace zeltra
