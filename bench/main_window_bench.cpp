// How long the main window takes to open, from its creation to the end of
// the start-up tick, over the records' fixture. Goal: under 100 ms.
#include <benchmark/benchmark.h>

#include <QApplication>

#include "app/ui/main_window/main_window.h"
#include "report/support/fake_printers.h"
#include "ui/support/fixture_records.h"

namespace {

void MainWindowOpens(benchmark::State& state) {
    holvane::CurrentUser = "jdoe";
    holvane::PrefToolBar = 3;
    const reporttest::TFakePrinterService printers({{"Laser"}}, "Laser");
    for (auto _ : state) {
        uitest::FixtureRecords records;
        holvane::TfrmMain window(records, {}, &printers);
        window.show();
        window.FormActivate();
        window.Timer1Timer();
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(window.UserSlot());
    }
}
BENCHMARK(MainWindowOpens)->Unit(benchmark::kMillisecond);

}  // namespace
