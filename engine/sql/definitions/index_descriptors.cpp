/*
 * Builds index descriptors from parsed index definitions by binding each key field name to a field
 * number. Ordinary and full-text indexes share the binding step, which fills the descriptor in
 * place and returns whether the index as a whole is descending. The full-text path ignores that
 * result and clears the field flags afterwards.
 */
#include "engine/sql/definitions/index_descriptors.h"

#include <array>

#include "engine/expr/verify/expression_verifier.h"
#include "engine/sql/grammar/clause_items.h"
#include "engine/sql/definitions/descending_rule.h"
#include "engine/sql/definitions/field_definitions.h"
#include "engine/sql/sql_messages.h"

namespace zeltra {

namespace {

// Binds every key field of the definition in order and gives each its
// descending flag; true when any key field is descending.
bool SetKeyFields(TIndexDescriptor& desc, const TCreateIndex& index, std::span<const TFieldDefinition> fields,
                  TExpressionVerifier& verifier) {
    std::array<bool, kMaxIndexKeyFields> descending{};
    const std::size_t count = index.Fields.size();
    // A descriptor has places for no more key fields.
    if (count > descending.size()) {
        // The first field past the limit, so the error points at it and not at the index.
        const TExpToken& beyond = *index.Fields[descending.size()]->ColumnToken;
        verifier.ErrorAt(beyond.Line, beyond.Column, sqltext::kIndexFieldLimit);
    }
    desc.SetKeyFieldCount(static_cast<uint8_t>(count));
    for (std::size_t i = 0; i < count; ++i) {
        const TCreateIndexField& field = *index.Fields[i];
        const std::optional<int16_t> number = KeyFieldNumber(fields, field.Name.view());
        // The error has to leave the function here, as the number is read unchecked below.
        if (!number) verifier.ExpectedError(*field.ColumnToken, sqltext::kColumnName);
        // Key places in the descriptor count from 1, the array from 0: the first field, i = 0,
        // goes to place 1.
        const auto k = static_cast<int32_t>(i + 1);
        desc.SetKeyFieldNo(k, *number);
        desc.SetFieldDescending(k, field.Descending);
        descending[i] = field.Descending;
    }
    return IndexIsDescending(std::span<const bool>(descending.data(), count));
}

}  // namespace

TIndexDescriptor IndexDescriptorOf(const TCreateIndex& index, std::span<const TFieldDefinition> fields,
                                   TExpressionVerifier& verifier) {
    TIndexDescriptor desc;
    desc.SetName(index.Name.view());
    desc.SetUnique(index.Unique);
    desc.SetCaseInsensitive(index.CaseInsensitive);
    desc.SetCompression(index.Compression);
    desc.SetNoKeyStatistics(index.NoKeyStatistics);
    // The call also writes the key fields into desc; for keys a and b DESC the flags are false and
    // true, so the index is descending.
    desc.SetDescending(SetKeyFields(desc, index, fields, verifier));
    return desc;
}

// Its fields have no order: the descending flags stay clear.
TIndexDescriptor TextIndexDescriptorOf(const TCreateIndex& index, std::span<const TFieldDefinition> fields,
                                       TExpressionVerifier& verifier) {
    TIndexDescriptor desc = DefaultTextIndexDesc();
    SetKeyFields(desc, index, fields, verifier);
    // Must follow the binding, which copies each field's own flag; it clears the unused places as
    // well.
    for (int32_t k = 1; k <= kMaxIndexKeyFields; ++k) desc.SetFieldDescending(k, false);
    return desc;
}

}  // namespace zeltra
