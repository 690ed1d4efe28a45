// ZELTRA side by side with SQLite (defaults, and write-ahead logging) on the
// same rows, in one run: bulk insert, point lookups through a unique index, a
// range of an index, an employee's entries through a two-field index, a cold
// open with its first query, a full scan, a filter no index answers, durable
// single inserts (the sides taking turns), and concurrent writer processes.
// What each side wrote is read back and compared. Prints a table; never
// fails on the figures. With --sql it compares the SQL of the program's own
// tables instead (sql_comparison.h).
#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>

#include "engine/foundation/core/data_engine.h"

#include "support/temp_folder.h"
#include "versus_sqlite/engine_side.h"
#include "versus_sqlite/result_table.h"
#include "versus_sqlite/sql_comparison.h"
#include "versus_sqlite/sqlite_side.h"
#include "versus_sqlite/timing.h"
#include "versus_sqlite/writer_processes.h"

namespace zeltra::versus {
namespace {

constexpr int32_t kLookups = 100'000;
constexpr int32_t kRanges = 20;
constexpr int32_t kRangeDays = kDaySpan / 10;
constexpr int32_t kScanPasses = 5;
constexpr double kFilterBound = kAmountSpan / 10;
constexpr int32_t kDurableRows = 1000;

std::vector<std::string> LookupCodes(const std::vector<TBenchRow>& rows) {
    std::mt19937 random(11);
    std::vector<std::string> codes;
    for (int32_t n = 0; n < kLookups; ++n) codes.push_back(rows[random() % rows.size()].Code);
    return codes;
}

std::vector<TDayRange> DayRanges() {
    std::mt19937 random(13);
    std::vector<TDayRange> ranges;
    for (int32_t n = 0; n < kRanges; ++n)
        ranges.push_back(
            {kFirstDay + static_cast<int32_t>(random() % (kDaySpan - kRangeDays + 1)), kRangeDays});
    return ranges;
}

constexpr int32_t kEmployeeLookups = 5000;
constexpr int32_t kColdOpens = 200;
// Durable inserts run in turns of this many commits per side, so that the
// disk's drifting sync time falls on every side alike.
constexpr int32_t kDurableTurn = 50;

std::vector<int32_t> Employees(int32_t count, uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<int32_t> employees;
    for (int32_t n = 0; n < count; ++n) employees.push_back(static_cast<int32_t>(random() % kEmployees));
    return employees;
}

// The sides in the table's order; the one at SQLite's cache only where the flag asks for it.
struct TSides {
    IBenchSide& Ours;
    IBenchSide* OursAtSqliteCache;
    IBenchSide& Sqlite;
    IBenchSide& SqliteWal;
};

// Runs one workload on every side; a writing one has every side's table read back after it.
template <typename Workload>
TWorkloadRow RunOnAll(const std::string& workload, const std::string& operation, const TSides& sides,
                      bool readBack, Workload&& run) {
    std::fprintf(stderr, "%s...\n", workload.c_str());
    const auto runOn = [&](IBenchSide& side) {
        TWorkloadResult result = run(side);
        if (readBack) result.Contents = side.ReadBack();
        return result;
    };
    TWorkloadRow row{.Workload = workload, .Operation = operation, .Ours = runOn(sides.Ours)};
    if (sides.OursAtSqliteCache != nullptr) row.OursAtSqliteCache = runOn(*sides.OursAtSqliteCache);
    row.Sqlite = runOn(sides.Sqlite);
    row.SqliteWal = runOn(sides.SqliteWal);
    return row;
}

// The turns of one side taken together: every count summed, the time that of
// the median turn's rate over all the operations.
TWorkloadResult MedianOfTurns(std::vector<TWorkloadResult> turns) {
    TWorkloadResult total;
    for (const TWorkloadResult& turn : turns) {
        total.Operations += turn.Operations;
        total.Failures += turn.Failures;
        total.Allocations += turn.Allocations;
        total.PeakHeapBytes = std::max(total.PeakHeapBytes, turn.PeakHeapBytes);
        total.Counters = total.Counters + turn.Counters;
    }
    const auto perOperation = [](const TWorkloadResult& turn) {
        return turn.Seconds / static_cast<double>(std::max<int64_t>(turn.Operations, 1));
    };
    std::sort(turns.begin(), turns.end(), [&](const TWorkloadResult& a, const TWorkloadResult& b) {
        return perOperation(a) < perOperation(b);
    });
    total.Seconds = perOperation(turns[turns.size() / 2]) * static_cast<double>(total.Operations);
    return total;
}

TWorkloadRow DurableInTurns(const std::vector<TBenchRow>& rows, const TSides& sides) {
    std::fprintf(stderr, "durable single inserts...\n");
    std::vector<IBenchSide*> order = {&sides.Ours, &sides.Sqlite, &sides.SqliteWal};
    if (sides.OursAtSqliteCache != nullptr) order.push_back(sides.OursAtSqliteCache);
    std::vector<std::vector<TWorkloadResult>> turns(order.size());
    for (std::size_t first = 0; first < rows.size(); first += kDurableTurn) {
        const std::vector<TBenchRow> turn(
            rows.begin() + static_cast<std::ptrdiff_t>(first),
            rows.begin() + static_cast<std::ptrdiff_t>(std::min(first + kDurableTurn, rows.size())));
        for (std::size_t side = 0; side < order.size(); ++side)
            turns[side].push_back(order[side]->DurableInserts(turn));
    }
    const auto combined = [&](std::size_t side) {
        TWorkloadResult result = MedianOfTurns(turns[side]);
        result.Contents = order[side]->ReadBack();
        return result;
    };
    TWorkloadRow row{.Workload = "durable single inserts", .Operation = "commit", .Ours = combined(0)};
    row.Sqlite = combined(1);
    row.SqliteWal = combined(2);
    if (sides.OursAtSqliteCache != nullptr) row.OursAtSqliteCache = combined(3);
    return row;
}

TWorkloadRow WritersOnAll(IBenchSide& ours, IBenchSide& sqlite, IBenchSide& sqliteWal) {
    std::fprintf(stderr, "writer processes...\n");
    const auto run = [](const std::string& kind, IBenchSide& side) {
        TWorkloadResult result = RunWriterProcesses(kind, side.WriterTarget());
        result.Contents = side.ReadBack();
        return result;
    };
    TWorkloadRow row{.Workload = "8 writer processes", .Operation = "insert", .Ours = run("engine", ours)};
    row.Sqlite = run("sqlite", sqlite);
    row.SqliteWal = run("sqlite", sqliteWal);
    return row;
}

// "--engine-cache=Bytes" gives each table file of the engine's side a cache
// budget of that many bytes instead of the engine's defaults;
// "--sqlite-cache-line" adds a line per workload with the engine at SQLite's
// page cache, split evenly between the data and the index file;
// "--only=lookup,range,..." runs the bulk insert, which makes the table, and
// only the workloads named (lookup, range, employee, cold, scan, filter,
// durable, writers). Other flags, meant for the Google Benchmark programs
// beside this one, are ignored.
struct TFlags {
    std::optional<int32_t> EngineCache;
    bool SqliteCacheLine = false;
    std::optional<std::string> Only;
    bool Runs(std::string_view workload) const {
        return !Only || ("," + *Only + ",").find("," + std::string(workload) + ",") != std::string::npos;
    }
};

TFlags ReadFlags(int argc, char** argv) {
    constexpr std::string_view kCacheFlag = "--engine-cache=";
    constexpr std::string_view kOnlyFlag = "--only=";
    TFlags flags;
    for (int n = 1; n < argc; ++n) {
        const std::string_view arg = argv[n];
        if (arg.starts_with(kCacheFlag))
            flags.EngineCache = std::stoi(std::string(arg.substr(kCacheFlag.size())));
        if (arg == "--sqlite-cache-line") flags.SqliteCacheLine = true;
        if (arg.starts_with(kOnlyFlag)) flags.Only = std::string(arg.substr(kOnlyFlag.size()));
    }
    return flags;
}

int Compare(int argc, char** argv) {
    const TFlags flags = ReadFlags(argc, argv);
    TDataEngine& engine = GetDataEngine();
    if (flags.EngineCache) {
        engine.MaxTableDataBufferSize = *flags.EngineCache;
        engine.MaxTableIndexBufferSize = *flags.EngineCache;
    }
    ostest::TempFolder folder;
    TEngineSide ours(folder.Path());
    TSqliteSide sqlite(folder / "default.db", false);
    TSqliteSide sqliteWal(folder / "wal.db", true);
    const int64_t sqliteCache = sqlite.CacheBytes();
    std::printf("cache: ZELTRA %d bytes per data file, %d per index file; SQLite %lld bytes per connection\n",
                engine.MaxTableDataBufferSize, engine.MaxTableIndexBufferSize,
                static_cast<long long>(sqliteCache));
    std::optional<TEngineSide> oursAtSqliteCache;
    if (flags.SqliteCacheLine) {
        const int32_t half = static_cast<int32_t>(sqliteCache / 2);
        std::filesystem::create_directory(folder / "at_sqlite_cache");
        oursAtSqliteCache.emplace(folder / "at_sqlite_cache", TEngineBudget{half, half});
        std::printf("cache: ZELTRA at SQLite's cache: %d bytes per data file, %d per index file\n", half,
                    half);
    }
    const TSides sides{ours, oursAtSqliteCache ? &*oursAtSqliteCache : nullptr, sqlite, sqliteWal};
    const std::vector<TBenchRow> rows = MakeRows(1, kTableRows, 7);
    const std::vector<std::string> codes = LookupCodes(rows);
    const std::vector<TDayRange> ranges = DayRanges();
    const std::vector<int32_t> employees = Employees(kEmployeeLookups, 19);
    const std::vector<int32_t> coldEmployees = Employees(kColdOpens, 23);
    const std::vector<TBenchRow> durable = MakeRows(kTableRows + 1, kDurableRows, 17);

    std::vector<TWorkloadRow> table;
    table.push_back(RunOnAll("bulk insert, one transaction", "row", sides, true,
                             [&](IBenchSide& side) { return side.BulkInsert(rows); }));
    // The reading workloads, each with the flag that names it.
    struct TReading {
        std::string_view Key;
        const char* Workload;
        const char* Operation;
        std::function<TWorkloadResult(IBenchSide&)> Run;
    };
    const TReading readings[] = {
        {"lookup", "point lookup, unique index", "lookup",
         [&](IBenchSide& side) { return side.LookupByCode(codes); }},
        {"range", "range of 10%, index", "row", [&](IBenchSide& side) { return side.RangeByDay(ranges); }},
        {"employee", "employee's entries, 2-field idx", "row",
         [&](IBenchSide& side) { return side.EmployeeEntries(employees); }},
        {"cold", "cold open + first query", "open",
         [&](IBenchSide& side) { return side.ColdOpenFirstQuery(coldEmployees); }},
        {"scan", "full scan", "row", [&](IBenchSide& side) { return side.FullScan(kScanPasses); }},
        {"filter", "filter, unindexed column", "row",
         [&](IBenchSide& side) { return side.FilterByAmount(kFilterBound, kScanPasses); }},
    };
    for (const TReading& reading : readings) {
        if (flags.Runs(reading.Key))
            table.push_back(RunOnAll(reading.Workload, reading.Operation, sides, false, reading.Run));
    }
    if (flags.Runs("durable")) table.push_back(DurableInTurns(durable, sides));
    if (flags.Runs("writers")) table.push_back(WritersOnAll(ours, sqlite, sqliteWal));
    PrintTable(table);
    return 0;
}

}  // namespace
}  // namespace zeltra::versus

int main(int argc, char** argv) {
    try {
        if (zeltra::versus::IsWriterMode(argc, argv)) return zeltra::versus::WriterMain(argc, argv);
        for (int n = 1; n < argc; ++n)
            if (std::string_view(argv[n]) == "--sql") return zeltra::versus::RunSqlComparison(argc, argv);
        return zeltra::versus::Compare(argc, argv);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "versus_sqlite_bench: %s\n", error.what());
        return 1;
    }
}
