// The two printouts of windows' grids, generated into a snapshot in memory
// from grids in memory: the month at a glance of March 2026 with 15 people
// off every day and a company-wide line on three days (each week on a page
// of its own), and a time-off list of 1000 rows (about 20 pages). Each
// reports its pages and pages per second.
#include <benchmark/benchmark.h>

#include <array>
#include <map>

#include "app/reports/printouts/glance_report.h"
#include "app/reports/printouts/holvane_list_report.h"
#include "app/ui/application_globals.h"
#include "platform/report/snapshot_stream.h"

namespace {

constexpr int kPeopleOffADay = 15;
constexpr int kListRows = 1000;

// March 2026 as the glance window lays it out: it starts on a Sunday.
class TBusyMarch : public holvane::IGlanceGrid {
public:
    TBusyMarch() {
        for (int day = 1; day <= 31; ++day) {
            std::vector<QString>& lines = cells_[{(day - 1) % 7, (day - 1) / 7 + 1}];
            lines.push_back(QString::number(day));
            if (day == 2 || day == 16 || day == 31) lines.push_back("*Company*,  - Holiday");
            for (int person = 0; person < kPeopleOffADay; ++person)
                lines.push_back(QString("Staff%1, Member - Vacation").arg(day * 7 + person));
        }
    }
    int32_t ColWidth(int) const override { return 81; }
    std::vector<QString> DayLines(int col, int row) const override {
        const auto found = cells_.find({col, row});
        return found == cells_.end() ? std::vector<QString>{} : found->second;
    }

private:
    std::map<std::pair<int, int>, std::vector<QString>> cells_;
};

class TListRows : public holvane::IListGrid {
public:
    TListRows() {
        for (int row = 0; row < kListRows; ++row)
            rows_.push_back({QString("%1/%2/2026")
                                 .arg(1 + row % 12, 2, 10, QChar('0'))
                                 .arg(1 + row % 28, 2, 10, QChar('0')),
                             row % 5 == 0 ? "Holiday" : "Vacation", "8.0", row % 5 == 0 ? "G" : "E", "1",
                             QString::number(0xC00000)});
    }
    int RowCount() const override { return static_cast<int>(rows_.size()); }
    QString Cells(int col, int row) const override {
        return rows_[static_cast<size_t>(row)][static_cast<size_t>(col)];
    }

private:
    std::vector<std::array<QString, 6>> rows_;
};

// The key's printout generated as the host generates it; returns its pages.
uint32_t Generate(const holvane::TReportFields& fields, holvane::TReportBuilder builder) {
    holvane::TReportHost host(nullptr, {.Builders = {{fields.ReportKey, std::move(builder)}},
                                        .EmployeeName = [](int32_t) { return "Ann Adams"; }});
    host.Fields = fields;
    report::TMemorySnapshotStream snapshot;
    report::TPageWriter writer(snapshot);
    host.ConnectWriter(writer);
    return writer.Execute().Pages;
}

void Report(benchmark::State& state, uint32_t pages) {
    state.counters["pages"] = static_cast<double>(pages) / static_cast<double>(state.iterations());
    state.counters["pages_per_second"] = benchmark::Counter(pages, benchmark::Counter::kIsRate);
}

void GlancePrintoutGeneration(benchmark::State& state) {
    holvane::OrganizationName = "Brantel Benchmarks";
    const TBusyMarch grid;
    holvane::TReportFields fields;
    fields.ReportKey = "Glance";
    fields.StartDate = rtl::EncodeDate(2026, 3, 1);
    fields.GlanceGrid = &grid;
    fields.WidthMode = "Even";
    uint32_t pages = 0;
    for (auto _ : state) pages += Generate(fields, holvane::GlanceReportBuilder());
    Report(state, pages);
}
BENCHMARK(GlancePrintoutGeneration)->Unit(benchmark::kMillisecond);

void ListPrintoutGeneration(benchmark::State& state) {
    holvane::ProgramDateFormat = "mm/dd/yyyy";
    holvane::OrganizationName = "Brantel Benchmarks";
    const TListRows rows;
    holvane::TReportFields fields;
    fields.ReportKey = "HolvaneList";
    fields.ListEmpID = 1;
    fields.ListYear = 2026;
    fields.ListGrid = &rows;
    uint32_t pages = 0;
    for (auto _ : state) pages += Generate(fields, holvane::HolvaneListReportBuilder());
    Report(state, pages);
}
BENCHMARK(ListPrintoutGeneration)->Unit(benchmark::kMillisecond);

}  // namespace
