// The Time Off Taken report at its heaviest: the detail layout with opening
// and closing balances for 200 employees over 2026, each off about two days
// a month under a calendar policy, over the main data module on the
// records' seeded folder. Generation (the body with every balance
// computation, into the snapshot in memory) and PDF writing are measured
// apart; each reports pages per second, and the PDF its size in bytes.
#include <benchmark/benchmark.h>

#include <QFileInfo>

#include "app/reports/printouts/time_off_taken.h"
#include "app/ui/application_globals.h"
#include "platform/report/pdf_renderer.h"
#include "platform/report/snapshot_format.h"
#include "platform/report/snapshot_stream.h"
#include "records/support/shared_data.h"
#include "support/seeded_program.h"
#include "support/temp_folder.h"

namespace {

using holvane::TSampleRow;

constexpr int32_t kEmployees = 200;
// Employees are numbered 10 to 209.
constexpr int32_t kFirstEmployee = 10;

// Collects 200 employees and 4,800 entries (200 x 12 months x 2 days) and appends each set in one
// call. The connection must stay open until both calls are done.
void AddBusyYear(const std::string& folder) {
    const holvane::recordstest::FixtureConnection connection(folder);
    std::vector<TSampleRow> employees;
    std::vector<TSampleRow> entries;
    for (int32_t emp = kFirstEmployee; emp < kFirstEmployee + kEmployees; ++emp) {
        employees.push_back(benchsupport::StaffMember(emp));
        employees.back().emplace_back("EligibleFlag", true);
        // Employee 10 starts on 11 November 2015. Days stop at 28, so the date exists in every
        // month, and years run from 2015 to 2024, before the reported one.
        employees.back().emplace_back("StartDate",
                                      rtl::EncodeDate(2015 + emp % 10, 1 + emp % 12, 1 + emp % 28));
        // Employee 10 is off on the 4th and 18th of each month. The shift is at most 8, so the
        // days stay within 3 to 11 and 17 to 25: they never coincide and are valid in February
        // too. As 3 and 17 leave different remainders by 3, the two entries of a month always
        // differ in reason.
        for (int month = 1; month <= 12; ++month)
            for (const int day : {3, 17})
                entries.push_back(
                    {{"EmpID", emp},
                     {"WeekDate", rtl::EncodeDate(2026, month, day + emp % 9)},
                     {"ReasonID", 1 + (month + day) % 3},
                     {"Hours", 8.0},
                     {"RecType", "E"},
                     {"Comments", month % 4 == 0 ? "Family visit; back on the next working day" : ""}});
    }
    benchsupport::AppendSeededRows("Employee", employees);
    benchsupport::AppendSeededRows("Holvane", entries);
}

// The member program is constructed before the constructor body runs, so these globals are set
// once the module is up. They keep their values after the object is gone.
struct TBusyData {
    benchsupport::SeededProgram program{AddBusyYear};

    TBusyData() {
        holvane::ProgramDateFormat = "mm/dd/yyyy";
        holvane::PrefHourFormat = "#,##0.0";
        holvane::OrganizationName = "Brantel Benchmarks";
    }
};

// Uses the same bounds as AddBusyYear, so the selection names exactly the employees added there.
holvane::TSelectedIDs AllEmployees() {
    holvane::TSelectedIDs selection;
    for (int32_t emp = kFirstEmployee; emp < kFirstEmployee + kEmployees; ++emp)
        selection.push_back({"", emp});
    return selection;
}

// The report generated into a fresh snapshot; returns its pages.
uint32_t Generate(report::TMemorySnapshotStream& snapshot, const holvane::TSelectedIDs& selection) {
    holvane::TReportHost host(nullptr, {.Builders = {{"Holvane", holvane::TakenReportBuilder()}}});
    // Must equal the key the builder is registered under above.
    host.Fields.ReportKey = "Holvane";
    host.Fields.StartDate = rtl::EncodeDate(2026, 1, 1);
    host.Fields.EndDate = rtl::EncodeDate(2026, 12, 31);
    host.Fields.DetailReport = true;
    host.Fields.ByEmployee = true;
    host.Fields.IncludeBalances = true;
    host.SetSelectedIDs(selection);
    report::TPageWriter writer(snapshot);
    // The fields and the selection are filled in before the writer is connected and executed. The
    // snapshot belongs to the caller and outlasts both host and writer.
    host.ConnectWriter(writer);
    return writer.Execute().Pages;
}

// Data and selection are made outside the loop and stay untimed; each iteration fills a new
// snapshot.
void TakenDetailWithBalancesGeneration(benchmark::State& state) {
    const TBusyData data;
    const holvane::TSelectedIDs selection = AllEmployees();
    uint32_t pages = 0;
    for (auto _ : state) {
        report::TMemorySnapshotStream snapshot;
        pages += Generate(snapshot, selection);
    }
    // pages is a total over all iterations, so the count for one report needs the division, while
    // the rate takes the total as it is. Two runs of 50 pages in 4 seconds show 50 pages and 25
    // per second.
    state.counters["pages"] = static_cast<double>(pages) / static_cast<double>(state.iterations());
    state.counters["pages_per_second"] = benchmark::Counter(pages, benchmark::Counter::kIsRate);
}
BENCHMARK(TakenDetailWithBalancesGeneration)->Unit(benchmark::kMillisecond)->Iterations(2);

// The report is generated once before the loop, so only reading the snapshot and writing the PDF
// are timed. Each iteration writes to the same path.
void TakenDetailWithBalancesPdf(benchmark::State& state) {
    const TBusyData data;
    report::TMemorySnapshotStream snapshot;
    const uint32_t pages = Generate(snapshot, AllEmployees());
    const ostest::TempFolder output;
    const std::string path = output / "taken.pdf";
    for (auto _ : state)
        report::RenderPdf(report::TSnapshotReader(snapshot), path, {.Title = "Holvane 2 Report"});
    state.counters["pages"] = pages;
    // Here pages counts a single report, so it is multiplied by the iterations before the library
    // divides by time.
    state.counters["pages_per_second"] = benchmark::Counter(
        static_cast<double>(pages) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["pdf_bytes"] = static_cast<double>(QFileInfo(QString::fromStdString(path)).size());
}
BENCHMARK(TakenDetailWithBalancesPdf)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
