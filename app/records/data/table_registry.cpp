/*
 * Keeps one process-wide map from component name to table pointer; registering a name again
 * replaces its pointer, and the map never frees a table.
 */
#include "app/records/data/table_registry.h"

#include <map>

namespace holvane {

namespace {

// Built on first use, so it exists whenever a caller registers; std::less<> lets find take a
// string_view without making a string.
std::map<std::string, zeltra::TZELTRATable*, std::less<>>& Registry() {
    static std::map<std::string, zeltra::TZELTRATable*, std::less<>> tables;
    return tables;
}

}  // namespace

void RegisterTableComponent(const std::string& name, zeltra::TZELTRATable* table) {
    if (table == nullptr)
        Registry().erase(name);
    else
        Registry()[name] = table;
}

zeltra::TZELTRATable* FindTableComponent(std::string_view name) {
    const auto found = Registry().find(name);
    return found == Registry().end() ? nullptr : found->second;
}

}  // namespace holvane
