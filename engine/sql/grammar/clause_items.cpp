/*
 * Holds the parts of the clause elements that do more than store: naming a result column, freeing
 * index fields and describing a result column as a field definition.
 */
#include "engine/sql/grammar/clause_items.h"

#include "engine/foundation/values/field_types.h"

namespace zeltra {

void TResultField::SetColumnName(const rtl::ShortString& name) {
    if (name == ColumnName) return;
    ColumnName = name;
    if (ResultName.empty() && name.view() != "*") ResultName = name;
}

void TCreateIndex::FreeFields() {
    while (!Fields.empty()) Fields.pop_back();
}

// A String of Size 21 is declared with 20, Bytes of Size 8 with 8; other types get no declared
// size here.
void TResultField::DescribeColumnType(TFieldDefinition& def) const {
    def.SetFieldType(DataType);
    def.SetSubType(SubType);
    // A string's size counts its terminator; the stored definition does not.
    if (DataType == fieldtype::String)
        def.SetDeclaredSize(static_cast<uint16_t>(Size - 1));
    else if (DataType == fieldtype::Bytes || DataType == fieldtype::VarBytes)
        def.SetDeclaredSize(static_cast<uint16_t>(Size));
    if (DataType == fieldtype::BCD) def.SetDecimals(Scale);
}

}  // namespace zeltra
