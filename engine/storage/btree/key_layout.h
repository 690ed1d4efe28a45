#pragma once
// The key layout a cursor builds and compares keys by: the active index's
// fields as its descriptor gives them.
#include <array>
#include <cstdint>

#include "engine/foundation/values/field_types.h"
#include "engine/storage/files/index_descriptor.h"

namespace zeltra {

// The active index number of a cursor in physical order.
inline constexpr uint8_t kPhysicalOrder = 255;

using TKeyBuffer = std::array<uint8_t, kMaxKeyLength>;

// One key field of the active index.
struct TKeyField {
    int16_t FieldNo = 0;
    uint8_t FieldType = 0;
    uint16_t KeySize = 0;  // without the null flag
    bool Descending = false;
    const TFieldDefinition* Def = nullptr;

    friend bool operator==(const TKeyField&, const TKeyField&) = default;
};

// The active index's key layout, taken from its descriptor.
struct TIndexKeyLayout {
    uint8_t IndexNo = kPhysicalOrder;
    ShortString Name;
    uint16_t KeyLength = 0;
    int32_t FieldCount = 0;
    std::array<TKeyField, kMaxIndexKeyFields> Fields{};
    bool CaseInsensitive = false;
    bool Unique = false;
    bool Descending = false;
    uint8_t Compression = 0;
    bool NoKeyStatistics = false;
    // Without a descending field, and without a text field or a table
    // locale, keys order as their bytes do.
    bool AnyDescendingField = false;
    bool AnyTextField = false;
};

// A layout with the descriptor it was read from.
struct TKeptKeyLayout {
    TIndexDescriptor Descriptor;
    TIndexKeyLayout Layout;
};

// The change stamps of the index descriptors and of the table's field
// definitions that a kept layout was last found to agree with. A field
// stamp of 0 stands for definitions that keep none: checked in full.
struct TKeyLayoutStamps {
    uint64_t Descriptors = 0;
    uint64_t FieldDefs = 0;

    friend bool operator==(const TKeyLayoutStamps&, const TKeyLayoutStamps&) = default;
};

}  // namespace zeltra
