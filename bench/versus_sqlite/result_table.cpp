/*
 * Prints the measured workloads as a table and checks that the sides did the same work. For each
 * row PrintTable writes the engine's line, a second line where a result at its own cache exists,
 * and then a marked line for each difference PrintDifferences finds against the engine's headline
 * result. The SQLite figures stand on the same lines as the engine's, as a rate and a ratio. One
 * flag gathers the differences of all rows, decides on the closing warning and is returned.
 */
#include "versus_sqlite/result_table.h"

#include <cstdio>
#include <utility>

namespace zeltra::versus {

namespace {

// A result with no measured time shows a rate of 0 and is not divided.
double PerSecond(const TWorkloadResult& result) {
    return result.Seconds > 0 ? static_cast<double>(result.Operations) / result.Seconds : 0;
}

double PerOperation(uint64_t count, const TWorkloadResult& result) {
    return result.Operations > 0 ? static_cast<double>(count) / static_cast<double>(result.Operations) : 0;
}

// Ours over theirs in time per operation.
void PrintSqlite(const std::optional<TWorkloadResult>& sqlite, const TWorkloadResult& ours) {
    // The dashes take the same widths as the figures, so the columns after a missing side stay
    // aligned.
    if (!sqlite) {
        std::printf(" %12s %7s", "-", "-");
        return;
    }
    // Time per operation is the inverse of the rate, so theirs over ours in rates is ours over
    // theirs in time: SQLite at 200000 op/s against 100000 gives 2.00, the engine taking twice as
    // long.
    std::printf(" %12.0f %7.2f", PerSecond(*sqlite), PerSecond(*sqlite) / PerSecond(ours));
}

void PrintLine(const std::string& workload, const std::string& operation, const TWorkloadResult& ours,
               const TWorkloadRow& row) {
    std::printf("%-32s %-7s %12.0f", workload.c_str(), operation.c_str(), PerSecond(ours));
    // The SQLite results come from the row while ours may be either engine result, so the line at
    // its own cache gets ratios of its own against the same SQLite figures.
    PrintSqlite(row.Sqlite, ours);
    PrintSqlite(row.SqliteWal, ours);
    // The counters are divided by the operations, but the heap peak is a total for the workload,
    // in millions of bytes.
    std::printf(" %8.3f %8.3f %8.4f %8.3f %8.2f %8.1f\n", PerOperation(ours.Counters.Reads, ours),
                PerOperation(ours.Counters.Writes, ours), PerOperation(ours.Counters.Flushes, ours),
                PerOperation(ours.Counters.LockCalls, ours),
                PerOperation(static_cast<uint64_t>(ours.Allocations), ours),
                static_cast<double>(ours.PeakHeapBytes) / 1e6);
}

void PrintDigest(const char* name, const TTableDigest& digest) {
    std::printf("%s %lld rows, Id sum %lld, field hash %016llx", name, static_cast<long long>(digest.Rows),
                static_cast<long long>(digest.IdSum), static_cast<unsigned long long>(digest.FieldHash));
}

// A side whose rows or contents differ from ZELTRA's headline line, or that
// failed operations, is named: its figures do not compare. True when named.
bool PrintDifferences(const char* name, const std::optional<TWorkloadResult>& other,
                      const TWorkloadResult& ours) {
    if (!other) return false;
    bool differ = false;
    // The Id sum catches a side that delivered the right number of operations but on other rows.
    if (other->IdSum != ours.IdSum || other->Operations != ours.Operations) {
        std::printf("  ! %s delivered %lld operations (Id sum %lld), ZELTRA %lld (Id sum %lld)\n", name,
                    static_cast<long long>(other->Operations), static_cast<long long>(other->IdSum),
                    static_cast<long long>(ours.Operations), static_cast<long long>(ours.IdSum));
        differ = true;
    }
    // These are optionals: contents on one side only also count as a difference, and the missing
    // one is printed as a default digest.
    if (other->Contents != ours.Contents) {
        std::printf("  ! contents differ: ");
        PrintDigest(name, other->Contents.value_or(TTableDigest{}));
        std::printf("; ");
        PrintDigest("ZELTRA", ours.Contents.value_or(TTableDigest{}));
        std::printf("\n");
        differ = true;
    }
    if (other->Failures > 0) {
        std::printf("  ! %s failed %lld operations\n", name, static_cast<long long>(other->Failures));
        differ = true;
    }
    return differ;
}

}  // namespace

bool PrintTable(const std::vector<TWorkloadRow>& rows) {
    std::printf("%-32s %-7s %12s %12s %7s %12s %7s %8s %8s %8s %8s %8s %8s\n", "workload", "op",
                "ZELTRA op/s", "SQLite op/s", "ratio", "WAL op/s", "ratio", "reads", "writes", "syncs",
                "locks", "allocs", "peak MB");
    bool differ = false;
    for (const TWorkloadRow& row : rows) {
        const TWorkloadResult& ours = row.Ours;
        PrintLine(row.Workload, row.Operation, ours, row);
        if (row.OursAtOwnCache) PrintLine("  at its own cache", "", *row.OursAtOwnCache, row);
        // The call stands before || on purpose: with differ first, a difference already found
        // would short-circuit the call and its messages would not be printed.
        differ = PrintDifferences("ZELTRA at its own cache", row.OursAtOwnCache, ours) || differ;
        differ = PrintDifferences("SQLite", row.Sqlite, ours) || differ;
        differ = PrintDifferences("SQLite WAL", row.SqliteWal, ours) || differ;
        // PrintDifferences looks only at the other side's failures, so the engine's own are
        // reported here, once per row.
        if (ours.Failures > 0) {
            std::printf("  ! ZELTRA failed %lld operations\n", static_cast<long long>(ours.Failures));
            differ = true;
        }
        if (ours.Contents) {
            std::printf("  read back: ");
            PrintDigest("ZELTRA", *ours.Contents);
            std::printf("\n");
        }
    }
    std::printf(
        "ratio: ZELTRA's time over SQLite's (above 1: ZELTRA is slower); durable inserts: the median of "
        "turns "
        "of the sides in alternation; reads .. locks: ZELTRA's file-layer calls (pread, pwrite, fdatasync, "
        "fcntl lock/unlock) per operation; allocs: operator new calls per operation; peak MB: heap peak "
        "during the workload (ZELTRA's process only); every line's rows and read-back contents are compared "
        "with ZELTRA's, a difference is marked with !\n");
    if (differ) std::printf("! results differ between the sides: the figures above do not compare\n");
    return differ;
}

}  // namespace zeltra::versus
