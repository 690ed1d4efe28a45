// How long the entry dialog, the undelete window and the Preferences dialog
// take to open, from creation to shown, over both data modules on the
// records' seeded folder with 60 more employees, each with a month of
// entries, and 30 of Ann's entries deleted in this run. Goal: each under
// 100 ms.
#include <benchmark/benchmark.h>

#include <QApplication>

#include "app/records/data/deleted_data_module.h"
#include "app/records/time_off/holvane_lists.h"
#include "app/records/time_off/holvane_record.h"
#include "app/ui/application_globals.h"
#include "app/ui/preferences/preferences.h"
#include "app/ui/entry/time_rec.h"
#include "app/ui/lists/undelete.h"
#include "records/support/shared_data.h"
#include "support/seeded_program.h"

namespace {

using holvane::TSampleRow;

constexpr int32_t kExtraEmployees = 60;
// The extra employees take IDs 10 to 69, clear of Ann's ID 1. EntryDialogOpens also uses this
// first ID for its dialog.
constexpr int32_t kFirstExtra = 10;
constexpr int kDeletedDays = 30;

// Takes days 1 to 31 only. Callers stay in range through a remainder by 31, or by counting to
// kDeletedDays.
rtl::TDateTime MarchDay(int day) {
    return rtl::EncodeDate(2026, 3, day);
}

void AddDemoEntries(const std::string& folder) {
    const holvane::recordstest::FixtureConnection connection(folder);
    std::vector<TSampleRow> employees;
    std::vector<TSampleRow> entries;
    for (int32_t emp = kFirstExtra; emp < kFirstExtra + kExtraEmployees; ++emp) {
        employees.push_back(benchsupport::StaffMember(emp));
        // Twenty consecutive days modulo 31 never repeat, so no employee gets two of these entries
        // on one date. Employee 10 runs from 1 + 11 % 31 = 12 March to 1 + 30 % 31 = 31 March,
        // which gives EntryDialogOpens one entry on the 12th.
        for (int day = 1; day <= 20; ++day)
            entries.push_back({{"EmpID", emp},
                               {"WeekDate", MarchDay(1 + (emp + day) % 31)},
                               {"ReasonID", 1 + day % 3},
                               {"Hours", 8.0},
                               {"RecType", "E"}});
    }
    // The rows DemoProgram deletes again: its loop names the same employee, reason and dates, so
    // the two must change together.
    for (int day = 1; day <= kDeletedDays; ++day)
        entries.push_back(
            {{"EmpID", 1}, {"WeekDate", MarchDay(day)}, {"ReasonID", 2}, {"Hours", 4.0}, {"RecType", "E"}});
    benchsupport::AppendSeededRows("Employee", employees);
    benchsupport::AppendSeededRows("Holvane", entries);
}

// The program's two data modules on the demo folder, with Ann's deletions.
class DemoProgram {
public:
    DemoProgram() : program_(AddDemoEntries), deleted_(program_.Module().PrivateFolder()) {
        holvane::DeletedDataMod = &deleted_;
        holvane::CurrentUser = "ann";
        holvane::UserEmpID = 1;
        holvane::UserRights = 3;
        holvane::UserAccessType = "A";
        holvane::ProgramDateFormat = "mm/dd/yyyy";
        holvane::PrefHourFormat = "#,##0.0";
        // Employee, reason and date are set before Load, to match one seeded row; the entry is
        // then locked and deleted under the same user name.
        for (int day = 1; day <= kDeletedDays; ++day) {
            holvane::THolvaneRecClass entry;
            entry.EmpID = 1;
            entry.SetReasonID(2);
            entry.SetWeekDate(MarchDay(day));
            entry.Load();
            entry.Lock(holvane::CurrentUser);
            entry.Delete(holvane::CurrentUser);
        }
    }
    // Runs before the members are destroyed, so the global never points at a dead module.
    ~DemoProgram() { holvane::DeletedDataMod = nullptr; }
    // The global holds the address of this object's own member, and a copy's destructor would
    // clear it while the original was still in use.
    DemoProgram(const DemoProgram&) = delete;
    DemoProgram& operator=(const DemoProgram&) = delete;

private:
    // Must stay declared before deleted_, whose initializer asks this member for the private
    // folder.
    benchsupport::SeededProgram program_;
    holvane::TDeletedDataMod deleted_;
};

// Built on the first call and shared by all three benchmarks. Each calls it before its loop, so
// seeding and deleting stay out of the timings.
DemoProgram& Demo() {
    static DemoProgram demo;
    return demo;
}

void EntryDialogOpens(benchmark::State& state) {
    Demo();
    for (auto _ : state) {
        // Loaded inside the loop, so reading the day's entries counts towards the opening time.
        holvane::THolvaneListClass day;
        day.EmpID = kFirstExtra;
        day.FromDate = MarchDay(12);
        day.ToDate = MarchDay(12);
        day.Load();
        holvane::TfrmHolvaneRec dialog;
        dialog.EmpID = kFirstExtra;
        dialog.SetEntries(day);
        dialog.show();
        // Handles the events that showing the dialog has queued, so that their work is timed too.
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(dialog.EntryIndex());
    }
}
BENCHMARK(EntryDialogOpens)->Unit(benchmark::kMillisecond);

void UnDeleteOpens(benchmark::State& state) {
    Demo();
    for (auto _ : state) {
        holvane::TfrmUnDelete window;
        // The employee whose 30 entries DemoProgram deleted. The loop only opens the window and
        // restores nothing itself.
        window.EmpID = 1;
        window.SetRestoreKind('T');
        window.show();
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(window.RestoreKind());
    }
}
BENCHMARK(UnDeleteOpens)->Unit(benchmark::kMillisecond);

void PreferencesOpens(benchmark::State& state) {
    Demo();
    for (auto _ : state) {
        holvane::TfrmPreferences dialog;
        // The settings are handed over before the dialog is shown, so filling its controls is part
        // of the measured time.
        dialog.SetToolBarStyle(3);
        dialog.SetHourFormat("#,##0.0");
        dialog.SetRecordInDays(false);
        dialog.SetDefaultHours(8);
        dialog.SetUserMonth(4);
        dialog.SetUserDay(1);
        dialog.SetDaysPast(3);
        dialog.AdminRights = 2047;
        dialog.ManagerRights = 23;
        dialog.EmpRights = 3;
        dialog.show();
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(dialog.CategoryCount());
    }
}
BENCHMARK(PreferencesOpens)->Unit(benchmark::kMillisecond);

}  // namespace
