#pragma once
// The names of employees as the report headings print them.
#include <cstdint>
#include <string>

namespace holvane {

// "First Last" of the employee in the main data module's Employee table;
// empty when there is no such employee.
std::string EmployeeFullName(int32_t empID);

}  // namespace holvane
