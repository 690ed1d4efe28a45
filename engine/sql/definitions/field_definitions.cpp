/*
 * Turns parsed column definitions into field definitions and finds fields in a list by name. A new
 * field takes all its parts from the column, while a redefinition overwrites just the parts the
 * statement gave and reports whether there were any. Both set the type through one helper, so size
 * and decimals change along with it.
 */
#include "engine/sql/definitions/field_definitions.h"

#include "engine/sql/grammar/clause_items.h"
#include "platform/os/locale_text.h"

namespace zeltra {

namespace {

// The declared size and decimals a type keeps; every other type has none.
void SetType(TFieldDefinition& def, const TCreateField& column) {
    def.SetFieldType(column.DataType);
    def.SetSubType(column.SubType);
    const bool sized = column.DataType == fieldtype::String || column.DataType == fieldtype::Bytes ||
                       column.DataType == fieldtype::VarBytes;
    // Size and decimals are written even where the type has none, so a redefined field keeps
    // nothing of its old type: a String of 20 made BCD ends with size 0 and the column's scale.
    def.SetDeclaredSize(sized ? static_cast<uint16_t>(column.Size) : 0);
    def.SetDecimals(column.DataType == fieldtype::BCD ? column.Scale : 0);
}

}  // namespace

TFieldDefinition FieldDefinitionOf(const TCreateField& column, int16_t number) {
    TFieldDefinition def;
    def.SetFieldNumber(number);
    def.SetName(column.Name.view());
    def.SetDescription(column.Description.view());
    SetType(def, column);
    def.SetRequired(column.Required);
    def.SetCharCase(column.CharCase);
    def.SetMinValue(column.Minimum.view());
    def.SetMaxValue(column.Maximum.view());
    def.SetDefaultValue(column.Default.view());
    def.SetCompressionLevel(column.Compression);
    def.SetCalculated(false);
    return def;
}

bool RedefineField(TFieldDefinition& def, const TCreateField& column) {
    bool changed = false;
    // A given part counts as a change even when it equals the current value.
    const auto given = [&](bool isGiven, auto&& apply) {
        if (!isGiven) return;
        apply();
        changed = true;
    };
    // Type 0 means that no type was given; subtype, size and decimals then stay too.
    given(column.DataType != 0, [&] { SetType(def, column); });
    // Later changes in the same ALTER TABLE search this same list, so they must use the new name.
    given(!column.NewName.empty(), [&] { def.SetName(column.NewName.view()); });
    given(column.DescriptionGiven, [&] { def.SetDescription(column.Description.view()); });
    given(column.CharCaseGiven, [&] { def.SetCharCase(column.CharCase); });
    given(column.RequiredGiven, [&] { def.SetRequired(column.Required); });
    given(column.DefaultGiven, [&] { def.SetDefaultValue(column.Default.view()); });
    given(column.MinimumGiven, [&] { def.SetMinValue(column.Minimum.view()); });
    given(column.MaximumGiven, [&] { def.SetMaxValue(column.Maximum.view()); });
    given(column.CompressionGiven, [&] { def.SetCompressionLevel(column.Compression); });
    def.SetCalculated(false);
    return changed;
}

std::optional<std::size_t> FindFieldByName(std::span<const TFieldDefinition> fields, std::string_view name) {
    for (std::size_t i = 0; i < fields.size(); ++i)
        if (os::CompareShortText(fields[i].Name(), rtl::ShortString(name)) == 0) return i;
    return std::nullopt;
}

std::optional<int16_t> KeyFieldNumber(std::span<const TFieldDefinition> fields, std::string_view name) {
    // The table's own fields come first, so a real field named RecordID wins over the pseudo
    // column.
    if (const std::optional<std::size_t> place = FindFieldByName(fields, name))
        return fields[*place].FieldNumber();
    const rtl::ShortString given(name);
    if (os::CompareShortText(given, rtl::ShortString("RecordID")) == 0)
        return TFieldDefinition::kRecordIDFieldNo;
    if (os::CompareShortText(given, rtl::ShortString("RecordHash")) == 0)
        return TFieldDefinition::kRecordHashFieldNo;
    return std::nullopt;
}

}  // namespace zeltra
