#pragma once
// The settings a table is created or altered with through the table
// component, and the translation of the component's field and index
// definitions into the records the cursor's create and alter take.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/components/definitions.h"
#include "engine/cursor/maintenance/table_design.h"

namespace zeltra {

// The defaults are the values the program creates its tables with.
struct TTableSettings {
    int32_t LocaleID = 0;
    uint16_t UserMajorVersion = 1;
    uint16_t UserMinorVersion = 0;
    bool Encrypted = false;
    // Cut to 255 characters.
    std::string Password;
    std::string Description;
    int32_t IndexPageSize = 4096;
    int32_t BlobBlockSize = 512;
    // -1: none when creating; the table's own when altering.
    int32_t LastAutoIncValue = 0;
    // Field names separated by ";".
    std::string TextIndexFields;
    // None: the engine's default stop words.
    std::optional<std::vector<std::string>> TextIndexStopWords;
    // Each character is a member of the set; empty is the empty set.
    std::string TextIndexSpaceChars;
    std::string TextIndexIncludeChars;
};

// The field record of one definition, numbered by its FieldNo.
TFieldDefinition BuildFieldDescriptor(const TZELTRAFieldDef& def);
// Key fields by name: "RecordID" and "RecordHash" in any case, else the
// FieldNo of the field definition of that name ("Field '%s' not found");
// names past the 128th are ignored.
TIndexDescriptor BuildIndexDescriptor(const TZELTRAIndexDef& def, const TZELTRAFieldDefs& fields);
// The table's design: the fields in collection order, the primary index in
// slot 0 when the first definition is one (else slot 0 is left for the
// engine's default primary), the other definitions after it, and the
// full-text index in its slot.
TTableDesign BuildTableDesign(const TTableSettings& settings, const TZELTRAFieldDefs& fields,
                              const TZELTRAIndexDefs& indexes);

}  // namespace zeltra
