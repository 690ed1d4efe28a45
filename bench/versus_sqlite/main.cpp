// ZELTRA side by side with SQLite (defaults, and write-ahead logging) on the
// same rows, in one run: bulk insert, point lookups through a unique index, a
// range of an index, a full scan, a filter no index answers, durable single
// inserts, and concurrent writer processes. Prints a table; never fails on
// the figures.
#include <cstdio>
#include <exception>
#include <memory>
#include <random>
#include <string_view>

#include "engine/foundation/core/data_engine.h"

#include "support/temp_folder.h"
#include "versus_sqlite/engine_side.h"
#include "versus_sqlite/result_table.h"
#include "versus_sqlite/sqlite_side.h"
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

// Runs one workload on every side: SQLite's results go to the columns the row keeps for them.
template <typename Workload>
TWorkloadRow RunOnAll(const std::string& workload, const std::string& operation, IBenchSide& ours,
                      IBenchSide& sqlite, IBenchSide& sqliteWal, Workload&& run) {
    std::fprintf(stderr, "%s...\n", workload.c_str());
    TWorkloadRow row{.Workload = workload, .Operation = operation, .Ours = run(ours)};
    row.Sqlite = run(sqlite);
    row.SqliteWal = run(sqliteWal);
    return row;
}

// "--engine-cache=Bytes" gives each table file of the engine's side a cache
// budget of that many bytes instead of the engine's defaults (SQLite's
// default page cache is about 2 MB); other flags, meant for the Google
// Benchmark programs beside this one, are ignored.
void ApplyCacheFlag(int argc, char** argv) {
    constexpr std::string_view kFlag = "--engine-cache=";
    for (int n = 1; n < argc; ++n) {
        const std::string_view arg = argv[n];
        if (!arg.starts_with(kFlag)) continue;
        const int32_t bytes = std::stoi(std::string(arg.substr(kFlag.size())));
        TDataEngine& engine = GetDataEngine();
        engine.MaxTableDataBufferSize = bytes;
        engine.MaxTableIndexBufferSize = bytes;
        std::printf("engine cache per table file: %d bytes\n", bytes);
    }
}

int Compare(int argc, char** argv) {
    ApplyCacheFlag(argc, argv);
    ostest::TempFolder folder;
    TEngineSide ours(folder.Path());
    TSqliteSide sqlite(folder / "default.db", false);
    TSqliteSide sqliteWal(folder / "wal.db", true);
    const std::vector<TBenchRow> rows = MakeRows(1, kTableRows, 7);
    const std::vector<std::string> codes = LookupCodes(rows);
    const std::vector<TDayRange> ranges = DayRanges();
    const std::vector<TBenchRow> durable = MakeRows(kTableRows + 1, kDurableRows, 17);

    std::vector<TWorkloadRow> table;
    table.push_back(RunOnAll("bulk insert, one transaction", "row", ours, sqlite, sqliteWal,
                             [&](IBenchSide& side) { return side.BulkInsert(rows); }));
    table.push_back(RunOnAll("point lookup, unique index", "lookup", ours, sqlite, sqliteWal,
                             [&](IBenchSide& side) { return side.LookupByCode(codes); }));
    table.push_back(RunOnAll("range of 10%, index", "row", ours, sqlite, sqliteWal,
                             [&](IBenchSide& side) { return side.RangeByDay(ranges); }));
    table.push_back(RunOnAll("full scan", "row", ours, sqlite, sqliteWal,
                             [&](IBenchSide& side) { return side.FullScan(kScanPasses); }));
    table.push_back(
        RunOnAll("filter, unindexed column", "row", ours, sqlite, sqliteWal,
                 [&](IBenchSide& side) { return side.FilterByAmount(kFilterBound, kScanPasses); }));
    table.push_back(RunOnAll("durable single inserts", "insert", ours, sqlite, sqliteWal,
                             [&](IBenchSide& side) { return side.DurableInserts(durable); }));
    std::fprintf(stderr, "writer processes...\n");
    table.push_back({.Workload = "8 writer processes",
                     .Operation = "insert",
                     .Ours = RunWriterProcesses("engine", ours.WriterTarget()),
                     .Sqlite = std::nullopt,
                     .SqliteWal = RunWriterProcesses("sqlite", sqliteWal.WriterTarget())});
    PrintTable(table);
    return 0;
}

}  // namespace
}  // namespace zeltra::versus

int main(int argc, char** argv) {
    try {
        if (zeltra::versus::IsWriterMode(argc, argv)) return zeltra::versus::WriterMain(argc, argv);
        return zeltra::versus::Compare(argc, argv);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "versus_sqlite_bench: %s\n", error.what());
        return 1;
    }
}
