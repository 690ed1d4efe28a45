// How long an employee's time-off list takes to open on a demo year, from
// its creation through the fill of the year's entries, the sort and the
// buttons, over the main data module on the records' seeded folder with
// one employee off on 150 days of 2026 and twelve company-wide days.
// Goal: under 100 ms.
#include <benchmark/benchmark.h>

#include "app/records/data/deleted_data_module.h"
#include "app/reports/windows/time_list.h"
#include "app/ui/application_globals.h"
#include "app/ui/user_rights.h"
#include "records/support/shared_data.h"
#include "support/seeded_program.h"
#include "ui/support/memory_preferences.h"

namespace {

using holvane::TSampleRow;

constexpr int32_t kEmployee = 1;
constexpr int kDaysOff = 150;

void AddDemoYear(const std::string& folder) {
    const holvane::recordstest::FixtureConnection connection(folder);
    std::vector<TSampleRow> entries;
    for (int day = 0; day < kDaysOff; ++day) {
        entries.push_back({{"EmpID", kEmployee},
                           {"WeekDate", rtl::EncodeDate(2026, 1, 2) + day * 2},
                           {"ReasonID", 1 + day % 3},
                           {"Hours", day % 10 == 0 ? -4.0 : 8.0},
                           {"RecType", "E"}});
        if (day % 7 == 0) entries.back().emplace_back("Comments", "A note");
    }
    for (int month = 1; month <= 12; ++month)
        entries.push_back({{"EmpID", 0},
                           {"WeekDate", rtl::EncodeDate(2026, month, 1)},
                           {"ReasonID", 3},
                           {"Hours", 8.0},
                           {"RecType", "G"}});
    benchsupport::AppendSeededRows("Holvane", entries);
}

void TimeListOpens(benchmark::State& state) {
    benchsupport::SeededProgram program(AddDemoYear);
    holvane::TDeletedDataMod deleted(program.Module().PrivateFolder());
    holvane::DeletedDataMod = &deleted;
    holvane::UserRights = holvane::kDefaultEmpSecLevel;
    holvane::UserEmpID = kEmployee;
    holvane::ReasonsExist = true;
    holvane::PrefHourFormat = "#,##0.0";
    uitest::MemoryPreferences preferences;
    for (auto _ : state) {
        holvane::TfrmTimeList window(nullptr, preferences, {});
        window.EmpID = kEmployee;
        window.SetYear(2026);
        window.show();
        benchmark::DoNotOptimize(window.grdRecList().rowCount());
    }
    holvane::DeletedDataMod = nullptr;
}
BENCHMARK(TimeListOpens)->Unit(benchmark::kMillisecond);

}  // namespace
