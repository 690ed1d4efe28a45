// The preparation of INSERT, UPDATE and DELETE: the target (the first FROM
// table) opened writable with the other sources, the target columns bound
// to the target's stored fields, and the values typed against them. An
// INSERT value refers to no column; an INSERT ... SELECT value is a column
// of the source query's result; an UPDATE value may read any FROM table.
#include "engine/cursor/data_cursor.h"
#include "engine/expr/verify/expression_verifier.h"
#include "engine/sql/data_query.h"
#include "engine/sql/sql_messages.h"
#include "engine/sql/statement_kinds.h"
#include "engine/storage/btree/key_layout.h"
#include "engine/storage/tables/data_directory.h"
#include "engine/storage/tables/data_session.h"

namespace zeltra {

namespace {

constexpr const char* kAllColumns = "*";

// A column-reference token carrying a field's name and type, at a place of the statement text.
ExpressionHolder ColumnToken(const rtl::ShortString& qualifier, const rtl::ShortString& name, int16_t fieldNo,
                             int32_t line, int32_t column) {
    ExpressionHolder token(new TExpToken);
    token->TokenClass = tokenclass::Column;
    token->Text = name.str();
    token->Qualifier = qualifier;
    token->ColumnName = name;
    token->FieldNo = fieldNo;
    token->Line = line;
    token->Column = column;
    return token;
}

}  // namespace

TSourceTable& TDataQuery::TargetSourceTable() const {
    for (const auto& source : SourceTables)
        if (source->FromPosition == 1) return *source;
    return *SourceTables.front();
}

void TDataQuery::CheckTargetRight() const {
    const TSourceTable& target = TargetSourceTable();
    if (GetSession().IsServerSession() && target.Database != nullptr) CheckDatabaseRight(*target.Database);
}

void TDataQuery::PrepareInsert() {
    OpenSourceTables();
    // In its primary index the cursor follows an append without a scan of the table.
    TargetSourceTable().Cursor->SwitchIndex(static_cast<uint8_t>(kPrimaryIndexSlot));
    AllocateSourceBuffers();
    CheckTargetRight();
    if (!SubQueries.empty()) BuildInsertSelectValues();
    BindTargetColumns(true);
    VerifyTargetValues();
    OpenIdentityTables();
}

void TDataQuery::PrepareUpdateOrDelete() {
    OpenSourceTables();
    PrepareJoins();
    CheckTargetRight();
    if (Kind == statementkind::Update) {
        BindTargetColumns(false);
        VerifyTargetValues();
    }
    OpenIdentityTables();
}

void TDataQuery::BuildInsertSelectValues() {
    const TDataQuery& source = *SubQueries.front();
    // Also for a UNION, INTERSECT or EXCEPT chain each value is a column of the
    // result: the first member's expressions would compute its rows again
    // from the merged row, and the other members' rows are not theirs.
    for (const auto& item : source.ResultFields) {
        if (item->Hidden) continue;
        TUpdateValue& value = *UpdateValues.emplace_back(std::make_unique<TUpdateValue>(*this));
        value.ItemText = item->ItemText;
        const TExpToken* written = item->Expression.get();
        value.Expression =
            ColumnToken(item->CorrelationName, item->ResultName, item->Position,
                        written != nullptr ? written->Line : 0, written != nullptr ? written->Column : 0);
        TExpToken& token = *value.Expression;
        token.DataType = item->DataType;
        token.SubType = item->SubType;
        token.SetDataSize(static_cast<uint32_t>(item->Size));
        token.Scale = item->Scale;
        token.Query = SubQueries.front().get();
    }
}

void TDataQuery::BindTargetColumn(TUpdateField& item, TSourceTable& target) {
    TExpToken& token = *item.ColumnToken;
    int16_t fieldNo = 0;
    const TSourceTable* table = FindSourceColumn(item.CorrelationName, item.ColumnName, fieldNo, false);
    if (table == nullptr) Verifier().ExpectedError(token, sqltext::kColumnName);
    if (table != &target) Verifier().ErrorAtToken(token, sqltext::kOnlyTargetColumns);
    const TFieldDefinition& def = *target.Cursor->FindStoredFieldDef(item.ColumnName.view());
    target.ResolveColumn(token);
    item.Source = &target;
    item.CorrelationName = target.Alias;
    item.FieldNo = def.FieldNumber();
    item.DataType = def.FieldType();
    item.SubType = def.SubType();
    item.Size = static_cast<int16_t>(def.StorageSize());
    item.Scale = def.Decimals();
}

std::size_t TDataQuery::AddAllTargetColumns(std::size_t position, TSourceTable& target) {
    const TUpdateField& star = *UpdateFields[position];
    const int32_t line = star.ColumnToken->Line;
    const int32_t column = star.ColumnToken->Column;
    std::vector<std::unique_ptr<TUpdateField>> columns;
    for (const TFieldDefinition& def : target.Cursor->FieldDefs()) {
        if (def.Hidden() || def.Calculated()) continue;
        auto& item = columns.emplace_back(std::make_unique<TUpdateField>(*this));
        item->ColumnName = def.Name();
        item->CorrelationName = target.Alias;
        item->ItemText = item->ColumnName;
        item->ColumnToken = ColumnToken(target.Alias, item->ColumnName, 0, line, column);
        BindTargetColumn(*item, target);
    }
    const std::size_t count = columns.size();
    UpdateFields.erase(UpdateFields.begin() + static_cast<std::ptrdiff_t>(position));
    UpdateFields.insert(UpdateFields.begin() + static_cast<std::ptrdiff_t>(position),
                        std::make_move_iterator(columns.begin()), std::make_move_iterator(columns.end()));
    return count;
}

void TDataQuery::BindTargetColumns(bool allowAll) {
    TSourceTable& target = TargetSourceTable();
    for (std::size_t i = 0; i < UpdateFields.size();) {
        TUpdateField& item = *UpdateFields[i];
        if (item.ColumnName != kAllColumns) {
            BindTargetColumn(item, target);
            ++i;
            continue;
        }
        if (!allowAll) Verifier().ExpectedError(*item.ColumnToken, sqltext::kColumnName);
        int16_t fieldNo = 0;
        const TSourceTable* table = FindSourceColumn(item.CorrelationName, item.ColumnName, fieldNo, true);
        if (table == nullptr) Verifier().ExpectedError(*item.ColumnToken, sqltext::kColumnName);
        if (table != &target) Verifier().ErrorAtToken(*item.ColumnToken, sqltext::kOnlyTargetColumns);
        i += AddAllTargetColumns(i, target);
    }
    if (UpdateFields.size() != UpdateValues.size()) {
        // At the first column without a value, or at the last column when values are left over.
        const std::size_t at = std::min(UpdateValues.size(), UpdateFields.size() - 1);
        Verifier().ErrorAtToken(*UpdateFields[at]->ColumnToken, sqltext::kColumnCountMismatch);
    }
    for (const auto& item : UpdateFields)
        if (item->DataType == fieldtype::Blob) HasBlobColumns = true;
}

void TDataQuery::VerifyTargetValues() {
    TExpressionVerifier& verifier = Verifier();
    for (std::size_t i = 0; i < UpdateValues.size(); ++i) {
        TExpToken& value = *UpdateValues[i]->Expression;
        if (Kind == statementkind::Update) {
            VerifyOverSources(value, false, true);
        } else if (SubQueries.empty()) {
            // An INSERT value reads no row: no column is looked up.
            verifier.SetColumnLookup(nullptr);
            verifier.Verify(value, false, true);
        }
        const TExpToken& column = *UpdateFields[i]->ColumnToken;
        verifier.ConvertDateTimeLiteral(column, value);
        verifier.CheckComparableTypes(column, value, true);
    }
}

void TDataQuery::PrepareTableStatement() {
    OpenTargetCursor();
    switch (Kind) {
        case statementkind::CreateTable:
            return PrepareCreateTable();
        case statementkind::AlterTable:
            return PrepareAlterTable(*ResultCursor);
        case statementkind::CreateIndex:
            return PrepareCreateIndex(*ResultCursor);
        default:
            return;
    }
}

}  // namespace zeltra
