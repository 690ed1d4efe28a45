/*
 * Writes accrual cases as table rows and hands back employees loaded from them. AddCase uses its
 * one key as the ID of reason, employee and policy alike, and adds bands, an accrual start and
 * dated entries only where the case has them. AddEntry puts further hours beside them. The rows
 * must be in place before Prepared is called, since it reads them into the record object once.
 */
#include "records/support/accrual_data.h"

#include "app/ui/application_globals.h"

namespace holvane::recordstest {

namespace {

// Zero is what a case holds when it sets no date. It has to become null, or the row would carry a
// real date for an employee without a start or an end.
dataset::Variant DateOrNull(rtl::TDateTime date) {
    return date == 0 ? dataset::Variant::Null() : dataset::Variant::FromDate(date);
}

}  // namespace

void AccrualTest::TearDown() {
    // Both are globals and outlive the fixture, so they go back to zero before the next test.
    PrefUserMonth = 0;
    PrefUserDay = 0;
    RunningProgramTest::TearDown();
}

void AccrualTest::AddCase(int32_t key, const TAccrualCase& data) const {
    const std::string number = std::to_string(key);
    AppendRow("tblReasons", {{"ReasonID", key},
                             {"Reason", "Leave" + number},
                             {"ReasonCode", "L"},
                             {"ActiveFlag", true},
                             {"PaidFlag", true},
                             {"OvertimeFlag", false},
                             {"PolicyFlag", data.PolicyFlag},
                             {"DisplayColor", 0}});
    AppendRow("tblEmps", {{"EmpID", key},
                          {"LastName", "Case" + number},
                          {"FirstName", "Eve"},
                          {"StartDate", DateOrNull(data.Start)},
                          {"EndDate", DateOrNull(data.End)},
                          {"ActiveFlag", true},
                          {"EligibleFlag", data.Eligible},
                          {"DeptID", 1}});
    // Bands holds one band by default, so a case without a policy must skip the bands too, or
    // their rows would name a PolicyID that has no policy.
    if (data.HasPolicy) {
        AppendRow("tblBenefit", {{"PolicyID", key},
                                 {"PolicyName", "Policy" + number},
                                 {"ReasonID", key},
                                 {"DefaultPolicy", true},
                                 {"AccrualCode", data.AccrualCode},
                                 {"ValidateCode", data.ValidateCode},
                                 {"RateIncrease", data.RateIncrease}});
        for (const TBandRow& band : data.Bands)
            AppendRow("tblBenefitDetail", {{"PolicyID", key},
                                           {"StartMonths", band.StartMonths},
                                           {"EndMonths", band.EndMonths},
                                           {"EarnedHours", band.EarnedHours},
                                           {"CarryOverHours", band.CarryOverHours},
                                           {"MaximumHours", band.MaximumHours}});
    }
    // A start of 0 hours still gets its row; only a case that sets no start goes without one.
    if (data.AccrualStart)
        AppendRow("tblEmpAccrual", {{"EmpID", key},
                                    {"ReasonID", key},
                                    {"AccruedHours", data.AccrualStart->Hours},
                                    {"AccrualDate", dataset::Variant::FromDate(data.AccrualStart->Date)}});
    for (const TDatedHours& taken : data.Taken) AddEntry(key, key, taken.Date, taken.Hours);
}

void AccrualTest::AddEntry(int32_t empID, int32_t reasonID, rtl::TDateTime date, double hours) const {
    // The sign of empID alone picks RecType: 5 gives "E", 0 gives "G" and -5 gives "D". EmpID is
    // stored with its sign.
    AppendRow("tblHolvane", {{"EmpID", empID},
                             {"WeekDate", dataset::Variant::FromDate(date)},
                             {"ReasonID", reasonID},
                             {"Hours", hours},
                             {"RecType", empID > 0    ? "E"
                                         : empID == 0 ? "G"
                                                      : "D"}});
}

std::unique_ptr<TEmployeeRecClass> AccrualTest::Prepared(int32_t empID) {
    auto employee = std::make_unique<TEmployeeRecClass>();
    // Load takes no argument, so the ID must be set before it.
    employee->EmpID = empID;
    employee->Load();
    employee->LoadMemHolvane();
    return employee;
}

}  // namespace holvane::recordstest
