// How long the month at a glance takes to open on a busy month, from its
// creation through the month's three statements to the filled grid with
// its row heights, over the main data module on the records' seeded folder
// with 60 more employees each off on six days of March 2026 and three
// company-wide days. Goal: under 100 ms.
#include <benchmark/benchmark.h>

#include "app/reports/windows/month_glance.h"
#include "app/ui/application_globals.h"
#include "app/ui/user_rights.h"
#include "records/support/shared_data.h"
#include "support/seeded_program.h"
#include "ui/support/memory_preferences.h"

namespace {

using holvane::TSampleRow;

constexpr int32_t kExtraEmployees = 60;
constexpr int32_t kFirstExtra = 10;

void AddBusyMonth(const std::string& folder) {
    const holvane::recordstest::FixtureConnection connection(folder);
    std::vector<TSampleRow> employees;
    std::vector<TSampleRow> entries;
    for (int32_t emp = kFirstExtra; emp < kFirstExtra + kExtraEmployees; ++emp) {
        employees.push_back(benchsupport::StaffMember(emp));
        for (int day = 1; day <= 6; ++day)
            entries.push_back({{"EmpID", emp},
                               {"WeekDate", rtl::EncodeDate(2026, 3, 1 + (emp * 7 + day * 5) % 31)},
                               {"ReasonID", 1 + day % 3},
                               {"Hours", 8.0},
                               {"RecType", "E"}});
    }
    for (const int day : {2, 16, 31})
        entries.push_back({{"EmpID", 0},
                           {"WeekDate", rtl::EncodeDate(2026, 3, day)},
                           {"ReasonID", 3},
                           {"Hours", 8.0},
                           {"RecType", "G"}});
    benchsupport::AppendSeededRows("Employee", employees);
    benchsupport::AppendSeededRows("Holvane", entries);
}

void MonthGlanceOpens(benchmark::State& state) {
    const benchsupport::SeededProgram program(AddBusyMonth);
    holvane::UserRights = holvane::RightViewAll;
    uitest::MemoryPreferences preferences;
    for (auto _ : state) {
        holvane::TfrmMonthGlance window(preferences, {});
        window.SetGlanceDate(rtl::EncodeDate(2026, 3, 1));
        window.BuildMonth();
        window.FillGlance();
        benchmark::DoNotOptimize(window.Grid().RowHeight(1));
    }
}
BENCHMARK(MonthGlanceOpens)->Unit(benchmark::kMillisecond);

}  // namespace
