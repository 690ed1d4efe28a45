#pragma once
// The bits of a rights mask. Each kind of user (administrator, manager,
// employee) has a level mask; the current user gets the level of his kind.
// The "View Only" variants replace a bit rather than add one: a manager's or
// administrator's department bit becomes RightDeptViewOnly instead of
// RightDeptEntries, the all-employees bit RightAllViewOnly instead of
// RightAllEntries; an employee views RightViewDept or RightViewAll.
#include <cstdint>
#include <string_view>

namespace holvane {

enum TUserRight : int32_t {
    RightViewOwn = 0x1,         // view their own entries only
    RightEditOwn = 0x2,         // add, edit and delete their own entries only
    RightDeptEntries = 0x4,     // entries of their department
    RightAllEntries = 0x8,      // entries of all employees
    RightEmployeeInfo = 0x10,   // employee information
    RightDepartments = 0x20,    // departments
    RightCustomData = 0x40,     // custom data items
    RightGlobal = 0x80,         // global time off
    RightPolicies = 0x100,      // benefit policies
    RightReasons = 0x200,       // time-off reasons
    RightUsers = 0x400,         // users (administrators only)
    RightDeptViewOnly = 0x800,  // their department's entries, view only
    RightAllViewOnly = 0x1000,  // all employees' entries, view only
    RightViewDept = 0x2000,     // employees: view the entries of their department
    RightViewAll = 0x4000,      // employees: view the entries of all employees
};

// Every bit from RightViewOwn to RightUsers.
inline constexpr int32_t kDefaultAdminSecLevel = 2047;
// Own entries, department entries, employee information.
inline constexpr int32_t kDefaultManagerSecLevel = 23;
// Own entries.
inline constexpr int32_t kDefaultEmpSecLevel = 3;

// The rights masks of the three access types, as the preferences hold them.
struct TSecurityLevels {
    int32_t Admin = kDefaultAdminSecLevel;
    int32_t Manager = kDefaultManagerSecLevel;
    int32_t Employee = kDefaultEmpSecLevel;
};

// The mask of an access type: "A" administrators, "M" managers, any other
// type (and a user not registered) employees.
constexpr int32_t RightsOfAccessType(std::string_view accessType, const TSecurityLevels& levels) {
    if (accessType == "A") return levels.Admin;
    if (accessType == "M") return levels.Manager;
    return levels.Employee;
}

}  // namespace holvane
