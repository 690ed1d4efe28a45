// How long the main window takes to show one employee: the employee chosen
// in the selector, his four weeks of entries with their marks, the reasons'
// balances at the as-of date and the day list, over the main data module on
// the records' seeded folder with a demo-sized year of entries for him and
// the company. Goal: under 100 ms.
#include <benchmark/benchmark.h>

#include <QApplication>

#include "app/records/data/deleted_data_module.h"
#include "app/records/data/main_data_module.h"
#include "app/ui/application_globals.h"
#include "app/ui/main_window/main_window.h"
#include "app/ui/main_window/main_window_data.h"
#include "platform/rtl/clock.h"
#include "records/support/shared_data.h"
#include "report/support/fake_printers.h"
#include "support/seeded_program.h"

namespace {

using holvane::TSampleRow;

// Brown (EmpID 2): an entry every week of 2026 and a company day each month.
void AddDemoYear(const std::string& folder) {
    const holvane::recordstest::FixtureConnection connection(folder);
    std::vector<TSampleRow> entries;
    for (int week = 0; week < 52; ++week)
        entries.push_back({{"EmpID", 2},
                           {"WeekDate", rtl::EncodeDate(2026, 1, 5) + 7 * week + week % 5},
                           {"ReasonID", 1 + week % 3},
                           {"Hours", 8.0},
                           {"RecType", "E"},
                           {"Comments", week % 4 == 0 ? "planned" : ""}});
    for (int month = 1; month <= 12; ++month)
        entries.push_back({{"EmpID", 0},
                           {"WeekDate", rtl::EncodeDate(2026, month, 20)},
                           {"ReasonID", 3},
                           {"Hours", 8.0},
                           {"RecType", "G"}});
    benchsupport::AppendSeededRows("Holvane", entries);
}

void EmployeeShown(benchmark::State& state) {
    benchsupport::SeededProgram program(AddDemoYear);
    holvane::THolvaneDataMod& module = program.Module();
    holvane::TDeletedDataMod deleted(module.PrivateFolder());
    holvane::CurrentUser = "employee";
    holvane::ProgramDateFormat = "mm/dd/yyyy";
    const rtl::TScopedFixedClock today(rtl::EncodeDate(2026, 7, 8));
    const reporttest::TFakePrinterService printers({{"Laser"}}, "Laser");
    {
        holvane::TMainWindowData records(module);
        holvane::TfrmMain window(records, {}, &printers);
        window.show();
        window.FormActivate();
        window.Timer1Timer();
        for (auto _ : state) {
            window.ShowWeeksFrom(rtl::EncodeDate(2026, 7, 5));
            window.EmpBox().setCurrentIndex(0);
            window.cboEmpBoxClick();
            window.LoadDayView();
            window.Calendar().Grid().repaint();
            benchmark::DoNotOptimize(window.Calendar().Cells().Entries({0, 0}).size());
        }
        window.close();
    }
}
BENCHMARK(EmployeeShown)->Unit(benchmark::kMillisecond);

}  // namespace
