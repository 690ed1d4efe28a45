#pragma once
// The repair of every table after opening one reported damaged files. Each
// table is repaired with a forced index rebuild, verified and opened again
// (shared); the first one that cannot be repaired stops the program with its
// message. Rows the repair had to remove are never lost silently: the user is
// told which table lost how many rows, and where the copy of its files from
// before the repair is kept. Only a table that was damaged keeps that copy,
// and a copy an earlier repair left is never replaced: it is moved aside
// ("Dept.dbk" to "Dept.1.dbk").
#include <string>
#include <vector>

namespace zeltra {
class TZELTRATable;
}

namespace holvane {

// Repairs the closed table with a forced index rebuild and tells the user
// about rows it removed; True when the table verifies sound afterwards.
// Engine errors pass to the caller.
bool RepairAndVerify(zeltra::TZELTRATable& table, const std::string& folder);

// Tables in the data module's component order; Folder is their data folder.
// True when every table was repaired, verified and opened; False after the
// fatal message, StartupFailed and the request to end the program.
bool RepairAllTables(const std::vector<zeltra::TZELTRATable*>& tables, const std::string& folder);

}  // namespace holvane
