/*
 * Seeds a handful of employees whose dates, policies and time-off entries differ, so balance
 * reports have known figures to show. Small builders turn the differing values into rows, SetUp
 * appends them table by table and starts the data module last, and RowsWith reduces report lines
 * to plain words for comparison.
 */
#include "reports/support/balance_employees.h"

#include <sstream>

namespace holvane::recordstest {

namespace {

rtl::TDateTime Date(int year, int month, int day) {
    return rtl::EncodeDate(year, month, day);
}

// An end of 0 means no end date: the EndDate field is then left out of the row instead of holding
// a zero date.
TSampleRow Employee(int32_t empID, const char* last, rtl::TDateTime start, rtl::TDateTime end = 0,
                    bool eligible = true) {
    TSampleRow row{{"EmpID", empID},     {"LastName", last},         {"FirstName", "Eve"}, {"DeptID", kField},
                   {"ActiveFlag", true}, {"EligibleFlag", eligible}, {"StartDate", start}};
    if (end != 0) row.push_back({"EndDate", end});
    return row;
}

TSampleRow Policy(int32_t policyID, const char* name, const char* accrualCode) {
    return {{"PolicyID", policyID},   {"PolicyName", name},         {"ReasonID", kVacation},
            {"DefaultPolicy", false}, {"AccrualCode", accrualCode}, {"ValidateCode", "N"},
            {"RateIncrease", "N"}};
}

// One band covers months 0 to 999, so the length of service reached between 2005 and 2007 never
// changes the figures.
TSampleRow YearlyBand(int32_t policyID) {
    return {{"PolicyID", policyID}, {"StartMonths", int16_t{0}}, {"EndMonths", int16_t{999}},
            {"EarnedHours", 120.0}, {"CarryOverHours", 40.0},    {"MaximumHours", 0.0}};
}

}  // namespace

void BalanceEmployeesTest::SetUp() {
    EmployeeReportTest::SetUp();
    Append("Dept", {{{"DeptID", kField}, {"DeptName", "Field"}, {"DeptCode", "F"}, {"ActiveFlag", true}}});
    Append("Employee",
           {Employee(kExample, "Example", Date(2005, 6, 1)),
            Employee(kIneligible, "Idle", Date(2005, 6, 1), 0, false),
            Employee(kLeaver, "Leaver", Date(2004, 1, 5), Date(2007, 2, 10)),
            Employee(kStarter, "Starter", Date(2007, 2, 1)), Employee(kAnniv, "Yearly", Date(2005, 6, 1))});
    // Written out by hand because this row omits the two flags that Employee() fills in.
    Append("Employee", {{{"EmpID", kMarkup},
                         {"LastName", "Ng <b>&"},
                         {"FirstName", "Al"},
                         {"DeptID", 1},
                         {"StartDate", Date(2005, 6, 1)}}});
    Append("BenefitPolicy", {Policy(2, "Calendar 120", "C"), Policy(3, "Anniversary 120", "A")});
    Append("BenefitDetail", {YearlyBand(2), YearlyBand(3)});
    Append("EmpBenefit", {{{"EmpID", kExample}, {"ReasonID", kVacation}, {"PolicyID", 2}},
                          {{"EmpID", kAnniv}, {"ReasonID", kVacation}, {"PolicyID", 3}},
                          {{"EmpID", kAnniv}, {"ReasonID", kHoliday}, {"PolicyID", 3}}});
    std::vector<TSampleRow> entries;
    for (int month = 3; month <= 12; ++month)  // 100 hours in 2006
        entries.push_back(EntryRow(kExample, Date(2006, month, 6), kVacation, 10));
    entries.push_back(EntryRow(kExample, Date(2007, 2, 12), kVacation, 8));
    entries.push_back(EntryRow(kExample, Date(2007, 2, 13), kVacation, 8));
    // One entry falls on each side of a boundary: 5 and 20 February around the leaving on the
    // 10th, 15 January and 15 February around the start on 1 February.
    entries.push_back(EntryRow(kLeaver, Date(2007, 2, 5), kSick, 8));
    entries.push_back(EntryRow(kLeaver, Date(2007, 2, 20), kSick, 4));
    entries.push_back(EntryRow(kStarter, Date(2007, 1, 15), kSick, 8));
    entries.push_back(EntryRow(kStarter, Date(2007, 2, 15), kSick, 4));
    Append("Holvane", entries);
    StartModule();
}

// The part is looked for in the raw line, before blanks are squeezed, so it should not span padded
// columns. A line "Sick   8.0" is returned as "Sick 8.0".
std::vector<std::string> RowsWith(const std::string& text, const std::string& part) {
    std::vector<std::string> rows;
    for (const std::string& line : LinesWith(text, part)) {
        std::string words;
        std::istringstream stream(line);
        for (std::string word; stream >> word;) words += (words.empty() ? "" : " ") + word;
        rows.push_back(words);
    }
    return rows;
}

}  // namespace holvane::recordstest
