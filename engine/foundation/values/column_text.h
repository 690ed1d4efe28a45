#pragma once
// What a string column keeps of a text written into it: the characters that
// fit before its terminator, up to the text's own, without trailing blanks
// unless the column holds fixed characters, turned to the column's case.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/foundation/values/field_types.h"

namespace zeltra {

// A string column's case (TFieldDefinition::CharCase); any other value keeps the text's.
enum : uint8_t { kLowerCase = 1, kUpperCase = 2 };

inline bool ChangesCase(const TFieldDefinition& column) {
    return column.CharCase() == kLowerCase || column.CharCase() == kUpperCase;
}

// How many of Text's characters the column keeps, before any case change.
inline std::size_t KeptTextLength(const TFieldDefinition& column, const uint8_t* text) {
    const auto* chars = reinterpret_cast<const char*>(text);
    std::size_t length = strnlen(chars, column.StorageSize() - 1u);
    if (column.SubType() != fieldsubtype::FixedChar) {
        while (length > 0 && chars[length - 1] == ' ') --length;
    }
    return length;
}

}  // namespace zeltra
