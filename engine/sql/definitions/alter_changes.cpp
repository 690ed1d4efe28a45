// ALTER TABLE's changes, applied in statement order to copies of the table's
// definition. Every change the statement gives marks the definition
// changed; a statement that marks nothing leaves the table alone.
#include <algorithm>

#include "engine/expr/verify/expression_verifier.h"
#include "engine/sql/data_query.h"
#include "engine/sql/definitions/field_definitions.h"
#include "engine/sql/definitions/index_descriptors.h"
#include "engine/sql/query_statement.h"
#include "engine/sql/sql_messages.h"

namespace zeltra {

namespace {

// Calls apply and marks the change when the part is given.
template <typename Apply>
void TakeGiven(bool given, bool& changed, Apply apply) {
    if (!given) return;
    apply();
    changed = true;
}

int16_t HighestFieldNumber(std::span<const TFieldDefinition> fields) {
    int16_t highest = 0;
    for (const TFieldDefinition& def : fields) highest = std::max(highest, def.FieldNumber());
    return highest;
}

// Moves the field at from to the 1-based position, or to the end when that lies beyond the list.
void MoveField(std::vector<TFieldDefinition>& fields, std::size_t from, int16_t position) {
    const TFieldDefinition def = fields[from];
    fields.erase(fields.begin() + static_cast<std::ptrdiff_t>(from));
    const bool within = position >= 1 && static_cast<std::size_t>(position) <= fields.size() + 1;
    fields.insert(within ? fields.begin() + (position - 1) : fields.end(), def);
}

}  // namespace

// Options the statement does not give keep the table's values; the last
// auto-increment value is the table's own unless given.
void TDataQuery::ApplyTableOptionChanges(TStatementDefinition& definition) const {
    TTableOptions& options = definition.Design.Options;
    bool& changed = definition.Changed;
    TakeGiven(Given.Encrypted, changed, [&] {
        options.Encrypted = Encrypted;
        options.Password = Encrypted ? Password : rtl::ShortString();
    });
    TakeGiven(Given.Locale, changed, [&] { options.LocaleID = LocaleID; });
    TakeGiven(Given.IndexPageSize, changed, [&] { options.IndexPageSize = IndexPageSize; });
    TakeGiven(Given.BlobBlockSize, changed, [&] { options.BlobBlockSize = BlobBlockSize; });
    TakeGiven(Given.Description, changed, [&] { options.Description = Description; });
    TakeGiven(Given.UserMajorVersion, changed,
              [&] { options.UserMajorVersion = static_cast<uint16_t>(UserMajorVersion); });
    TakeGiven(Given.UserMinorVersion, changed, [&] { options.UserMinorVersion = UserMinorVersion; });
    options.LastAutoIncValue = -1;
    TakeGiven(Given.LastAutoInc, changed, [&] { options.LastAutoIncValue = LastAutoInc; });
    TakeGiven(Given.StopWords || Given.SpaceChars || Given.IncludeChars, changed,
              [&] { ApplyTextIndexParams(options); });
}

void TDataQuery::ApplyColumnChanges(TStatementDefinition& definition) const {
    std::vector<TFieldDefinition>& fields = definition.Design.Fields;
    int16_t highest = HighestFieldNumber(fields);
    for (const auto& column : CreateFields) {
        const std::optional<std::size_t> place = FindFieldByName(fields, column->Name.view());
        const TExpToken& name = *column->NameToken;
        if (column->Add) {
            if (place && column->IfNotExists) continue;
            if (place)
                Verifier().ErrorAt(name.Line, name.Column,
                                   std::string(sqltext::kDuplicateColumnStart) + column->Name.str() +
                                       std::string(sqltext::kDuplicateColumnEnd));
            // A new column is numbered past every number in use, wherever it stands.
            fields.push_back(FieldDefinitionOf(*column, ++highest));
            MoveField(fields, fields.size() - 1, column->Position);
            definition.Changed = true;
            continue;
        }
        if (!place && column->IfExists) continue;
        if (!place) Verifier().ExpectedError(name, sqltext::kColumnName);
        if (column->Drop) {
            fields.erase(fields.begin() + static_cast<std::ptrdiff_t>(*place));
            definition.Changed = true;
            continue;
        }
        if (RedefineField(fields[*place], *column)) definition.Changed = true;
        if (column->Position != 0) {
            MoveField(fields, *place, column->Position);
            definition.Changed = true;
        }
    }
}

void TDataQuery::ApplyIndexChanges(TStatementDefinition& definition) const {
    TTableDesign& design = definition.Design;
    bool primaryDropped = false;
    for (const auto& index : CreateIndexes) {
        definition.Changed = true;
        if (index->Drop) {
            design.Indexes[kPrimaryIndexSlot] = DefaultPrimaryIndexDesc();
            primaryDropped = true;
        } else if (!index->Primary) {
            AddSecondaryIndexDefinition(design, IndexDescriptorOf(*index, design.Fields, Verifier()));
        } else {
            if (index->Add && !primaryDropped && !IsDefaultPrimaryIndex(design.Indexes[kPrimaryIndexSlot]))
                Verifier().ErrorAt(static_cast<int32_t>(index->Line), static_cast<int32_t>(index->Column),
                                   sqltext::kPrimaryIndexAdded);
            design.Indexes[kPrimaryIndexSlot] = IndexDescriptorOf(*index, design.Fields, Verifier());
        }
    }
    if (!TextIndex) return;
    design.Indexes[kTextIndexSlot] = TextIndexDescriptorOf(*TextIndex, design.Fields, Verifier());
    definition.Changed = true;
}

}  // namespace zeltra
