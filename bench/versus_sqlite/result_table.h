#pragma once
// The comparison printed as a table: per workload the operations per second
// of each side, the engine's time over each SQLite side's (above 1: slower),
// and the engine's file-layer calls per operation.
#include <optional>
#include <string>
#include <vector>

#include "versus_sqlite/bench_side.h"

namespace zeltra::versus {

struct TWorkloadRow {
    std::string Workload;
    std::string Operation;  // what one operation is
    TWorkloadResult Ours;
    // The engine again at its own cache budget, where the workload runs on it.
    std::optional<TWorkloadResult> OursAtOwnCache;
    // The SQLite sides the workload runs on, in the table's column order; none for a side left out.
    std::optional<TWorkloadResult> Sqlite;
    std::optional<TWorkloadResult> SqliteWal;
};

// True when a line is marked: a side's rows or contents differ from the
// engine's, or a side failed operations.
bool PrintTable(const std::vector<TWorkloadRow>& rows);

}  // namespace zeltra::versus
