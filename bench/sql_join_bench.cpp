// A join of 1,000 outer rows onto an indexed table of 100,000 rows, counted
// rather than timed: the joined table must show each outer row only its
// matching records, through one join filter answered from its index and
// re-bound per outer row. And joins of many tables up to the most one query
// may name, timed over their number: preparing and running them must grow
// about as the number of tables does.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "cursor/support/cursor_fixture.h"
#include "engine/sql/data_query.h"
#include "engine/sql/query_statement.h"
#include "support/numbered_leave.h"
#include "support/temp_folder.h"

namespace zeltra {
namespace {

constexpr int32_t kOuterRows = 1'000;
constexpr int32_t kInnerRows = 100'000;
// Two inner records share each Days value: two matches per outer row.
constexpr int32_t kInnerDays = kInnerRows / 2;

void IndexedJoin(benchmark::State& state) {
    ostest::TempFolder folder;
    cursortest::TDatabase database(folder.Path());
    bench::CreateNumberedLeave(
        database, {.Table = "Outer", .Rows = kOuterRows, .DaysCycle = kOuterRows, .ByDaysIndex = true});
    bench::CreateNumberedLeave(
        database, {.Table = "Inner", .Rows = kInnerRows, .DaysCycle = kInnerDays, .ByDaysIndex = true});
    int64_t joinedRows = 0;
    int64_t innerRecordsShown = 0;
    std::size_t innerFilters = 0;
    for (auto _ : state) {
        TQueryStatement statement(database.Database());
        statement.Prepare("SELECT * FROM Outer o JOIN Inner i ON o.Days = i.Days", 1, 1);
        TDataQuery& query = *statement.Query();
        query.OpenSourceTables();
        query.PrepareJoins();
        TSourceTable& outer = *query.SourceTables[0];
        TSourceTable& inner = *query.SourceTables[1];
        joinedRows = 0;
        innerRecordsShown = 0;
        std::vector<uint8_t> lastOuterRow;
        for (bool more = query.JoinedFirst(); more; more = query.JoinedNext()) {
            ++joinedRows;
            if (outer.RecordBuffer == lastOuterRow) continue;
            // A new outer row: what the joined table shows it through the re-bound filter.
            innerRecordsShown += inner.Cursor->GetRecordCount();
            lastOuterRow = outer.RecordBuffer;
        }
        innerFilters = inner.Cursor->FilterCount();
    }
    state.counters["joined_rows"] = static_cast<double>(joinedRows);
    state.counters["inner_records_shown"] = static_cast<double>(innerRecordsShown);
    state.counters["inner_join_filters"] = static_cast<double>(innerFilters);
}

BENCHMARK(IndexedJoin)->Iterations(1)->Unit(benchmark::kMillisecond);

// A chain of JOIN ... ON clauses over one table of ten rows, each table joined
// to the one before; prepared and run to its one row per key.
std::string ManyTablesJoin(int64_t tables) {
    std::string sql = "SELECT t1.Days FROM Leave t1";
    for (int64_t n = 2; n <= tables; ++n) {
        const std::string alias = "t" + std::to_string(n);
        sql += " JOIN Leave " + alias + " ON " + alias + ".Name = t" + std::to_string(n - 1) + ".Name";
    }
    return sql;
}

void JoinOfManyTables(benchmark::State& state) {
    ostest::TempFolder folder;
    cursortest::TDatabase database(folder.Path());
    bench::CreateNumberedLeave(database, {.Rows = 10});
    const std::string sql = ManyTablesJoin(state.range(0));
    for (auto _ : state) {
        TQueryStatement statement(database.Database());
        statement.Prepare(sql, 1, 1);
        TDataCursor* result = nullptr;
        std::string plan;
        statement.Execute(result, {}, false, plan, false, false, false);
        benchmark::DoNotOptimize(result);
    }
    state.SetComplexityN(state.range(0));
}

BENCHMARK(JoinOfManyTables)
    ->RangeMultiplier(2)
    ->Range(16, static_cast<int64_t>(kMaxSourceTables))
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

}  // namespace
}  // namespace zeltra
