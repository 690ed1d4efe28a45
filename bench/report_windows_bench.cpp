// How long the report windows take to open: the preview of a 20-page report
// from its creation to its first page painted at the size of a maximised
// window, and the setup window filled for that report. Goal: under 100 ms.
#include <benchmark/benchmark.h>

#include <QApplication>

#include "app/reports/host/preview_form.h"
#include "app/reports/host/setup_form.h"
#include "platform/report/page_writer.h"
#include "platform/report/snapshot_stream.h"

namespace {

constexpr int kPages = 20;
constexpr int kLinesPerPage = 50;

// A report of kPages full pages of text on tab stops.
const report::TMemorySnapshotStream& Report() {
    static const auto stream = [] {
        auto snapshot = std::make_unique<report::TMemorySnapshotStream>();
        report::TPageWriter writer(*snapshot);
        writer.OnPrint = [](report::TPageWriter& w) {
            for (int page = 1; page <= kPages; ++page) {
                for (int line = 0; line < kLinesPerPage; ++line)
                    w.PrintLn("Adams, Ann\t01/02/2024\tVacation\t8.0 hours on page " + std::to_string(page));
                if (page < kPages) w.NewPage();
            }
        };
        writer.Execute();
        return snapshot;
    }();
    return *stream;
}

// No printers: the window makes no query of the print service.
class TNoPrinters : public report::TPrinterService {
public:
    std::vector<std::string> PrinterNames() const override { return {}; }
    std::string DefaultPrinterName() const override { return {}; }
    bool MakesCopies(const std::string&) const override { return false; }
};

void PreviewOpens(benchmark::State& state) {
    const report::TMemorySnapshotStream& snapshot = Report();
    for (auto _ : state) {
        holvane::TBTPreviewForm preview;
        preview.resize(1280, 960);
        preview.StartPreview(snapshot);
        preview.show();
        preview.repaint();
        benchmark::DoNotOptimize(preview.Preview().PageCount());
    }
}
BENCHMARK(PreviewOpens)->Unit(benchmark::kMillisecond);

void SetupOpens(benchmark::State& state) {
    const TNoPrinters printers;
    report::TPrintSettings settings;
    for (auto _ : state) {
        holvane::TBTSetupForm setup(nullptr, printers);
        setup.SetPrintRange(settings, kPages);
        setup.FormShow();
        setup.show();
        setup.repaint();
        benchmark::DoNotOptimize(setup.isVisible());
    }
}
BENCHMARK(SetupOpens)->Unit(benchmark::kMillisecond);

}  // namespace
