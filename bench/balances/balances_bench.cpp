// One employee's balances at a date, as the Balances report asks them: his
// entries copied into the work table, then, for five reasons, the hours
// available, carried over and taken. The folder holds 1,000 employees with
// entries of five reasons over ten years; three reasons accrue without a
// cap, two with one. Goal: one employee under 5 ms median. The split:
// preparation, the uncapped reasons, the capped reasons.
#include <benchmark/benchmark.h>

#include <memory>

#include "app/records/people/employee_record.h"
#include "app/records/balances/reason_balance.h"
#include "records/support/shared_data.h"
#include "support/seeded_program.h"

namespace {

using holvane::TSampleRow;

constexpr int32_t kEmployees = 1000;
constexpr int32_t kFirstEmployee = 100;
constexpr int32_t kFirstReason = 11;
constexpr int32_t kReasons = 5;
// The reasons from here on have a cap.
constexpr int32_t kFirstCapped = kFirstReason + 3;
constexpr int kFirstYear = 2016;
constexpr int kYears = 10;
constexpr int kEntriesPerYear = 4;

rtl::TDateTime AsOf() {
    return rtl::EncodeDate(kFirstYear + kYears - 1, 9, 15);
}

void AddStaff(const std::string& folder) {
    const holvane::recordstest::FixtureConnection connection(folder);
    std::vector<TSampleRow> reasons, policies, bands, employees, entries;
    for (int32_t reason = kFirstReason; reason < kFirstReason + kReasons; ++reason) {
        const bool capped = reason >= kFirstCapped;
        reasons.push_back({{"ReasonID", reason},
                           {"Reason", "Leave" + std::to_string(reason)},
                           {"ReasonCode", "L"},
                           {"ActiveFlag", true},
                           {"PolicyFlag", true}});
        policies.push_back({{"PolicyID", reason},
                            {"PolicyName", "Policy" + std::to_string(reason)},
                            {"ReasonID", reason},
                            {"DefaultPolicy", true},
                            {"AccrualCode", reason % 2 == 0 ? "C" : "A"},
                            {"ValidateCode", "N"},
                            {"RateIncrease", "B"}});
        bands.push_back({{"PolicyID", reason},
                         {"StartMonths", int16_t{0}},
                         {"EndMonths", int16_t{60}},
                         {"EarnedHours", 80.0},
                         {"CarryOverHours", 40.0},
                         {"MaximumHours", capped ? 60.0 : 0.0}});
        bands.push_back({{"PolicyID", reason},
                         {"StartMonths", int16_t{60}},
                         {"EndMonths", int16_t{999}},
                         {"EarnedHours", 120.0},
                         {"CarryOverHours", 40.0},
                         {"MaximumHours", capped ? 100.0 : 0.0}});
    }
    for (int32_t emp = kFirstEmployee; emp < kFirstEmployee + kEmployees; ++emp) {
        employees.push_back(benchsupport::StaffMember(emp));
        employees.back().emplace_back("StartDate", rtl::EncodeDate(kFirstYear, 1 + emp % 12, 1 + emp % 28));
        employees.back().emplace_back("ActiveFlag", true);
        employees.back().emplace_back("EligibleFlag", true);
        for (int32_t reason = kFirstReason; reason < kFirstReason + kReasons; ++reason)
            for (int year = kFirstYear; year < kFirstYear + kYears; ++year)
                for (int entry = 0; entry < kEntriesPerYear; ++entry)
                    entries.push_back({{"EmpID", emp},
                                       {"WeekDate", rtl::EncodeDate(year, 1 + entry * 3 + reason % 3,
                                                                    1 + (emp + reason) % 28)},
                                       {"ReasonID", reason},
                                       {"Hours", 8.0},
                                       {"RecType", "E"}});
    }
    benchsupport::AppendSeededRows("Reason", reasons);
    benchsupport::AppendSeededRows("BenefitPolicy", policies);
    benchsupport::AppendSeededRows("BenefitDetail", bands);
    benchsupport::AppendSeededRows("Employee", employees);
    benchsupport::AppendSeededRows("Holvane", entries);
}

// The data module on the folder, made once for every benchmark.
void UseStaffFolder() {
    static const benchsupport::SeededProgram program(AddStaff);
}

// Employee number N of the run, loaded.
std::unique_ptr<holvane::TEmployeeRecClass> Employee(int64_t n) {
    auto employee = std::make_unique<holvane::TEmployeeRecClass>();
    employee->EmpID = kFirstEmployee + static_cast<int32_t>(n % kEmployees);
    employee->Load();
    return employee;
}

void Ask(holvane::TEmployeeRecClass& employee, int32_t firstReason, int32_t endReason) {
    for (int32_t reason = firstReason; reason < endReason; ++reason)
        benchmark::DoNotOptimize(holvane::ComputeReasonBalance(employee, {reason, AsOf(), true, true}));
}

void OneEmployeesBalances(benchmark::State& state) {
    UseStaffFolder();
    int64_t n = 0;
    for (auto _ : state) {
        auto employee = Employee(n++);
        employee->LoadMemHolvane();
        Ask(*employee, kFirstReason, kFirstReason + kReasons);
    }
}
BENCHMARK(OneEmployeesBalances)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void Preparation(benchmark::State& state) {
    UseStaffFolder();
    int64_t n = 0;
    for (auto _ : state) {
        auto employee = Employee(n++);
        employee->LoadMemHolvane();
    }
}
BENCHMARK(Preparation)->Unit(benchmark::kMillisecond);

// The reasons of one part, the copy of the entries made outside the timing.
void Reasons(benchmark::State& state, int32_t firstReason, int32_t endReason) {
    UseStaffFolder();
    int64_t n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto employee = Employee(n++);
        employee->LoadMemHolvane();
        state.ResumeTiming();
        Ask(*employee, firstReason, endReason);
    }
}
BENCHMARK_CAPTURE(Reasons, ThreeUncapped, kFirstReason, kFirstCapped)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Reasons, TwoCapped, kFirstCapped, kFirstReason + kReasons)->Unit(benchmark::kMillisecond);

}  // namespace
