/*
 * Result field naming, where the first real column name also fills an empty result name, and index
 * field release.
 */
#include "engine/sql/clause_items.h"

namespace zeltra {

void TResultField::SetColumnName(const rtl::ShortString& name) {
    if (name == ColumnName) return;
    ColumnName = name;
    if (ResultName.empty() && name.view() != "*") ResultName = name;
}

void TCreateIndex::FreeFields() {
    while (!Fields.empty()) Fields.pop_back();
}

}  // namespace zeltra
