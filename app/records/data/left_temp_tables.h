#pragma once
// The temporary tables that copies of the program left in the data folder
// when they ended without closing them (killed, or crashed). Each copy makes
// its query results there as temporary tables named "Q", its computer's
// name, "_", its process id, "_" and a counter, and deletes their files when
// it closes them; a copy that never closes them leaves them for good.
//
// Who owns such a table is told by a lock, not by its name. The owner holds
// each file of the table open, and every open holds the file's share-mode
// lock, which the system gives back when the process ends, however it ends.
// A copy on another computer holds it through the shared folder just the
// same, where the process id in the name would mean nothing. Deleting takes
// that lock first and fails while anyone has the file open, so only the
// files nobody holds go, and those of a running copy, here or elsewhere,
// stay.
#include <string>
#include <vector>

namespace holvane {

// Deletes the files in folder (a native path) that have one of the
// extensions (with their dots, as the engine's temporary-table extensions)
// after a temporary table's name, and that nobody holds open.
void RemoveLeftTempTables(const std::string& folder, const std::vector<std::string>& extensions);

}  // namespace holvane
