#pragma once
// What a cursor keeps of the full-text index: its parameters, and the owner
// of the word keys a text adds.
#include <cstdint>

#include "engine/foundation/text/char_classes.h"
#include "engine/foundation/text/locale_string_list.h"
#include "engine/foundation/values/field_types.h"

namespace zeltra {

// The parameters of the full-text index as a cursor holds them.
struct TTextIndexParams {
    TLocaleStringList StopWords;
    TCharSet SpaceChars{};
    TCharSet IncludeChars{};
    bool Loaded = false;
    // Set by SetTextIndexParams; WriteTextIndexParams writes only then.
    bool Changed = false;
};

// The field and record a text's word keys belong to.
struct TWordKeyOwner {
    int16_t FieldNo = 0;
    ShortString FieldName;
    int32_t RecordNo = 0;
    uint32_t RecordID = 0;
};

}  // namespace zeltra
