#include "versus_sqlite/result_table.h"

#include <cstdio>

namespace zeltra::versus {

namespace {

double PerSecond(const TWorkloadResult& result) {
    return result.Seconds > 0 ? static_cast<double>(result.Operations) / result.Seconds : 0;
}

double PerOperation(uint64_t count, const TWorkloadResult& result) {
    return result.Operations > 0 ? static_cast<double>(count) / static_cast<double>(result.Operations) : 0;
}

// Ours over theirs in time per operation.
void PrintSqlite(const std::optional<TWorkloadResult>& sqlite, const TWorkloadResult& ours) {
    if (!sqlite) {
        std::printf(" %12s %7s", "-", "-");
        return;
    }
    std::printf(" %12.0f %7.2f", PerSecond(*sqlite), PerSecond(*sqlite) / PerSecond(ours));
}

}  // namespace

void PrintTable(const std::vector<TWorkloadRow>& rows) {
    std::printf("%-30s %-8s %12s %12s %7s %12s %7s %8s %8s %8s %8s\n", "workload", "op", "ZELTRA op/s",
                "SQLite op/s", "ratio", "WAL op/s", "ratio", "reads", "writes", "flushes", "locks");
    for (const TWorkloadRow& row : rows) {
        const TWorkloadResult& ours = row.Ours;
        std::printf("%-30s %-8s %12.0f", row.Workload.c_str(), row.Operation.c_str(), PerSecond(ours));
        PrintSqlite(row.Sqlite, ours);
        PrintSqlite(row.SqliteWal, ours);
        std::printf(" %8.3f %8.3f %8.3f %8.3f\n", PerOperation(ours.Counters.Reads, ours),
                    PerOperation(ours.Counters.Writes, ours), PerOperation(ours.Counters.Flushes, ours),
                    PerOperation(ours.Counters.LockCalls, ours));
        // A side whose rows differ, or that failed operations, is named: its figures do not compare.
        for (const auto& [name, other] :
             {std::pair{"SQLite", row.Sqlite}, std::pair{"SQLite WAL", row.SqliteWal}}) {
            if (other && (other->IdSum != ours.IdSum || other->Operations != ours.Operations))
                std::printf("  ! %s delivered %lld operations (Id sum %lld), ZELTRA %lld (Id sum %lld)\n",
                            name, static_cast<long long>(other->Operations),
                            static_cast<long long>(other->IdSum), static_cast<long long>(ours.Operations),
                            static_cast<long long>(ours.IdSum));
            if (other && other->Failures > 0)
                std::printf("  ! %s failed %lld operations\n", name, static_cast<long long>(other->Failures));
        }
        if (ours.Failures > 0)
            std::printf("  ! ZELTRA failed %lld operations\n", static_cast<long long>(ours.Failures));
    }
    std::printf(
        "ratio: ZELTRA's time over SQLite's (above 1: ZELTRA is slower); reads .. locks: ZELTRA's "
        "file-layer calls per operation\n");
}

}  // namespace zeltra::versus
