// The cost of the component layer: a walk through 100,000 records of a table
// component reading every field with its accessor, against the same walk on
// the bare cursor reading every field value. The counter "ratio" is the
// component walk's time over the cursor's; the layer may add at most 30%.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "cursor/support/cursor_fixture.h"
#include "engine/components/database_component.h"
#include "engine/components/engine_component.h"
#include "engine/components/table_component.h"
#include "platform/dataset/fields/field.h"
#include "support/numbered_leave.h"
#include "support/temp_folder.h"

namespace zeltra {
namespace {

constexpr int32_t kRows = 100'000;

// One table opened twice, as a component and as a bare cursor, so that both walks read the same
// records.
class TWalkTable {
public:
    TWalkTable() {
        StartComponents();
        // The temporary fixture database lasts only for this statement, so it is gone before the
        // component opens the same folder.
        bench::CreateNumberedLeave(cursortest::TDatabase(folder_.Path()), {.Rows = kRows});
        database_.SetDatabaseName("Walk");
        database_.SetDirectory(folder_.Path());
        database_.Open();
        // The table names its database just as database_ was named above; the two strings must
        // stay equal.
        Table.SetDatabaseName("Walk");
        Table.SetTableName("Leave");
        Table.Open();
        // The cursor is built on the component's own core database, so this must follow
        // database_.Open().
        Cursor = std::make_unique<TDataCursor>(*database_.CoreDatabase());
        Cursor->SetTableName("Leave");
        Cursor->OpenCursor();
    }

private:
    // Members are destroyed in reverse order: the cursor and the table go before the database, and
    // the folder goes last.
    ostest::TempFolder folder_;
    TZELTRADatabase database_{nullptr};

public:
    TZELTRATable Table{nullptr};
    std::unique_ptr<TDataCursor> Cursor;
};

// Built on the first call, which comes before the timed loop, and then kept until the program
// ends.
TWalkTable& Shared() {
    static TWalkTable table;
    return table;
}

int64_t WalkCursor(TDataCursor& cursor) {
    std::vector<uint8_t> image(cursor.RecordSize());
    // One buffer receives each field's value in turn, so it must hold the longest one in the
    // table.
    std::vector<uint8_t> value(64);
    int64_t sum = 0;
    cursor.SetToBegin();
    while (cursor.GetNextRecord(image.data()) == 0) {
        // Field numbers start at 1, so the last one equals FieldCount().
        for (int16_t field = 1; field <= cursor.FieldCount(); ++field) {
            bool isNull = true;
            cursor.GetFieldValue(field, image.data(), isNull, value.data());
            sum += value[0];
        }
    }
    return sum;
}

int64_t WalkTable(TZELTRATable& table) {
    // Looked up once, so that finding fields by name is not paid for on each record.
    dataset::TField& name = table.FieldByName("Name");
    dataset::TField& days = table.FieldByName("Days");
    int64_t sum = 0;
    for (table.First(); !table.Eof(); table.Next())
        sum += static_cast<int64_t>(name.AsString().size()) + days.AsInteger();
    return sum;
}

void ComponentWalkOverCursorWalk(benchmark::State& state) {
    TWalkTable& shared = Shared();
    using Clock = std::chrono::steady_clock;
    // The braces matter: a duration declared without them would start with an indeterminate value.
    Clock::duration cursorTime{}, tableTime{};
    for (auto _ : state) {
        const auto start = Clock::now();
        benchmark::DoNotOptimize(WalkCursor(*shared.Cursor));
        const auto middle = Clock::now();
        benchmark::DoNotOptimize(WalkTable(shared.Table));
        const auto end = Clock::now();
        cursorTime += middle - start;
        tableTime += end - middle;
    }
    const double cursorSeconds = std::chrono::duration<double>(cursorTime).count();
    const double tableSeconds = std::chrono::duration<double>(tableTime).count();
    state.counters["cursor_ms"] = cursorSeconds * 1000 / static_cast<double>(state.iterations());
    state.counters["table_ms"] = tableSeconds * 1000 / static_cast<double>(state.iterations());
    // Both sums cover the same iterations, so no division by their number is needed: 250 ms over
    // 200 ms gives 1.25, inside the limit of 1.3.
    state.counters["ratio"] = tableSeconds / cursorSeconds;
}

BENCHMARK(ComponentWalkOverCursorWalk)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace zeltra
