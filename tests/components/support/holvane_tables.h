#pragma once
// The program's tables as the table component describes them: the shared
// tables of the data folder and their deleted-record twins in the in-memory
// database, each with its fields, primary key and named indexes.
#include <string>
#include <vector>

#include "engine/components/table_component.h"

namespace zeltra::componenttest {

// The thirteen shared tables, in the order the data module opens them.
const std::vector<std::string>& SharedTableNames();
// The eleven twins, in the order they are created, each with its shared table.
struct TTwinTable {
    std::string Name;
    std::string SharedName;
};
const std::vector<TTwinTable>& TwinTables();

// Replaces Table's field and index definitions with those of the shared table Name.
void DefineSharedTable(TZELTRATable& table, const std::string& name);
// The twin's: the shared table's fields without LockedBy and then DeletedBy,
// the primary key, and the named indexes a twin keeps.
void DefineTwinTable(TZELTRATable& table, const TTwinTable& twin);

// Writes one row with a value in every field that is not a memo: the
// primary key fields from Key (an EmpID-like first key field takes Key, a
// second one Key + 100, a date Key days after 2026-01-01), names made from
// Key so that no unique name repeats.
void AppendSampleRow(TZELTRATable& table, int32_t key);

}  // namespace zeltra::componenttest
