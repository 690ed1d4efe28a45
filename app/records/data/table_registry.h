#pragma once
// The table components of the two data modules by component name ("tblDepts",
// "tblDeptsDelete"): the records find the live table and its twin by name at
// the time of each operation. A data module registers its components when it
// makes them and removes them when it frees them.
#include <string>
#include <string_view>

namespace zeltra {
class TZELTRATable;
}

namespace holvane {

// A null table removes the name.
void RegisterTableComponent(const std::string& name, zeltra::TZELTRATable* table);
// Null when no data module has a component of that name.
zeltra::TZELTRATable* FindTableComponent(std::string_view name);

}  // namespace holvane
