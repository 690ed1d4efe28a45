#pragma once
// The SQL of the day list's query (the entries of one date) for a rights
// mask, and the check of the data's format version.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace holvane {

// One statement line per element. Employees see their own and the global
// entries; with RightViewAll every employee's, with RightViewDept their
// department's and the global ones, ordered by name.
std::vector<std::string> DayViewSql(int32_t rights);

// The table format version text compared as a number with 4.00; a text that
// is no number is refused.
bool DataVersionSupported(std::string_view version);

}  // namespace holvane
