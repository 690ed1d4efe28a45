// The query's side of its source tables: opening them, the CARTESIAN chain
// that links the FROM tables before any join is known, the columns of
// conditions over them, and the joined rows.
#include <cstring>

#include "engine/cursor/data_cursor.h"
#include "engine/expr/verify/column_lookup.h"
#include "engine/expr/expression_inspection.h"
#include "engine/expr/verify/expression_verifier.h"
#include "engine/expr/verify/type_sets.h"
#include "engine/sql/data_query.h"
#include "engine/sql/statement_kinds.h"
#include "platform/os/locale_text.h"

namespace zeltra {

namespace {

// Finds a condition's columns among the FROM tables of the query they belong
// to: by correlation name when one was written, else the first table with a
// stored field of that name.
class TConditionColumnLookup final : public TColumnLookup {
public:
    explicit TConditionColumnLookup(TDataQuery& query) : query_(query) {}

    bool LookupColumn(TExpToken& column) override {
        TDataQuery& owner = column.Query != nullptr ? *column.Query : query_;
        if (&owner != &query_ && owner.NestingKind == nestingkind::InSubQuery)
            return LookupSubQueryColumn(owner, column);
        if (!column.Qualifier.empty()) {
            TSourceTable* source = owner.FindSourceTable(column.Qualifier);
            return source != nullptr && source->ResolveColumn(column);
        }
        for (const auto& source : owner.SourceTables)
            if (source->ResolveColumn(column)) return true;
        return false;
    }

private:
    // Seen from outside, an IN sub-query's column is its first result
    // column: a live sub-query's is a column of its table, a canned one's the
    // result table's column.
    static bool LookupSubQueryColumn(TDataQuery& subQuery, TExpToken& column) {
        if (subQuery.ResultFields.empty()) return false;
        const TResultField& first = *subQuery.ResultFields.front();
        if (subQuery.LiveResult) {
            column.ColumnName = first.ColumnName;
            return first.Source != nullptr && first.Source->ResolveColumn(column);
        }
        column.ColumnName = first.ResultName;
        column.Qualifier = first.CorrelationName;
        column.FieldNo = first.Position;
        column.DataType = first.DataType;
        column.SubType = first.SubType;
        column.SetDataSize(static_cast<uint32_t>(first.Size));
        column.Scale = first.Scale;
        return true;
    }

    TDataQuery& query_;
};

}  // namespace

bool TSourceTable::ResolveColumn(TExpToken& column) {
    // A column bound before keeps its field when a condition is typed again
    // for its parameters: a live result's cursor shows the select list by then.
    if (column.SourceTable == this && column.FieldNo != 0) return true;
    if (!Cursor || !Cursor->ResolveFilterColumn(column)) return false;
    column.SourceTable = this;
    column.Qualifier = Alias;
    return true;
}

void TDataQuery::OpenSourceTables() {
    uint16_t level = 0;
    for (const auto& source : SourceTables) {
        source->Level = ++level;
        source->Open(RequestLive);
        if (level == 1 && !Given.Locale) LocaleID = static_cast<int32_t>(source->Cursor->LocaleID());
    }
}

void TDataQuery::LinkSourceTables() {
    for (std::size_t i = 1; i < SourceTables.size(); ++i)
        SourceTables[i - 1]->AddJoin(joinkind::Cartesian, nullptr, *SourceTables[i]);
}

TSourceTable* TDataQuery::FindSourceTable(const rtl::ShortString& alias) const {
    if (alias.empty()) return FirstSourceTable();
    for (const auto& source : SourceTables)
        if (os::CompareShortText(source->Alias, alias) == 0) return source.get();
    return nullptr;
}

void TDataQuery::VerifyOverSources(TExpToken& expression, bool predicate, bool allowNull) {
    TExpressionVerifier& verifier = Verifier();
    TConditionColumnLookup lookup(*this);
    verifier.SetColumnLookup(&lookup);
    struct TLookupReset {
        TExpressionVerifier& verifier;
        ~TLookupReset() { verifier.SetColumnLookup(nullptr); }
    } reset{verifier};
    verifier.Verify(expression, predicate, allowNull);
}

void TDataQuery::VerifyCondition(TExpToken& condition, bool allowNull) {
    VerifyOverSources(condition, true, allowNull);
    Verifier().CheckDataType(condition, typeset::Boolean, allowNull);
}

void TDataQuery::VerifyJoinCondition(TExpToken& condition, bool allowNull) {
    VerifyCondition(condition, allowNull);
}

void TDataQuery::VerifyWhere(bool allowNull) {
    if (WhereExpression) VerifyCondition(*WhereExpression, allowNull);
}

void TDataQuery::VerifyJoinedRowCondition(bool allowNull) {
    if (JoinedRowCondition) VerifyCondition(*JoinedRowCondition, allowNull);
}

TEvaluation TDataQuery::SourceEvaluation() const {
    return {.Record = nullptr,
            .Context = const_cast<TDataQuery*>(this),
            .Locale = LocaleID,
            .FetchColumn = FetchSourceColumn};
}

bool TDataQuery::EvaluateSourceCondition(TExpToken& condition) const {
    EvaluateExpression(condition, SourceEvaluation());
    int16_t value = 0;
    if (!condition.IsNull && condition.Value() != nullptr)
        std::memcpy(&value, condition.Value(), sizeof value);
    return !condition.IsNull && value != 0;
}

void TDataQuery::FetchSourceColumn(TExpressionContext* /*context*/, const uint8_t* /*record*/,
                                   TExpToken& column) {
    TSourceTable* source = column.SourceTable;
    if (source == nullptr || !source->Cursor) {
        column.IsNull = true;
        return;
    }
    source->Cursor->ReadFieldForExpression(source->RecordBuffer.data(), column);
    // A NULL memo reads as the empty text, but a statement still sees it NULL (IfNull, IS NULL).
    const TFieldDefinition* def = source->Cursor->ColumnFieldDef(column);
    if (def != nullptr && def->FieldType() == fieldtype::Blob && source->RecordBuffer[def->Offset()] == 0)
        column.IsNull = true;
}

bool TDataQuery::JoinedFirst() {
    // A condition without columns is the same for every row: false, no row at all.
    for (const ExpressionHolder* condition : {&JoinedRowCondition, &CandidateRowCondition})
        if (*condition && !ExpressionHasColumn(condition->get()) && !EvaluateSourceCondition(**condition))
            return false;
    return FirstSourceTable()->JoinFirst();
}

bool TDataQuery::JoinedLast() {
    return FirstSourceTable()->JoinLast();
}

bool TDataQuery::JoinedNext() {
    return FirstSourceTable()->JoinNext();
}

bool TDataQuery::JoinedPrior() {
    return FirstSourceTable()->JoinPrior();
}

bool TDataQuery::JoinedCurrent() {
    return FirstSourceTable()->JoinCurrent();
}

}  // namespace zeltra
