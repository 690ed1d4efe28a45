#pragma once
// Accrual cases on the running program's data: each case gets an employee,
// a reason and a policy numbered alike and of its own, so the global entries
// and defaults of one case never reach another.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/records/people/employee_record.h"
#include "records/support/running_program.h"

namespace holvane::recordstest {

// A date, short for the tables of accrual cases.
inline rtl::TDateTime D(int y, int m, int d) {
    return rtl::EncodeDate(y, m, d);
}

struct TBandRow {
    int16_t StartMonths = 0;
    int16_t EndMonths = 999;
    double EarnedHours = 120;
    double CarryOverHours = 40;
    double MaximumHours = 0;
};

struct TDatedHours {
    rtl::TDateTime Date = 0;
    double Hours = 0;
};

struct TAccrualCase {
    rtl::TDateTime Start = 0;
    rtl::TDateTime End = 0;
    bool Eligible = true;
    bool PolicyFlag = true;
    // The reason's default policy; with HasPolicy and no bands, a policy
    // without bands.
    bool HasPolicy = true;
    std::string AccrualCode = "C";
    std::string ValidateCode = "N";
    std::string RateIncrease = "N";
    std::vector<TBandRow> Bands = {TBandRow{}};
    std::optional<TDatedHours> AccrualStart;
    // The employee's own entries.
    std::vector<TDatedHours> Taken;
};

class AccrualTest : public RunningProgramTest {
protected:
    void TearDown() override;

    // The case as employee, reason and policy number Key; the reason is
    // named "Leave<Key>".
    void AddCase(int32_t key, const TAccrualCase& data) const;
    // EmpID 0: a global entry; -EmpID: his opt-out of the global entry.
    void AddEntry(int32_t empID, int32_t reasonID, rtl::TDateTime date, double hours) const;
    // The employee loaded and his entries copied into MemHolvane.
    static std::unique_ptr<TEmployeeRecClass> Prepared(int32_t empID);
};

}  // namespace holvane::recordstest
