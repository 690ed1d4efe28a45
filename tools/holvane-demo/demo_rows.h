#pragma once
// The pieces the demo folder is made of: its random source, its employees,
// and the rows of each table as they are built, before they are written.
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "app/records/data/sample_data.h"
#include "platform/rtl/date_time.h"

namespace holvane::demo {

// The seed's one stream of choices. The engine of the standard library is
// the same everywhere; its distributions are not, so choices are made here.
class TDemoRandom {
public:
    explicit TDemoRandom(uint32_t seed) : engine_(seed) {}
    // 0 to Count - 1.
    int32_t Below(int32_t count) { return static_cast<int32_t>(engine_() % static_cast<uint32_t>(count)); }
    // True in Percent out of 100 cases.
    bool Chance(int32_t percent) { return Below(100) < percent; }

private:
    std::mt19937 engine_;
};

struct TDemoEmployee {
    int32_t EmpID = 0;
    std::string LastName;
    std::string FirstName;
    int32_t DeptID = 0;
    rtl::TDateTime StartDate = 0;
    // 0 for a current employee.
    rtl::TDateTime EndDate = 0;
    bool Eligible = true;
};

// The rows of every table by table name, in the order they are added.
struct TDemoRows {
    std::map<std::string, std::vector<TSampleRow>> Tables;
    std::vector<TSampleRow>& operator[](const std::string& table) { return Tables[table]; }
};

// The reasons' keys.
enum TDemoReason : int32_t {
    drVacation = 1,
    drSick = 2,
    drPersonal = 3,
    drHoliday = 4,
    drJuryDuty = 5,
    drBereavement = 6,
};

// Who is who among the employees.
inline constexpr int32_t kLoginEmployee = 1;
inline constexpr int32_t kLeapDayEmployee = 7;
inline constexpr int32_t kIneligibleEmployee = 9;
inline constexpr int32_t kEmployeeCount = 40;
// The last ones have left.
inline constexpr int32_t kFormerEmployees = 3;
inline constexpr int32_t kDepartmentCount = 3;

std::vector<TDemoEmployee> MakeEmployees(TDemoRandom& random, rtl::TDateTime today);
// Departments with their managers, employees, custom data items and values, users.
void AddPeople(TDemoRows& rows, const std::vector<TDemoEmployee>& employees, const std::string& loginName);
// Reasons, policies and bands, the employees' policies and accrual starts.
void AddBenefits(TDemoRows& rows, TDemoRandom& random, const std::vector<TDemoEmployee>& employees,
                 rtl::TDateTime today);
// Holidays for everybody with a few opt-outs, and each employee's own entries.
void AddEntries(TDemoRows& rows, TDemoRandom& random, const std::vector<TDemoEmployee>& employees,
                rtl::TDateTime today);

inline dataset::Variant DateValue(rtl::TDateTime date) {
    return dataset::Variant::FromDate(date);
}

}  // namespace holvane::demo
