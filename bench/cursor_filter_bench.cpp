// Filters on a table cursor over 100,000 records: activating a filter (its
// evaluation and the combined records) and walking the records it lets
// through (by record number, and step by step), for conditions an index
// answers, one no index answers, and an AND of both.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "cursor/support/cursor_fixture.h"
#include "engine/foundation/core/data_engine.h"
#include "engine/storage/filters/filter.h"
#include "support/numbered_leave.h"
#include "support/temp_folder.h"

namespace zeltra {
namespace {

constexpr int32_t kRows = 100'000;

const char* const kConditions[] = {
    "Days = 17",        "Days BETWEEN 100 AND 199",      "Name = 'N0123*'", "Days IN (1, 7, 300, 999)",
    "Name LIKE '%77%'", "Days = 17 AND Name LIKE '%7%'",
};

// One table for every benchmark: Leave with an index on Days besides the primary one on Name.
class TFilterBenchTable {
public:
    TFilterBenchTable() {
        cursortest::StartedEngine();
        bench::CreateNumberedLeave(database_, {.Rows = kRows, .ByDaysIndex = true});
        Cursor = database_.NewCursor("Leave");
        Cursor->OpenCursor();
    }

private:
    ostest::TempFolder folder_;
    cursortest::TDatabase database_{folder_.Path()};

public:
    std::unique_ptr<TDataCursor> Cursor;
};

TDataCursor& Shared() {
    static TFilterBenchTable table;
    return *table.Cursor;
}

void FilterActivation(benchmark::State& state) {
    TDataCursor& cursor = Shared();
    const char* condition = kConditions[state.range(0)];
    state.SetLabel(condition);
    int32_t count = 0;
    for (auto _ : state) {
        TFilter& filter = cursor.AddFilter(condition, {.EstimateCosts = true});
        cursor.ActivateFilter(&filter);
        count = cursor.GetRecordCount();
        cursor.DropFilter(&filter);
    }
    state.counters["records"] = count;
}

void FilteredNavigation(benchmark::State& state) {
    TDataCursor& cursor = Shared();
    const char* condition = kConditions[state.range(0)];
    state.SetLabel(condition);
    TFilter& filter = cursor.AddFilter(condition, {.EstimateCosts = true});
    cursor.ActivateFilter(&filter);
    const int32_t count = cursor.GetRecordCount();
    for (auto _ : state) {
        for (int32_t n = 1; n <= count; ++n) {
            cursor.MoveToRecordNumber(n);
            cursor.RefreshCurrentRecord(false);
        }
        cursor.ReadUnlockTable();
    }
    cursor.DropFilter(&filter);
    state.counters["records"] = count;
    state.SetItemsProcessed(state.iterations() * count);
}

// The cursor's own steps: from the start of its order to its end, one
// record at a time; with the second argument 0 no filter key list is kept,
// so every step walks the index.
void FilteredWalk(benchmark::State& state) {
    TDataCursor& cursor = Shared();
    const char* condition = kConditions[state.range(0)];
    const uint8_t threshold = GetDataEngine().TableFilterIndexThreshhold;
    GetDataEngine().TableFilterIndexThreshhold = static_cast<uint8_t>(state.range(1));
    state.SetLabel(std::string(condition) + (state.range(1) == 0 ? " (no key list)" : ""));
    TFilter& filter = cursor.AddFilter(condition, {.EstimateCosts = true});
    cursor.ActivateFilter(&filter);
    std::vector<uint8_t> record(cursor.RecordSize());
    int32_t count = 0;
    for (auto _ : state) {
        cursor.SetToBegin();
        for (count = 0; cursor.GetNextRecord(record.data()) == 0;) ++count;
    }
    cursor.DropFilter(&filter);
    GetDataEngine().TableFilterIndexThreshhold = threshold;
    state.counters["records"] = count;
    state.SetItemsProcessed(state.iterations() * count);
}

BENCHMARK(FilterActivation)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);
BENCHMARK(FilteredNavigation)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);
BENCHMARK(FilteredWalk)->ArgsProduct({{0, 1, 2, 3, 4, 5}, {0, 1}})->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zeltra
