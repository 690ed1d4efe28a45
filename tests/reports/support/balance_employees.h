#pragma once
// Employees of 2005 to 2007 in department 5 "Field", for the balances of
// the employee reports: the worked example (Eve Example, started 1 June
// 2005 on a calendar policy of 120 hours a year with 40 carried over, 100
// hours taken in 2006 and 16 in February 2007), one who is not eligible,
// one who left on 10 February 2007, one who started on 1 February 2007 and
// one on an anniversary policy of the same figures. Sick accrues nothing for
// anyone (no policy, no accrual start).
#include <string>
#include <vector>

#include "reports/support/employee_report_fixture.h"

namespace holvane::recordstest {

inline constexpr int32_t kVacation = 1, kSick = 2, kHoliday = 3;
inline constexpr int32_t kExample = 10, kIneligible = 11, kLeaver = 12, kStarter = 13, kAnniv = 14;
inline constexpr int32_t kField = 5;
// "Ng <b>&, Al" of Sales, on the seed's default Vacation policy.
inline constexpr int32_t kMarkup = 15;

class BalanceEmployeesTest : public EmployeeReportTest {
protected:
    void SetUp() override;
};

// The lines of the text holding the text, each as its words with single
// blanks: "Vacation 40.0 20.0 16.0 44.0 Cal".
std::vector<std::string> RowsWith(const std::string& text, const std::string& part);

}  // namespace holvane::recordstest
