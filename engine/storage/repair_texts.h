#pragma once
// The lines that verification and repair of table files log, word for word.
// A line names its finding; repairing appends what was done about it.
#include <string_view>

namespace zeltra::repairtext {

inline constexpr std::string_view ErrorFixed = ", error fixed";

// Index file header and descriptors.
inline constexpr std::string_view InvalidFreeIndexPagePointer = "Invalid free index page pointer";
inline constexpr std::string_view InvalidIndexName = "Invalid index name for index ";
inline constexpr std::string_view InvalidIndexNameTooLong = "Invalid index name (too long) for index ";
inline constexpr std::string_view DuplicateIndexName = "Duplicate index name for index ";
inline constexpr std::string_view InvalidPrimaryIndexDefinition = "Invalid primary index definition";
inline constexpr std::string_view InvalidFieldNumber = "Invalid field number ";
inline constexpr std::string_view InIndex = " in index ";
inline constexpr std::string_view FieldRemovedFromIndex = ", error fixed and field removed from index";
inline constexpr std::string_view InvalidKeySize = "Invalid key size of ";
inline constexpr std::string_view ForIndex = " for index ";
inline constexpr std::string_view IndexRemoved = ", error fixed and index removed";
inline constexpr std::string_view InvalidKeyFieldCount = "Invalid key field count of ";
inline constexpr std::string_view InvalidRootPagePointer = "Invalid root page pointer for index ";
inline constexpr std::string_view InvalidDataRootPagePointer = "Invalid data root page pointer for index ";
inline constexpr std::string_view InvalidIndexDefinition = "Invalid index definition for index ";

}  // namespace zeltra::repairtext
