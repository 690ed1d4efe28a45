// The routines that read one clause element each. Every one marks the item
// start first, so that an element's text is its source from there to its
// last token, line breaks removed.
#include "engine/expr/expression_inspection.h"
#include "engine/expr/parse/expression_parser.h"
#include "engine/expr/verify/expression_verifier.h"
#include "engine/expr/verify/type_sets.h"
#include "engine/sql/data_query.h"
#include "engine/sql/query_statement.h"

namespace zeltra {

namespace {

using namespace parseoption;

constexpr std::size_t kMaxShortText = 255;

// An item longer than 255 characters keeps its beginning; only this text is cut, not the parsed
// tree.
rtl::ShortString ItemText(const TExpressionParser& parser) {
    return rtl::ShortString(std::string_view(parser.GetMarkedItemText()).substr(0, kMaxShortText));
}

}  // namespace

void TDataQuery::ParseSelectItem(TResultField& item) {
    TExpressionParser& parser = Parser();
    parser.MarkItemStart();
    item.Expression = parser.ParseExpression(Aggregates | Star | Predicates | Qualifiers);
    // An alias may come without AS. Any name counts then except INTO and FROM, which open the next
    // clause: in "SELECT a b FROM t" the column a gets the alias b.
    if (AcceptKeyword("AS") ||
        (parser.TokenIsName() && !parser.TokenIsKeyword("INTO") && !parser.TokenIsKeyword("FROM")))
        item.AliasToken = parser.ParsePrimary(Qualifiers);
    // Taken after the alias, so that the text covers it too, and before the branches below,
    // because SetAggregateKind is given this text.
    item.ItemText = ItemText(parser);
    TExpToken& expression = *item.Expression;
    if (expression.TokenClass == tokenclass::Column) {
        item.Computed = false;
        item.CorrelationName = expression.Qualifier;
        item.SetColumnName(expression.ColumnName);
    } else if (ExpressionHasAggregate(&expression)) {
        // An aggregate at the root, as in SUM(a), becomes the item's own kind. One deeper down, as
        // in SUM(a) + 1, is registered on its own and the item is computed from it.
        if (IsAggregateFunction(expression)) {
            SetAggregateKind(item, item.ItemText);
        } else {
            RegisterAggregates(expression);
            item.Computed = true;
            item.AggregateExpression = true;
            HasComputedColumns = true;
            HasAggregateExpressions = true;
        }
    } else {
        item.Computed = true;
        HasComputedColumns = true;
    }
    // The alias comes last so that it replaces the result name SetColumnName may have taken from
    // the column.
    if (item.AliasToken) {
        Verifier().CheckColumnToken(*item.AliasToken);
        item.ResultName = item.AliasToken->ColumnName;
        item.NameIsDerived = false;
    }
}

void TDataQuery::ParseTargetColumn(TUpdateField& item) {
    TExpressionParser& parser = Parser();
    parser.MarkItemStart();
    item.ColumnToken = parser.ParsePrimary(Qualifiers);
    // The check comes before the token's Qualifier and ColumnName are read below, since those
    // belong to a column token.
    Verifier().CheckColumnToken(*item.ColumnToken);
    item.ItemText = ItemText(parser);
    item.CorrelationName = item.ColumnToken->Qualifier;
    item.ColumnName = item.ColumnToken->ColumnName;
}

// The caller decides what the expression may hold: ParseInsert passes no Qualifiers, ParseUpdate
// does.
void TDataQuery::ParseValue(TUpdateValue& item, uint8_t permissions) {
    TExpressionParser& parser = Parser();
    parser.MarkItemStart();
    item.Expression = parser.ParseExpression(permissions);
    item.ItemText = ItemText(parser);
}

// Fills either the names or the number. "ORDER BY 2" leaves ColumnName empty and sets ColumnNumber
// to 2; a named column leaves ColumnNumber at 0.
void TDataQuery::ReadColumnOrPosition(TColumnOrPositionItem& item) {
    TExpToken& token = *item.Token;
    Verifier().CheckColumnOrConstantToken(token);
    if (token.TokenClass == tokenclass::Column) {
        item.CorrelationName = token.Qualifier;
        item.ColumnName = token.ColumnName;
        return;
    }
    Verifier().CheckIntegerType(token, false);
    item.ColumnNumber = static_cast<int16_t>(ExpressionValueAsInteger(token.DataType, token.Value()));
}

void TDataQuery::ParseGroupByItem(TGroupByField& item) {
    TExpressionParser& parser = Parser();
    parser.MarkItemStart();
    item.Token = parser.ParsePrimary(Qualifiers);
    item.ItemText = ItemText(parser);
    ReadColumnOrPosition(item);
}

void TDataQuery::ParseOrderByItem(TOrderByField& item) {
    TExpressionParser& parser = Parser();
    parser.MarkItemStart();
    item.Token = parser.ParsePrimary(Qualifiers);
    // ASC and ASCENDING are read without effect, as Descending is already 0. The direction is read
    // before ItemText is taken, so it is part of the text.
    if (AcceptKeyword("DESC") || AcceptKeyword("DESCENDING"))
        item.Descending = 1;
    else if (!AcceptKeyword("ASC"))
        AcceptKeyword("ASCENDING");
    item.ItemText = ItemText(parser);
    ReadColumnOrPosition(item);
}

// Neither Aggregates nor SubQueries is passed for a join condition.
ExpressionHolder TDataQuery::ParseJoinCondition() {
    return Parser().ParseExpression(Predicates | Parameters | Qualifiers);
}

ExpressionHolder TDataQuery::ParseCondition(bool allowSubQueries) {
    return Parser().ParseExpression(Predicates | Parameters | Qualifiers |
                                    (allowSubQueries ? parseoption::SubQueries : 0));
}

// Unlike the other two conditions, this one passes Aggregates and leaves out Parameters.
ExpressionHolder TDataQuery::ParseHavingCondition() {
    return Parser().ParseExpression(Aggregates | Predicates | Qualifiers);
}

}  // namespace zeltra
