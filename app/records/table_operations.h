#pragma once
// The table maintenance the records need of a table component: creation
// from the schema, deletion, the format version, verification and repair.
// Each works on the component's table in its session and database; the
// component must be closed.
#include <cstdint>
#include <functional>
#include <string>

namespace zeltra {
class TZELTRATable;
}

namespace holvane {

struct TTableSpec;

// Creates the table from Spec with the program's table options: locale 0,
// user version 1.0, not encrypted, index pages of 4096 bytes, BLOB blocks of
// 512 bytes; the component's definitions become those of Spec.
void CreateTableFromSpec(zeltra::TZELTRATable& table, const TTableSpec& spec);
// Deletes the table and its files.
void DeleteTableOf(zeltra::TZELTRATable& table);
// The format version of the table's files as text ("4.00").
std::string TableVersionOf(zeltra::TZELTRATable& table);
// False when damage is found.
bool VerifyTableOf(zeltra::TZELTRATable& table);
// Repairs the table (the engine keeps copies of its files under the backup
// extensions first); each row the repair removes is counted in RowsLost.
// True when nothing was found wrong.
bool RepairTableOf(zeltra::TZELTRATable& table, bool forceIndexRebuild, int32_t& rowsLost);

}  // namespace holvane
