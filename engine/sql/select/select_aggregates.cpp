// Aggregates in the select list: an item that is one aggregate call, and the
// aggregate calls inside a select expression, each of which becomes a
// hidden result column computed on the grouped rows.
#include "engine/expr/expression_inspection.h"
#include "engine/expr/parse/expression_text.h"
#include "engine/expr/verify/expression_verifier.h"
#include "engine/sql/grammar/constant_text.h"
#include "engine/sql/data_query.h"
#include "engine/sql/query_statement.h"
#include "engine/sql/sql_messages.h"
#include "engine/sql/statement_kinds.h"

namespace zeltra {

namespace {

// Describes aggregate calls as result fields that the row builders can fill. SetAggregateKind
// reads the call held in a field and sets its kind, its LIST separator and where its argument
// comes from, a plain column or an expression. RegisterAggregates walks a select expression, gives
// each aggregate call a hidden field with its own copy of the call, and passes that field to
// SetAggregateKind. The field's Expression must therefore be set before SetAggregateKind runs.
constexpr std::size_t kMaxShortText = 255;

uint8_t AggregateKindOf(uint8_t code) {
    switch (code) {
        case opcode::Sum:
            return aggregatekind::Sum;
        case opcode::RunSum:
            return aggregatekind::RunSum;
        case opcode::Count:
            return aggregatekind::Count;
        case opcode::Min:
            return aggregatekind::Min;
        case opcode::Max:
            return aggregatekind::Max;
        case opcode::Avg:
            return aggregatekind::Avg;
        case opcode::StdDev:
            return aggregatekind::StdDev;
        case opcode::List:
            return aggregatekind::List;
        default:
            return aggregatekind::None;
    }
}

// The separator of LIST, a constant text evaluated once.
rtl::ShortString ListSeparator(TExpressionVerifier& verifier, TExpToken* argument) {
    // LIST with no second argument falls back to a comma.
    return argument != nullptr ? EvaluateConstantText(verifier, *argument) : rtl::ShortString(",");
}

}  // namespace

void TDataQuery::SetAggregateKind(TResultField& item, const rtl::ShortString& text) {
    TExpToken& call = *item.Expression;
    // An aggregate anywhere inside an argument is refused, as in SUM(MAX(Price)).
    for (std::size_t i = 0; i < call.ArgumentCount(); ++i)
        if (ExpressionHasAggregate(call.GetArgument(i)))
            Verifier().ErrorAtToken(call, sqltext::kNestedAggregates);
    item.AggregateKind = AggregateKindOf(call.Opcode);
    if (item.AggregateKind == aggregatekind::List)
        item.ListSeparator = ListSeparator(Verifier(), call.GetArgument(1));
    item.DisplayText = text;
    const TExpToken* argument = call.GetArgument(0);
    // SUM(Price) is tied to its source column by name, while SUM(Price * 2), or a call with no
    // first argument, goes on to be marked as an expression.
    if (argument != nullptr && argument->TokenClass == tokenclass::Column) {
        item.AggregateExpression = false;
        item.CorrelationName = argument->Qualifier;
        item.ColumnName = argument->ColumnName;
        return;
    }
    item.AggregateExpression = true;
    // FillCandidateRow calls ComputeExpressionItems only when this is set, so without it the
    // argument would not be evaluated.
    HasComputedColumns = true;
}

void TDataQuery::RegisterAggregates(TExpToken& expression) {
    switch (expression.TokenClass) {
        case tokenclass::Column:
            // Only a column outside every aggregate gets here, like Price in Price + SUM(Qty),
            // because the walk does not descend into an aggregate's arguments.
            Verifier().ErrorAtToken(expression, sqltext::kNonAggregatedColumn);
        case tokenclass::Unary:
        case tokenclass::Binary:
            if (expression.Operand1 != nullptr) RegisterAggregates(*expression.Operand1);
            if (expression.Operand2 != nullptr) RegisterAggregates(*expression.Operand2);
            return;
        case tokenclass::Function:
            break;
        default:
            return;
    }
    if (!IsAggregateFunction(expression)) {
        for (std::size_t i = 0; i < expression.ArgumentCount(); ++i)
            if (TExpToken* argument = expression.GetArgument(i)) RegisterAggregates(*argument);
        return;
    }
    // Calls are not compared with earlier ones: SUM(Qty) / SUM(Qty) adds two hidden fields.
    TResultField& hidden = *HiddenResultFields.emplace_back(std::make_unique<TResultField>(*this));
    hidden.Expression.reset(CopyExpression(&expression));
    const std::string text = ExpressionToText(&expression);
    // A text of 300 characters keeps its first 255.
    hidden.ItemText = rtl::ShortString(std::string_view(text).substr(0, kMaxShortText));
    SetAggregateKind(hidden, hidden.ItemText);
}

}  // namespace zeltra
