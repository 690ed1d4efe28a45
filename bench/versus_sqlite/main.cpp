// ZELTRA side by side with SQLite (defaults, and write-ahead logging) on the
// same rows: bulk insert, point lookups through a unique index, a range of an
// index, an employee's entries through a two-field index, a cold open with
// its first query, a full scan, a filter no index answers, durable single
// inserts (the sides taking turns), and concurrent writer processes. The
// engine's headline line has SQLite's cache budget, its second line its own.
// The bulk insert and the reading workloads run for each line in a fresh
// process of its own. What each side wrote is read back and compared; a
// difference marks the line and the program exits with 1. With --sql it
// compares the SQL of the program's own tables instead (sql_comparison.h).
#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>

#include "engine/foundation/core/data_engine.h"

#include "support/temp_folder.h"
#include "versus_sqlite/engine_side.h"
#include "versus_sqlite/own_processes.h"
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

// The sides in the table's order: the engine at SQLite's cache (the
// headline), the engine at its own cache, SQLite and SQLite WAL.
struct TSides {
    IBenchSide& Ours;
    IBenchSide& OursAtOwnCache;
    IBenchSide& Sqlite;
    IBenchSide& SqliteWal;
};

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
    const std::vector<IBenchSide*> order = {&sides.Ours, &sides.OursAtOwnCache, &sides.Sqlite,
                                            &sides.SqliteWal};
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
    return {.Workload = "durable single inserts",
            .Operation = "commit",
            .Ours = combined(0),
            .OursAtOwnCache = combined(1),
            .Sqlite = combined(2),
            .SqliteWal = combined(3)};
}

TWorkloadRow WritersOnAll(const TSides& sides) {
    std::fprintf(stderr, "writer processes...\n");
    const auto run = [](const std::string& kind, IBenchSide& side) {
        const int64_t rowsBefore = side.ReadBack().Rows;
        TWorkloadResult result = RunWriterProcesses(kind, side.WriterTarget());
        result.Contents = side.ReadBack();
        // Every insert must have landed: the rows are counted afterwards, and
        // a row missing counts as failed even where its writer saw it succeed.
        result.Failures =
            std::max(result.Failures, rowsBefore + kWriterCount * kRowsPerWriter - result.Contents->Rows);
        return result;
    };
    return {.Workload = "8 writer processes",
            .Operation = "insert",
            .Ours = run("engine", sides.Ours),
            .Sqlite = run("sqlite", sides.Sqlite),
            .SqliteWal = run("sqlite", sides.SqliteWal)};
}

// "--engine-cache=Bytes" gives each table file of the engine's second line
// a cache budget of that many bytes instead of the engine's defaults;
// "--only=lookup,range,..." runs the bulk insert, which makes the table, and
// only the workloads named (lookup, range, employee, cold, scan, filter,
// durable, writers). "--side=NAME" (zeltra, sqlite or wal) is a child's:
// it runs the bulk insert and the reading workloads on that one side.
// Other flags, meant for the Google Benchmark programs beside this one, are
// ignored.
constexpr std::string_view kCacheFlag = "--engine-cache=";
constexpr std::string_view kOnlyFlag = "--only=";
constexpr std::string_view kSideFlag = "--side=";

struct TFlags {
    std::optional<int32_t> EngineCache;
    std::optional<std::string> Only;
    std::string Side;
    bool Runs(std::string_view workload) const {
        return !Only || ("," + *Only + ",").find("," + std::string(workload) + ",") != std::string::npos;
    }
};

TFlags ReadFlags(int argc, char** argv) {
    TFlags flags;
    for (int n = 1; n < argc; ++n) {
        const std::string_view arg = argv[n];
        if (arg.starts_with(kCacheFlag))
            flags.EngineCache = std::stoi(std::string(arg.substr(kCacheFlag.size())));
        if (arg.starts_with(kOnlyFlag)) flags.Only = std::string(arg.substr(kOnlyFlag.size()));
        if (arg.starts_with(kSideFlag)) flags.Side = std::string(arg.substr(kSideFlag.size()));
    }
    return flags;
}

// The rows and keys every workload uses, the same in every process.
struct TInputs {
    std::vector<TBenchRow> Rows = MakeRows(1, kTableRows, 7);
    std::vector<std::string> Codes = LookupCodes(Rows);
    std::vector<TDayRange> Ranges = DayRanges();
    std::vector<int32_t> EmployeeKeys = Employees(kEmployeeLookups, 19);
    std::vector<int32_t> ColdEmployees = Employees(kColdOpens, 23);
    std::vector<TBenchRow> Durable = MakeRows(kTableRows + 1, kDurableRows, 17);
};

// The bulk insert and the reading workloads, each with the flag that names it.
struct TReading {
    std::string Key;
    const char* Workload;
    const char* Operation;
    std::function<TWorkloadResult(IBenchSide&)> Run;
};

std::vector<TReading> Readings(const TInputs& inputs, const TFlags& flags) {
    const std::vector<TReading> all = {
        {"bulk", "bulk insert, one transaction", "row",
         [&](IBenchSide& side) {
             TWorkloadResult result = side.BulkInsert(inputs.Rows);
             result.Contents = side.ReadBack();
             return result;
         }},
        {"lookup", "point lookup, unique index", "lookup",
         [&](IBenchSide& side) { return side.LookupByCode(inputs.Codes); }},
        {"range", "range of 10%, index", "row",
         [&](IBenchSide& side) { return side.RangeByDay(inputs.Ranges); }},
        {"employee", "employee's entries, 2-field idx", "row",
         [&](IBenchSide& side) { return side.EmployeeEntries(inputs.EmployeeKeys); }},
        {"cold", "cold open + first query", "open",
         [&](IBenchSide& side) { return side.ColdOpenFirstQuery(inputs.ColdEmployees); }},
        {"scan", "full scan", "row", [&](IBenchSide& side) { return side.FullScan(kScanPasses); }},
        {"filter", "filter, unindexed column", "row",
         [&](IBenchSide& side) { return side.FilterByAmount(kFilterBound, kScanPasses); }},
    };
    std::vector<TReading> chosen;
    for (const TReading& reading : all)
        if (reading.Key == "bulk" || flags.Runs(reading.Key)) chosen.push_back(reading);
    return chosen;
}

std::unique_ptr<IBenchSide> MakeSide(const std::string& name, const ostest::TempFolder& folder,
                                     std::optional<TEngineBudget> budget = std::nullopt) {
    if (name == "zeltra") {
        std::filesystem::create_directory(folder / "zeltra");
        return std::make_unique<TEngineSide>(folder / "zeltra", budget);
    }
    if (name == "sqlite" || name == "wal")
        return std::make_unique<TSqliteSide>(folder / (name + ".db"), name == "wal");
    throw std::runtime_error("no side " + name);
}

// A child process: the bulk insert and the reading workloads on one side, each result a line.
int RunOneSide(const TFlags& flags) {
    ApplyEngineCache(flags.EngineCache);
    ostest::TempFolder folder;
    const std::unique_ptr<IBenchSide> side = MakeSide(flags.Side, folder);
    const TInputs inputs;
    for (const TReading& reading : Readings(inputs, flags)) {
        std::fprintf(stderr, "  %s...\n", reading.Workload);
        WriteResultLine(stdout, reading.Key.c_str(), reading.Run(*side));
    }
    return 0;
}

std::vector<TWorkloadResult> RunSideProcess(const std::string& side, const std::optional<int32_t>& cache,
                                            const std::vector<TReading>& readings, const TFlags& flags) {
    std::vector<std::string> args = {std::string(kSideFlag) + side};
    if (cache) args.push_back(std::string(kCacheFlag) + std::to_string(*cache));
    if (flags.Only) args.push_back(std::string(kOnlyFlag) + *flags.Only);
    TOwnProcess process = StartOwnProcess(args);
    std::vector<TWorkloadResult> results;
    for (const TReading& reading : readings)
        results.push_back(ReadResultLine(process.Output, reading.Key.c_str()));
    FinishOwnProcess(process);
    return results;
}

int CompareSides(int argc, char** argv) {
    const TFlags flags = ReadFlags(argc, argv);
    if (!flags.Side.empty()) return RunOneSide(flags);
    ostest::TempFolder folder;
    const int64_t sqliteCache = [&] {
        TSqliteConnection probe(folder / "probe.db");
        return SqliteCacheBytes(probe);
    }();
    // One table: SQLite's budget per connection split between its data and its index file.
    const int32_t half = static_cast<int32_t>(sqliteCache / 2);
    ApplyEngineCache(flags.EngineCache);
    const TDataEngine& engine = GetDataEngine();
    std::printf(
        "cache: SQLite %lld bytes per connection; ZELTRA the same, %d bytes for the data file and %d for "
        "the index file; second line: ZELTRA at its own cache, %d bytes per data file, %d per index file\n",
        static_cast<long long>(sqliteCache), half, half, engine.MaxTableDataBufferSize,
        engine.MaxTableIndexBufferSize);
    std::printf(
        "order: the bulk insert and the reading workloads run for each line in a fresh process of its own, "
        "one after the other; durable inserts: the sides take turns in one process; writers: a process "
        "per writer\n");
    std::printf(
        "durability: durable inserts sync every commit on every side (SQLite synchronous=FULL); the "
        "writers sync on no side (ZELTRA's appends do not, SQLite synchronous=OFF)\n");
    const TInputs inputs;
    const std::vector<TReading> readings = Readings(inputs, flags);
    struct TLine {
        const char* Label;
        std::string Side;
        std::optional<int32_t> Cache;
    };
    const TLine lines[] = {{"ZELTRA", "zeltra", half},
                           {"ZELTRA at its own cache", "zeltra", flags.EngineCache},
                           {"SQLite", "sqlite", std::nullopt},
                           {"SQLite WAL", "wal", std::nullopt}};
    std::vector<std::vector<TWorkloadResult>> bySide;
    for (const TLine& line : lines) {
        std::fprintf(stderr, "%s:\n", line.Label);
        bySide.push_back(RunSideProcess(line.Side, line.Cache, readings, flags));
    }
    std::vector<TWorkloadRow> table;
    for (std::size_t n = 0; n < readings.size(); ++n)
        table.push_back({.Workload = readings[n].Workload,
                         .Operation = readings[n].Operation,
                         .Ours = bySide[0][n],
                         .OursAtOwnCache = bySide[1][n],
                         .Sqlite = bySide[2][n],
                         .SqliteWal = bySide[3][n]});
    if (flags.Runs("durable") || flags.Runs("writers")) {
        // The lines' tables again in this process, with the bulk rows, for the workloads that write in turns.
        const std::unique_ptr<IBenchSide> ours = MakeSide("zeltra", folder, TEngineBudget{half, half});
        ostest::TempFolder ownFolder;
        const std::unique_ptr<IBenchSide> own = MakeSide("zeltra", ownFolder);
        const std::unique_ptr<IBenchSide> sqlite = MakeSide("sqlite", folder);
        const std::unique_ptr<IBenchSide> sqliteWal = MakeSide("wal", folder);
        const TSides sides{*ours, *own, *sqlite, *sqliteWal};
        std::fprintf(stderr, "the tables for the writing workloads...\n");
        for (IBenchSide* side : {&*ours, &*own, &*sqlite, &*sqliteWal}) side->BulkInsert(inputs.Rows);
        if (flags.Runs("durable")) table.push_back(DurableInTurns(inputs.Durable, sides));
        if (flags.Runs("writers")) table.push_back(WritersOnAll(sides));
    }
    return PrintTable(table) ? 1 : 0;
}

}  // namespace
}  // namespace zeltra::versus

int main(int argc, char** argv) {
    try {
        if (zeltra::versus::IsWriterMode(argc, argv)) return zeltra::versus::WriterMain(argc, argv);
        for (int n = 1; n < argc; ++n)
            if (std::string_view(argv[n]) == "--sql") return zeltra::versus::RunSqlComparison(argc, argv);
        return zeltra::versus::CompareSides(argc, argv);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "versus_sqlite_bench: %s\n", error.what());
        return 1;
    }
}
