// The checks of a SELECT's select list, HAVING, ORDER BY, GROUP BY and
// DISTINCT at preparation. Every item is bound to its FROM table and typed,
// gets its result name and place, and the limits of a result table hold
// before it is made: 1024 columns (hidden ones counted), 512 bytes for byte
// columns, no BLOB where rows are compared or ordered.
#include <algorithm>
#include <string>
#include <unordered_set>

#include "engine/cursor/data_cursor.h"
#include "engine/expr/verify/column_lookup.h"
#include "engine/expr/expression_inspection.h"
#include "engine/expr/verify/expression_verifier.h"
#include "engine/expr/verify/type_sets.h"
#include "engine/sql/data_query.h"
#include "engine/sql/select/result_names.h"
#include "engine/sql/sql_messages.h"
#include "engine/sql/statement_kinds.h"
#include "platform/os/locale_text.h"
#include "platform/rtl/ansi_case.h"

namespace zeltra {

namespace {

// Caps three lists: the select list after star expansion, ORDER BY and GROUP BY. Where a list is
// longer, index 1024, its 1025th entry, is the one the error points to.
constexpr std::size_t kMaxColumns = 1024;
// Also the ceiling for sizes before they are narrowed to int16_t. It lies one above kMaxBytesSize,
// so an oversized byte column is still seen as too large after clamping.
constexpr int16_t kMaxStringSize = 513;  // 512 characters and the terminator
constexpr int16_t kMaxBytesSize = 512;

// These operations have to compare whole rows, which is why CheckSetQueryColumns refuses BLOB
// columns for them and lets other operations keep theirs.
bool RemovesDuplicates(uint8_t operation) {
    return operation == setoperation::Union || operation == setoperation::Intersect ||
           operation == setoperation::Except;
}

bool SameName(const rtl::ShortString& a, const rtl::ShortString& b) {
    return os::CompareShortText(a, b) == 0;
}

// HAVING's columns: first among the FROM tables (a column outside every
// aggregate is a grouped column, taken as it is), then, once its aggregates
// stand for select items, among the result columns.
class THavingColumnLookup final : public TColumnLookup {
public:
    THavingColumnLookup(TDataQuery& query, bool againstResult)
        : query_(query), againstResult_(againstResult) {}

    bool LookupColumn(TExpToken& column) override {
        if (againstResult_) {
            // Aggregate columns are allowed to match, since PrepareHaving has turned HAVING's
            // aggregates into column tokens that carry a result name and no qualifier.
            const TResultField* item = query_.FindResultColumn(true, column.ColumnName, column.Qualifier);
            if (item == nullptr) return false;
            column.FieldNo = item->Position;
            column.Qualifier = item->CorrelationName;
            column.DataType = item->DataType;
            column.SubType = item->SubType;
            column.SetDataSize(static_cast<uint32_t>(item->Size));
            column.Scale = item->Scale;
            return true;
        }
        int16_t fieldNo = 0;
        TSourceTable* source = query_.FindSourceColumn(column.Qualifier, column.ColumnName, fieldNo, false);
        // An unknown x in SUM(x) is reported as not found, because its parent is the aggregate
        // call. An unknown x in x > 5 passes here and is left to the lookup among the result
        // columns, which does fail on a missing name.
        const bool inAggregate = column.Parent != nullptr && IsAggregateFunction(*column.Parent);
        if (source != nullptr && source->ResolveColumn(column)) return true;
        return !inAggregate;
    }

private:
    TDataQuery& query_;
    bool againstResult_;
};

}  // namespace

void TDataQuery::ErrorAtItem(const TResultField& item, std::string_view message) const {
    if (item.Expression) Verifier().ErrorAtToken(*item.Expression, message);
    Verifier().ErrorAt(0, 0, message);
}

// Hidden items sit at the end of ResultFields, so once PrepareSelectList has appended them this
// count is also the index of the first hidden item.
std::size_t TDataQuery::VisibleResultCount() const {
    return static_cast<std::size_t>(
        std::ranges::count_if(ResultFields, [](const auto& item) { return !item->Hidden; }));
}

// The first match in select-list order wins. With a correlation name only source columns are
// compared, never result names. Without one, a result name matches even when withAggregates is
// false: for SUM(Amount) AS Total, ORDER BY Total finds the item, while Amount does not match it
// through its column name.
TResultField* TDataQuery::FindResultColumn(bool withAggregates, const rtl::ShortString& name,
                                           const rtl::ShortString& correlation) const {
    for (const auto& item : ResultFields) {
        const bool columnTest = withAggregates || item->AggregateKind == aggregatekind::None;
        if (!correlation.empty()) {
            if (columnTest && SameName(item->CorrelationName, correlation) &&
                SameName(item->ColumnName, name))
                return item.get();
        } else if ((columnTest && SameName(item->ColumnName, name)) || SameName(item->ResultName, name)) {
            return item.get();
        }
    }
    return nullptr;
}

// Matches by structure, not by name, and covers hidden items too. PrepareHaving needs this to find
// the column that holds an aggregate's value.
TResultField* TDataQuery::FindResultColumnByExpression(const TExpToken& expression) const {
    for (const auto& item : ResultFields)
        if (SameExpression(item->Expression.get(), &expression)) return item.get();
    return nullptr;
}

// ---- The select list ---------------------------------------------------------------------------------

void TDataQuery::ExpandAllColumns(TSourceTable& source, std::size_t& position, int32_t line, int32_t column) {
    // Each visible field becomes an item of its own at position, which moves on by one per
    // insertion. Starting at 1 with three visible fields, they land at 1, 2 and 3, and the caller
    // gets 4 back, ready for the next table.
    for (const TFieldDefinition& def : source.Cursor->FieldDefs()) {
        if (def.Hidden()) continue;
        auto item = std::make_unique<TResultField>(*this);
        item->Source = &source;
        item->CorrelationName = source.Alias;
        item->SetColumnName(def.Name());
        item->FieldNo = def.FieldNumber();
        item->ItemText = rtl::ShortString(source.Alias.str() + "." + def.Name().str());
        // The item gets the token a written column would have, so typing, binding and error
        // reports need no special case. Line and column are those of the star.
        ExpressionHolder token(new TExpToken);
        token->TokenClass = tokenclass::Column;
        token->Text = def.Name().str();
        token->ColumnName = def.Name();
        token->Qualifier = source.Alias;
        token->Line = line;
        token->Column = column;
        item->Expression = std::move(token);
        ResultFields.insert(ResultFields.begin() + static_cast<std::ptrdiff_t>(position++), std::move(item));
    }
}

void TDataQuery::ExpandStarItems() {
    // The loop header does not advance i. Plain items step it by one, and ExpandAllColumns moves
    // it past what it inserted. For a, *, b with tables of two and three columns, the star at 1 is
    // replaced by items 1 to 5 and i becomes 6, where b now stands.
    for (std::size_t i = 0; i < ResultFields.size();) {
        TResultField& item = *ResultFields[i];
        // COUNT(*) also has the column name *, but its aggregate kind keeps it from being
        // expanded.
        if (item.ColumnName.view() != "*" || item.AggregateKind != aggregatekind::None) {
            ++i;
            continue;
        }
        if (item.AliasToken)
            Verifier().ErrorAtToken(*item.AliasToken, std::string(sqltext::kColumnCorrelationName) +
                                                          item.AliasToken->ColumnName.str());
        std::vector<TSourceTable*> tables;
        if (!item.CorrelationName.empty()) {
            int16_t fieldNo = 0;
            TSourceTable* source = FindSourceColumn(item.CorrelationName, item.ColumnName, fieldNo, true);
            if (source == nullptr) Verifier().ExpectedTokenClassError(*item.Expression, {tokenclass::Column});
            tables.push_back(source);
        } else {
            // As the FROM clause is written, whatever the join order.
            for (const auto& source : SourceTables) tables.push_back(source.get());
            std::ranges::sort(tables, [](auto* a, auto* b) { return a->FromPosition < b->FromPosition; });
        }
        // Copied before the erase, which destroys the item that the reference and its expression
        // belong to.
        const int32_t line = item.Expression->Line;
        const int32_t column = item.Expression->Column;
        ResultFields.erase(ResultFields.begin() + static_cast<std::ptrdiff_t>(i));
        for (TSourceTable* source : tables) ExpandAllColumns(*source, i, line, column);
    }
}

// Fills two sets of type fields: Value* describes what goes into an aggregate, the others what the
// expression yields. COUNT(Name) on a string column has ValueType String but the DataType of the
// count. Without an aggregate, or for COUNT(*), both come from the expression.
void TDataQuery::TypeSelectItem(TResultField& item) {
    TExpToken& expression = *item.Expression;
    // Has to come first: the types and sizes read below are taken from the verified tokens.
    VerifyOverSources(expression, false, true);
    const TExpToken* argument = IsAggregateFunction(expression) ? expression.GetArgument(0) : nullptr;
    const TExpToken& value =
        argument != nullptr && argument->ColumnName.view() != "*" ? *argument : expression;
    item.ValueType = value.DataType;
    item.ValueSubType = value.SubType;
    // Clamped while still unsigned and 32 bits wide. A size of 40000 would turn negative in
    // int16_t; here it becomes 513.
    item.ValueSize = static_cast<int16_t>(std::min<uint32_t>(value.DataSize(), kMaxStringSize));
    item.ValueScale = value.Scale;
    item.DataType = expression.DataType;
    item.SubType = expression.SubType;
    item.Size = static_cast<int16_t>(std::min<uint32_t>(expression.DataSize(), kMaxStringSize));
    item.Scale = expression.Scale;
    switch (item.ValueType) {
        case fieldtype::Blob:
            HasBlobColumns = true;
            if (item.Computed) HasComputedBlob = true;
            break;
        case fieldtype::String:
            // An empty string constant: room for the longest string a column holds.
            if (item.ValueSize == 1) item.ValueSize = item.Size = kMaxStringSize;
            break;
        case fieldtype::Bytes:
        case fieldtype::VarBytes:
            // A size of 600 arrives here as 513 and is still refused. Size 0 passes this test and
            // then gets the full 512 bytes.
            if (item.ValueSize > kMaxBytesSize)
                ErrorAtItem(item, std::string(sqltext::kMaxFieldSize) + item.ItemText.str());
            if (item.ValueSize == 0) item.ValueSize = item.Size = kMaxBytesSize;
            break;
        default:
            // Refuses a NULL constant that is the whole select item. A NULL inside a larger
            // expression is not tested here.
            if (expression.TokenClass == tokenclass::Constant && expression.IsNull)
                ErrorAtItem(item, sqltext::kInvalidColumnExpression);
    }
}

// Gives the item its source table and field number, and sets the flags from which
// PrepareSelectList decides whether GROUP BY is missing. It must see the expression before
// ReplaceAggregates does, since replaced aggregates are column tokens and would count as plain
// columns.
void TDataQuery::BindSelectItem(TResultField& item) {
    if (item.AggregateKind != aggregatekind::None) HasAggregateColumns = true;
    int16_t fieldNo = 0;
    if (item.ColumnName.view() == "*" && item.AggregateKind == aggregatekind::Count) {
        item.CountStar = true;
        item.Source = FindSourceColumn(item.CorrelationName, item.ColumnName, fieldNo, true);
        if (item.Source == nullptr)
            Verifier().ExpectedTokenClassError(*item.Expression, {tokenclass::Column});
        // COUNT(*) names no field, so the table's first one stands in. The table must have at
        // least one field definition.
        item.FieldNo = item.Source->Cursor->FieldDefs().front().FieldNumber();
    } else if (item.ColumnName.empty()) {
        // A constant or other item without a column name still needs a source, because its alias
        // is read below.
        item.Source = FirstSourceTable();
    } else {
        item.Source = FindSourceColumn(item.CorrelationName, item.ColumnName, fieldNo, false);
        if (item.Source == nullptr)
            Verifier().ExpectedTokenClassError(*item.Expression, {tokenclass::Column});
        item.FieldNo = fieldNo;
    }
    // Replaces the qualifier as written, so it must follow the lookups that use it. Later
    // qualified searches of the result columns compare against this alias.
    item.CorrelationName = item.Source->Alias;
    if (item.AggregateKind == aggregatekind::None && !item.Hidden &&
        (item.Expression->TokenClass == tokenclass::Column ||
         ExpressionHasColumnOutsideAggregate(item.Expression.get())))
        HasPlainColumns = true;
}

// Walks operands and arguments from left to right, and nextHidden runs on across all select items.
// With two visible items, the first being SUM(A) / COUNT(B), SUM takes index 2 (position 3) and
// COUNT index 3 (position 4). Changing the order of the walk would pair calls with the wrong
// columns.
void TDataQuery::ReplaceAggregates(TExpToken& token, std::size_t& nextHidden) {
    if (token.TokenClass == tokenclass::Unary || token.TokenClass == tokenclass::Binary) {
        for (TExpToken* operand : {token.Operand1, token.Operand2})
            if (operand != nullptr) ReplaceAggregates(*operand, nextHidden);
        return;
    }
    if (token.TokenClass != tokenclass::Function && token.TokenClass != tokenclass::Extended) return;
    if (!IsAggregateFunction(token)) {
        for (std::size_t i = 0; i < token.ArgumentCount(); ++i)
            if (TExpToken* argument = token.GetArgument(i)) ReplaceAggregates(*argument, nextHidden);
        return;
    }
    // The call is read from the hidden column registered for it, in the same order.
    for (std::size_t i = 0; i < token.ArgumentCount(); ++i) {
        TExpToken* argument = token.GetArgument(i);
        FreeExpression(argument);
    }
    // Drops the pointers to the arguments just freed, so the token, now a column, does not keep
    // them.
    token.ClearArguments();
    const TResultField& hidden = *ResultFields[nextHidden++];
    // The data type stays as TypeSelectItem's verification left it; only name and field number
    // change. Both come from the hidden item, which must already have its result name and
    // position.
    token.TokenClass = tokenclass::Column;
    token.ColumnName = hidden.ResultName;
    token.FieldNo = hidden.Position;
}

void TDataQuery::CheckSetQueryColumns() {
    const std::size_t visible = VisibleResultCount();
    TExpressionVerifier& verifier = Verifier();
    for (const auto& member : SetQueries) {
        // Only the visible columns take part; hidden aggregates are each member's own.
        const std::size_t memberVisible = member->VisibleResultCount();
        // Points at the first surplus column or at the last one present. Against three columns, a
        // member with five is marked at index 3 and a member with two at index 1.
        if (memberVisible != visible)
            ErrorAtItem(*member->ResultFields[memberVisible > visible ? visible : memberVisible - 1],
                        sqltext::kSetColumnCount);
        if (HasBlobColumns && RemovesDuplicates(member->SetOperation))
            for (const auto& item : ResultFields)
                if (item->DataType == fieldtype::Blob) ErrorAtItem(*item, sqltext::kSetBlobWithoutAll);
        for (std::size_t i = 0; i < visible; ++i) {
            const TExpToken& theirs = *member->ResultFields[i]->Expression;
            const TExpToken& ours = *ResultFields[i]->Expression;
            // Columns pair up by place, not by name, and both sides must already be typed, so this
            // runs after the select lists are prepared.
            verifier.CheckComparableTypes(theirs, ours, false);
            if (theirs.DataType == fieldtype::Blob || ours.DataType == fieldtype::Blob) {
                verifier.CheckBlobType(theirs, false);
                verifier.CheckBlobType(ours, false);
            }
        }
    }
}

// The order of steps matters: hidden items are appended, stars expanded, then items typed, bound
// and named, and only then are nested aggregates replaced, as that needs final names and
// positions.
void TDataQuery::PrepareSelectList() {
    // Appended before the stars expand. Expansion inserts at the star's own place, so the hidden
    // items remain last.
    for (auto& hidden : HiddenResultFields) {
        hidden->Hidden = true;
        ResultFields.push_back(std::move(hidden));
    }
    HiddenResultFields.clear();
    ExpandStarItems();
    if (ResultFields.size() > kMaxColumns) ErrorAtItem(*ResultFields[kMaxColumns], sqltext::kMaxColumns);
    HasBlobColumns = false;
    for (const auto& item : ResultFields) TypeSelectItem(*item);
    std::unordered_set<std::string> taken;  // the names so far, in upper case
    for (std::size_t i = 0; i < ResultFields.size(); ++i) {
        TResultField& item = *ResultFields[i];
        // Positions count from 1 and include hidden items. The column limit checked above keeps
        // them well within int16_t.
        item.Position = static_cast<int16_t>(i + 1);
        BindSelectItem(item);
        // Names are compared in upper case, so Total and TOTAL clash, while the result name keeps
        // its own spelling.
        item.ResultName = UniqueResultName(BaseResultName(item), [&](const rtl::ShortString& name) {
            return taken.contains(rtl::AnsiUpperCase(name.str()));
        });
        taken.insert(rtl::AnsiUpperCase(item.ResultName.str()));
    }
    if (HasAggregateExpressions) {
        std::size_t nextHidden = VisibleResultCount();
        for (const auto& item : ResultFields)
            if (!item->Hidden && item->AggregateExpression && item->AggregateKind == aggregatekind::None)
                ReplaceAggregates(*item->Expression, nextHidden);
    }
    // Hidden aggregates count here as well as visible ones, while only visible items can set
    // HasPlainColumns. The search finds an item because BindSelectItem sets HasAggregateColumns on
    // meeting an aggregate kind.
    if (HasAggregateColumns && HasPlainColumns && !HasGroupBy) {
        const auto aggregate = std::ranges::find_if(ResultFields, [](const auto& item) {
            return item->AggregateKind != aggregatekind::None || item->AggregateExpression;
        });
        ErrorAtItem(**aggregate, sqltext::kGroupByMissing);
    }
    // Hidden columns do not count against the single column allowed. Index 1 is the second visible
    // item, since visible items come first.
    if (NestingKind == nestingkind::InSubQuery && VisibleResultCount() > 1)
        ErrorAtItem(*ResultFields[1], sqltext::kInSubQueryColumns);
    CheckSetQueryColumns();
}

// ---- HAVING ------------------------------------------------------------------------------------------

void TDataQuery::VerifyHaving(bool againstResult) {
    if (!HavingExpression) return;
    TExpressionVerifier& verifier = Verifier();
    THavingColumnLookup lookup(*this, againstResult);
    verifier.SetColumnLookup(&lookup);
    // The verifier holds a pointer to a local object. Being declared after lookup, this guard is
    // destroyed before it and clears the pointer, also when verification leaves by an exception.
    struct TLookupReset {
        TExpressionVerifier& verifier;
        ~TLookupReset() { verifier.SetColumnLookup(nullptr); }
    } reset{verifier};
    // NULL stands in a HAVING condition as it does in WHERE: IS NULL, = NULL, IN (..., NULL).
    verifier.Verify(*HavingExpression, true, true);
    verifier.CheckDataType(*HavingExpression, typeset::Boolean, true);
}

// Rewrites HAVING to read result columns: if SUM(Qty) is the second select item, SUM(Qty) > 10
// becomes a test of field 2. PrepareSelectList must have run, as names, positions and types are
// taken from its items.
void TDataQuery::PrepareHaving() {
    // The lambda receives itself as a parameter so that it can recurse. It does not descend into
    // an aggregate's arguments, as the whole call is replaced.
    const auto replace = [&](auto& self, TExpToken* token) -> void {
        if (token == nullptr) return;
        if (!IsAggregateFunction(*token)) {
            self(self, token->Operand1);
            self(self, token->Operand2);
            for (std::size_t i = 0; i < token->ArgumentCount(); ++i) self(self, token->GetArgument(i));
            return;
        }
        // Every aggregate HAVING tests is a select item: its value is that column's.
        const TResultField* item = FindResultColumnByExpression(*token);
        if (item == nullptr) Verifier().ErrorAtToken(*token, sqltext::kHavingNotFound);
        for (std::size_t i = 0; i < token->ArgumentCount(); ++i) {
            TExpToken* argument = token->GetArgument(i);
            FreeExpression(argument);
        }
        token->ClearArguments();
        token->TokenClass = tokenclass::Column;
        token->ColumnName = item->ResultName;
        // FindResultColumn tries result names only when the qualifier is empty, so a leftover one
        // would make the later lookup miss this column.
        token->Qualifier = rtl::ShortString();
        token->FieldNo = item->Position;
        token->DataType = item->DataType;
        token->SubType = item->SubType;
        token->SetDataSize(static_cast<uint32_t>(item->Size));
        token->Scale = item->Scale;
    };
    replace(replace, HavingExpression.get());
}

// ---- ORDER BY, GROUP BY and DISTINCT -----------------------------------------------------------------

void TDataQuery::CheckColumnItem(TColumnOrPositionItem& item, bool groupBy) {
    TExpToken& token = *item.Token;
    if (item.ColumnNumber > 0) {
        // Tested before the number is used as an index: with three result columns, 3 reads index 2
        // and 4 is an error.
        if (static_cast<std::size_t>(item.ColumnNumber) > ResultFields.size())
            Verifier().ExpectedError(token, sqltext::kColumnNumber);
        if (ResultFields[static_cast<std::size_t>(item.ColumnNumber) - 1]->ValueType == fieldtype::Blob)
            Verifier().ErrorAtToken(token,
                                    groupBy ? sqltext::kGroupByBlobNumber : sqltext::kOrderByBlobNumber);
        return;
    }
    // Passing false keeps a source column name from matching an aggregate over that column; such
    // an item can be reached by its result name.
    const TResultField* found = FindResultColumn(false, item.ColumnName, item.CorrelationName);
    if (found == nullptr) Verifier().ExpectedTokenClassError(token, {tokenclass::Column});
    item.ColumnNumber = found->Position;
    if (found->ValueType == fieldtype::Blob)
        Verifier().ErrorAtToken(token, groupBy ? sqltext::kGroupByBlobName : sqltext::kOrderByBlobName);
}

void TDataQuery::CheckOrderBy() {
    if (OrderByItems.size() > kMaxColumns)
        Verifier().ErrorAtToken(*OrderByItems[kMaxColumns]->Token, sqltext::kMaxOrderByColumns);
    for (const auto& item : OrderByItems) CheckColumnItem(*item, false);
}

void TDataQuery::CheckGroupBy() {
    if (GroupByItems.size() > kMaxColumns)
        Verifier().ErrorAtToken(*GroupByItems[kMaxColumns]->Token, sqltext::kMaxGroupByColumns);
    for (const auto& item : GroupByItems) CheckColumnItem(*item, true);
}

// Looks at every result column, hidden ones included, and reports the first BLOB.
void TDataQuery::CheckDistinct() {
    for (const auto& item : ResultFields)
        if (item->ValueType == fieldtype::Blob) ErrorAtItem(*item, sqltext::kDistinctBlob);
}

}  // namespace zeltra
