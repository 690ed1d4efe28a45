// The main of the benchmarks that open windows: the application object on
// the offscreen platform, since a window is measured, not looked at.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdlib>

#include "app/ui/common/vista_fonts.h"

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    holvane::InitFontNames();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
