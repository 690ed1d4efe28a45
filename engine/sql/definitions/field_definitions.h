#pragma once
// The field definitions that CREATE TABLE and ALTER TABLE hand to the table
// operations, made from the parsed column definitions, and the lookup by
// name that binds key fields to them. Texts are cut where the records cut
// them: names to 60 characters, descriptions and value texts to 100.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "engine/foundation/values/field_types.h"

namespace zeltra {

class TCreateField;

// A new field of that number, as CREATE TABLE and ALTER TABLE ADD make it.
TFieldDefinition FieldDefinitionOf(const TCreateField& column, int16_t number);
// Puts every part that REDEFINE gives into def; true when it gave any.
// The field keeps its number; it is never computed afterwards.
bool RedefineField(TFieldDefinition& def, const TCreateField& column);
// The place (from 0) of the field of that name, ignoring case.
std::optional<std::size_t> FindFieldByName(std::span<const TFieldDefinition> fields, std::string_view name);
// The number a key field of that name takes: the field's own, else -1 for
// "RecordID" and -2 for "RecordHash"; none for any other name.
std::optional<int16_t> KeyFieldNumber(std::span<const TFieldDefinition> fields, std::string_view name);

}  // namespace zeltra
