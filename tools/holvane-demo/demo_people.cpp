// The organisation: three departments, forty employees with their custom
// data, and the three users.
#include <algorithm>
#include <array>
#include <cmath>

#include "demo_folder.h"
#include "demo_rows.h"

namespace holvane::demo {

namespace {

constexpr std::array<const char*, kEmployeeCount> kLastNames = {
    "Abbott",    "Baker",  "Carter",  "Dalton",  "Ellison",   "Fischer", "Garcia",  "Harper",
    "Ingram",    "Jensen", "Keller",  "Lambert", "Morgan",    "Nolan",   "O'Brien", "Parker",
    "Quinn",     "Reyes",  "Sawyer",  "Turner",  "Underwood", "Vaughn",  "Walsh",   "Young",
    "Zimmerman", "Bishop", "Coleman", "Dixon",   "Foster",    "Grant",   "Hughes",  "Jordan",
    "Kramer",    "Lowell", "Meyer",   "Novak",   "Owens",     "Pierce",  "Russell", "Stone",
};
constexpr std::array<const char*, 24> kFirstNames = {
    "Alice", "Ben",  "Clara", "David",  "Emma",  "Frank",  "Grace",  "Henry",
    "Irene", "Jack", "Kate",  "Liam",   "Maria", "Nora",   "Oscar",  "Paula",
    "Ruth",  "Sam",  "Tina",  "Victor", "Wendy", "Xavier", "Yvonne", "Zoe",
};
constexpr std::array<const char*, kDepartmentCount> kDepartments = {"Sales", "Operations", "Finance"};
constexpr std::array<const char*, kDepartmentCount> kDepartmentCodes = {"SAL", "OPS", "FIN"};
constexpr std::array<const char*, 8> kPositions = {"Clerk",    "Analyst",    "Coordinator", "Technician",
                                                   "Engineer", "Accountant", "Sales Rep",   "Assistant"};

// The last 29 February at least two years before today: the leap-day
// starter's anniversaries inside the entries' span fall in common years.
rtl::TDateTime LastLeapDayBefore(rtl::TDateTime today) {
    // For a day in 2027 the search starts at 2025 and steps down to 2024, giving 29 February 2024.
    int32_t year = rtl::DecodeDate(today).Year - 2;
    while (!rtl::IsLeapYear(year)) --year;
    return rtl::EncodeDate(year, 2, 29);
}

// The department an employee works in, in turn; employees 4 to 6 lead the
// three departments.
int32_t DepartmentOf(int32_t empID) {
    // Keys count from 1, so the shift by one makes employees 1, 2, 3 and 4 fall in departments 1,
    // 2, 3 and 1.
    return (empID - 1) % kDepartmentCount + 1;
}

int32_t ManagerOf(int32_t deptID) {
    // Gives employees 4, 5 and 6 for departments 1, 2 and 3. DepartmentOf puts those same
    // employees in the same departments, so each manager works in the department they lead;
    // changing one formula means changing the other.
    return deptID + kDepartmentCount;
}

}  // namespace

std::vector<TDemoEmployee> MakeEmployees(TDemoRandom& random, rtl::TDateTime today) {
    std::array<const char*, kEmployeeCount> lastNames = kLastNames;
    // A Fisher-Yates shuffle: each position from the end swaps with a random one at or before it.
    // There are as many last names as employees, so no two employees share one, while first names
    // are drawn freely and can repeat.
    for (std::size_t i = lastNames.size() - 1; i > 0; --i)
        std::swap(lastNames[i],
                  lastNames[static_cast<std::size_t>(random.Below(static_cast<int32_t>(i) + 1))]);
    std::vector<TDemoEmployee> employees;
    for (int32_t empID = 1; empID <= kEmployeeCount; ++empID) {
        TDemoEmployee employee;
        employee.EmpID = empID;
        employee.LastName = lastNames[static_cast<std::size_t>(empID - 1)];
        employee.FirstName = kFirstNames[static_cast<std::size_t>(random.Below(kFirstNames.size()))];
        employee.DeptID = DepartmentOf(empID);
        // From six weeks to twelve years of service.
        employee.StartDate = std::floor(today) - 42 - random.Below(12 * 365);
        // The login user's employee always has between 2190 and 2554 days of service, whatever the
        // seed.
        if (empID == kLoginEmployee) employee.StartDate = std::floor(today) - 6 * 365 - random.Below(365);
        if (empID == kLeapDayEmployee) employee.StartDate = LastLeapDayBefore(today);
        // With 40 employees and 3 former ones this picks 38, 39 and 40, who left 30 to 329 days
        // ago.
        if (empID > kEmployeeCount - kFormerEmployees)
            employee.EndDate = std::floor(today) - 30 - random.Below(300);
        // Keeps at least 200 days of service for those who left. Someone who left 100 days ago but
        // drew a start 42 days ago is moved back to a start 300 days ago.
        employee.StartDate =
            std::min(employee.StartDate, employee.EndDate == 0 ? today : employee.EndDate - 200);
        employee.Eligible = empID != kIneligibleEmployee;
        employees.push_back(employee);
    }
    return employees;
}

// Draws nothing at random, so changes here leave the random stream of the later steps as it is.
// Departments, employees and custom values are appended, while the Field and Users lists are
// assigned whole and replace whatever was there.
void AddPeople(TDemoRows& rows, const std::vector<TDemoEmployee>& employees, const std::string& loginName) {
    for (int32_t deptID = 1; deptID <= kDepartmentCount; ++deptID) {
        const auto index = static_cast<std::size_t>(deptID - 1);
        rows["Dept"].push_back({{"DeptID", deptID},
                                {"DeptName", kDepartments[index]},
                                {"DeptCode", kDepartmentCodes[index]},
                                {"ActiveFlag", true},
                                {"ManagerID", ManagerOf(deptID)}});
    }
    for (const TDemoEmployee& employee : employees) {
        // Codes run from E1001 to E1040. Positions go round by key, so employee 1 is an Analyst
        // and employee 8 wraps to the first entry, Clerk.
        TSampleRow row = {
            {"EmpID", employee.EmpID},
            {"LastName", employee.LastName},
            {"FirstName", employee.FirstName},
            {"StartDate", DateValue(employee.StartDate)},
            {"ActiveFlag", true},
            {"EligibleFlag", employee.Eligible},
            {"EmpCode", "E" + std::to_string(1000 + employee.EmpID)},
            {"DeptID", employee.DeptID},
            {"Position", kPositions[static_cast<std::size_t>(employee.EmpID) % kPositions.size()]}};
        // A current employee's row has no EndDate field at all, rather than one holding the 0 that
        // marks them in TDemoEmployee.
        if (employee.EndDate != 0) row.push_back({"EndDate", DateValue(employee.EndDate)});
        rows["Employee"].push_back(std::move(row));
    }

    // Parking is no longer handed out, so its item is inactive.
    rows["Field"] = {{{"FieldID", 1}, {"FieldDesc", "Badge Number"}, {"ActiveFlag", true}},
                     {{"FieldID", 2}, {"FieldDesc", "Phone Extension"}, {"ActiveFlag", true}},
                     {{"FieldID", 3}, {"FieldDesc", "Parking Space"}, {"ActiveFlag", false}}};
    for (const TDemoEmployee& employee : employees) {
        const int32_t empID = employee.EmpID;
        rows["EmpField"].push_back(
            {{"EmpID", empID}, {"FieldID", 1}, {"FieldValue", "B" + std::to_string(4100 + empID)}});
        // Only current employees have an extension. The step of 3 keeps them distinct: employee 1
        // gets 203, employee 2 gets 206.
        if (employee.EndDate == 0)
            rows["EmpField"].push_back(
                {{"EmpID", empID}, {"FieldID", 2}, {"FieldValue", std::to_string(200 + empID * 3)}});
        // Every fifth employee keeps a value for the inactive item, so the data also shows values
        // whose item is switched off.
        if (empID % 5 == 0)
            rows["EmpField"].push_back(
                {{"EmpID", empID}, {"FieldID", 3}, {"FieldValue", "P" + std::to_string(empID)}});
    }

    // EmpID 0 ties the administrator to no employee, since employee keys start at 1. The manager
    // user is employee 4, who leads department 1.
    rows["Users"] = {
        {{"UserID", 1}, {"UserName", kDemoAdministrator}, {"UserAccess", "A"}, {"EmpID", 0}},
        {{"UserID", 2}, {"UserName", kDemoManager}, {"UserAccess", "M"}, {"EmpID", ManagerOf(1)}},
        {{"UserID", 3}, {"UserName", loginName}, {"UserAccess", "E"}, {"EmpID", kLoginEmployee}}};
}

}  // namespace holvane::demo
