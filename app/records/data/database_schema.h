#pragma once
// The one description of every table the program works on: the shared
// tables of the data folder, their deleted-record twins in the in-memory
// database, and the in-memory work tables. Everything that makes, checks or
// copies a table reads its fields and indexes from here, so a twin can never
// drift from its shared table: a twin is derived from its table (every field
// but LockedBy, then DeletedBy; the primary index and the named indexes
// marked for it).
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dataset/field_type.h"

namespace zeltra {
class TZELTRATable;
}

namespace holvane {

struct TFieldSchema {
    std::string Name;
    dataset::TFieldType Type = dataset::ftUnknown;
    // Characters of a string; 0 for every other type.
    int32_t Size = 0;
    bool Required = false;
};

struct TIndexSchema {
    // Empty for the primary index.
    std::string Name;
    // Field names separated by ";".
    std::string Fields;
    dataset::TIndexOptions Options;
    // The deleted-record twin carries this named index too.
    bool InTwin = false;
};

struct TTableSchema {
    std::string TableName;
    // The table component of the data module that holds it.
    std::string Component;
    std::vector<TFieldSchema> Fields;
    // The primary index first, when the table has one.
    std::vector<TIndexSchema> Indexes;
    // Empty for a table without a twin.
    std::string TwinName;
};

// The thirteen shared tables in the main data module's component order.
std::span<const TTableSchema> SharedTables();
// The shared table of that name (exact text); null when there is none.
const TTableSchema* FindSharedTable(std::string_view tableName);

// The twins in the order they are created, each named by TwinName and
// derived from its shared table.
std::vector<TTableSchema> TwinTables();
// The twin of a shared table: its fields without LockedBy, then DeletedBy.
TTableSchema TwinOf(const TTableSchema& shared);

// MemHolvane and MemAccrue.
std::span<const TTableSchema> WorkTables();

inline constexpr std::string_view kLockedByField = "LockedBy";
inline constexpr std::string_view kDeletedByField = "DeletedBy";
inline constexpr int32_t kDeletedBySize = 30;

// Makes the table's field and index definitions those of the schema.
void ApplyTableSchema(zeltra::TZELTRATable& table, const TTableSchema& schema);
// Creates the component's table (closed; database and name set) from the schema
// with the program's table options: locale 0, user version 1.0, not
// encrypted, index pages of 4096 bytes, BLOB blocks of 512 bytes.
void CreateTableFromSchema(zeltra::TZELTRATable& table, const TTableSchema& schema);

}  // namespace holvane
