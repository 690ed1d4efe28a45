// How long each report choice dialog takes to open for each report key, from
// its creation through its arrangement (the reason list, and for the full
// dialog the employees or departments the rights allow) to its first
// showing, over the main data module on the records' seeded folder with 200
// more employees. Goal: under 100 ms.
#include <benchmark/benchmark.h>

#include "app/reports/windows/selection_dialog.h"
#include "app/reports/windows/work_select_dialog.h"
#include "app/ui/application_globals.h"
#include "app/ui/user_rights.h"
#include "records/support/shared_data.h"
#include "support/seeded_program.h"

namespace {

constexpr int32_t kExtraEmployees = 200;
constexpr int32_t kFirstExtra = 10;
const char* const kKeys[] = {"Holvane", "Calendar", "Balances"};

void AddEmployees(const std::string& folder) {
    const holvane::recordstest::FixtureConnection connection(folder);
    std::vector<holvane::TSampleRow> employees;
    for (int32_t emp = kFirstExtra; emp < kFirstExtra + kExtraEmployees; ++emp)
        employees.push_back(benchsupport::StaffMember(emp));
    benchsupport::AppendSeededRows("Employee", employees);
}

// The demo folder and the main data module over it, for every benchmark.
class TDemoData {
public:
    TDemoData() : program_(AddEmployees) {
        holvane::ProgramDateFormat = "mm/dd/yyyy";
        holvane::UserRights = holvane::RightViewAll;
    }

private:
    benchsupport::SeededProgram program_;
};

// Made once, at the first benchmark, for the whole program.
void UseDemoData() {
    static const TDemoData demo;
}

template <typename Dialog>
void DialogOpens(benchmark::State& state) {
    UseDemoData();
    const char* key = kKeys[state.range(0)];
    state.SetLabel(key);
    for (auto _ : state) {
        Dialog dialog;
        dialog.SetReportKey(key);
        dialog.show();
        benchmark::DoNotOptimize(dialog.isVisible());
    }
}
BENCHMARK(DialogOpens<holvane::TfrmSelection>)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(DialogOpens<holvane::TfrmWorkSelect>)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

}  // namespace
