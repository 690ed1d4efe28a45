// The definitions that CREATE TABLE, CREATE INDEX and ALTER TABLE hand to
// their table operations: built from scratch for CREATE TABLE, one index
// descriptor for CREATE INDEX, and for ALTER TABLE the table's own
// definition with the statement's changes applied to copies of it.
//
// Only a PRIMARY KEY, on a column or as a constraint, makes the primary
// index; a UNIQUE column makes a secondary one, and a table without a
// primary key is keyed on RecordID.
#include "engine/cursor/data_cursor.h"
#include "engine/cursor/maintenance/table_rebuild.h"
#include "engine/expr/verify/expression_verifier.h"
#include "engine/foundation/core/data_engine.h"
#include "engine/foundation/core/error_codes.h"
#include "engine/sql/data_query.h"
#include "engine/sql/definitions/field_definitions.h"
#include "engine/sql/definitions/index_descriptors.h"
#include "engine/sql/query_statement.h"
#include "engine/storage/tables/data_directory.h"

namespace zeltra {

namespace {

// Opens the target to read its table's definition, as no use of the shared table.
void OpenForDefinition(TDataCursor& target) {
    target.NoUseCount = true;
    target.Exclusive = true;
    target.Temporary = false;
    target.ResultCursor = false;
    target.OpenCursor();
}

}  // namespace

TTableOptions TDataQuery::StatementTableOptions() const {
    TTableOptions options;
    options.LocaleID = LocaleID;
    options.UserMajorVersion = static_cast<uint16_t>(UserMajorVersion);
    options.UserMinorVersion = UserMinorVersion;
    options.Encrypted = Encrypted;
    if (Encrypted) options.Password = Password;
    options.Description = Description;
    options.IndexPageSize = IndexPageSize;
    options.BlobBlockSize = BlobBlockSize;
    options.LastAutoIncValue = LastAutoInc;
    ApplyTextIndexParams(options);
    return options;
}

// A statement that gives any full-text parameter gives them all: a stop-word
// list STOP WORDS did not fill leaves no stop words, an empty set the default.
void TDataQuery::ApplyTextIndexParams(TTableOptions& options) const {
    if (!Given.StopWords && !Given.SpaceChars && !Given.IncludeChars) return;
    options.TextIndexStopWords = StopWords;
    options.TextIndexSpaceChars = SpaceChars;
    options.TextIndexIncludeChars = IncludeChars;
}

void TDataQuery::AddSecondaryIndexDefinition(TTableDesign& design, const TIndexDescriptor& index) const {
    if (design.IndexCount >= kMaxSecondaryIndexes)
        GetDataEngine().RaiseError(ZELTRA_INDEXLIMIT, {.TableName = TargetTable});
    design.Indexes[++design.IndexCount] = index;
}

void TDataQuery::PrepareCreateTable() {
    auto definition = std::make_unique<TStatementDefinition>();
    TTableDesign& design = definition->Design;
    design.Options = StatementTableOptions();
    int16_t number = 0;
    for (const auto& column : CreateFields) design.Fields.push_back(FieldDefinitionOf(*column, ++number));
    design.Indexes[kPrimaryIndexSlot] = DefaultPrimaryIndexDesc();
    bool primaryMade = false;
    for (const auto& index : CreateIndexes) {
        const TIndexDescriptor desc = IndexDescriptorOf(*index, design.Fields, Verifier());
        if (index->Primary && !primaryMade) {
            design.Indexes[kPrimaryIndexSlot] = desc;
            primaryMade = true;
        } else {
            AddSecondaryIndexDefinition(design, desc);
        }
    }
    if (TextIndex)
        design.Indexes[kTextIndexSlot] = TextIndexDescriptorOf(*TextIndex, design.Fields, Verifier());
    Definition = std::move(definition);
}

void TDataQuery::PrepareCreateIndex(TDataCursor& target) {
    OpenForDefinition(target);
    const TCloseOnError closer{target};
    auto definition = std::make_unique<TStatementDefinition>();
    definition->Index = IndexDescriptorOf(*CreateIndexes.front(), target.FieldDefs(), Verifier());
    target.CloseCursor();
    Definition = std::move(definition);
}

void TDataQuery::PrepareAlterTable(TDataCursor& target) {
    Definition.reset();
    if (IfExists && !target.Database().TableExists(target.TableName(), false, false)) return;
    OpenForDefinition(target);
    const TCloseOnError closer{target};
    auto definition = std::make_unique<TStatementDefinition>();
    definition->Design = DesignOf(target);
    definition->Design.Options.Overwrite = false;
    ApplyTableOptionChanges(*definition);
    ApplyColumnChanges(*definition);
    ApplyIndexChanges(*definition);
    target.CloseCursor();
    Definition = std::move(definition);
}

}  // namespace zeltra
