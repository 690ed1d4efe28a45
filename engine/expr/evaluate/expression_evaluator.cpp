/*
 * Computes a tree by recursion: EvaluateExpression prepares a node and hands it by class to a
 * handler, which evaluates the operands it needs through the same function and then computes the
 * node from them. Values travel only through the nodes, so an operand must be evaluated before it
 * is read. Operators and comparisons try the same-type comparison first and fall back to the
 * general operators. A child that a handler requires is fetched through RequiredNode, directly or
 * by way of Argument, so its absence raises instead of being dereferenced.
 */
#include "engine/expr/evaluate/expression_evaluator.h"

#include "engine/expr/evaluate/evaluator_messages.h"
#include "engine/expr/expression_inspection.h"
#include "engine/expr/evaluate/expression_operators.h"
#include "engine/expr/evaluate/function_evaluation.h"
#include "engine/expr/evaluate/operand_values.h"
#include "engine/foundation/core/data_engine.h"
#include "engine/foundation/text/pattern_match.h"
#include "engine/foundation/values/field_type_codes.h"

namespace zeltra {

namespace {

void WriteBoolean(TExpToken& node, bool value) {
    WriteTruth(node, value);
    NormalizeBooleanResult(node);
}

[[noreturn]] void RaiseParseError(const std::string& detail) {
    GetDataEngine().RaiseError(ZELTRA_SQLPARSE, TErrorContext{.Detail = detail});
}

void EvaluateBinary(TExpToken& node, const TEvaluation& evaluation) {
    TExpToken& first = RequiredNode(node, node.Operand1);
    EvaluateExpression(first, evaluation);
    const bool isAnd = node.Opcode == opcode::And;
    // One test serves both operators: an AND stops when its first operand is false (false !=
    // true), an OR when it is true (true != false). The first operand's 16 bits then become the
    // result, and the second operand keeps whatever value it had.
    if ((isAnd || node.Opcode == opcode::Or) && IsTrue(first) != isAnd) {
        WriteValue<uint16_t>(node, ReadValue<uint16_t>(first));
        return NormalizeBooleanResult(node);
    }
    TExpToken& second = RequiredNode(node, node.Operand2);
    EvaluateExpression(second, evaluation);
    // An arithmetic opcode, AND and OR are no comparisons, so this returns false for them with
    // nothing written and the lines below take over.
    if (EvaluateSameTypeComparison(node.Opcode, first, second, node)) return;
    // Joining needs the whole evaluation, not just the locale, so two texts part ways here; a text
    // added to another kind goes on to the arithmetic operators.
    if (node.Opcode == opcode::Add && KindOf(first) == ValueKind::Text && KindOf(second) == ValueKind::Text)
        return JoinTexts(node, first, second, evaluation);
    EvaluateBinaryOperator(node.Opcode, first, second, evaluation.Locale, node);
}

// Both operands are required before either is evaluated, so an incomplete node raises without a
// column being fetched. The node's partial length and case flag reach only the string comparison
// at the end, not the two comparisons tried before it.
void EvaluateCompare(TExpToken& node, const TEvaluation& evaluation) {
    TExpToken& first = RequiredNode(node, node.Operand1);
    TExpToken& second = RequiredNode(node, node.Operand2);
    EvaluateExpression(first, evaluation);
    EvaluateExpression(second, evaluation);
    if (EvaluateSameTypeComparison(node.Opcode, first, second, node)) return;
    if (KindOf(first) != ValueKind::Text)
        return EvaluateBinaryOperator(node.Opcode, first, second, evaluation.Locale, node);
    // Limited before the cast, because a plain cast would wrap: 70,000 becomes 65,535 here instead
    // of 4,464.
    const auto partialLength = static_cast<uint16_t>(std::min<uint32_t>(node.PartialLength, UINT16_MAX));
    EvaluateStringComparison(node.Opcode, partialLength, node.CaseInsensitive, first, second, node,
                             evaluation.Locale);
}

bool LikeMatches(const TExpToken& node, const TEvaluation& evaluation) {
    const TExpToken& value = EvaluatedArgument(node, 0, evaluation);
    const TExpToken& pattern = EvaluatedArgument(node, 1, evaluation);
    // The escape is a constant the parser made, so it is read, not evaluated.
    const TExpToken* escapeNode = node.GetArgument(2);
    const char escape = escapeNode != nullptr ? static_cast<char>(ReadValue<uint8_t>(*escapeNode)) : '\0';
    // A NULL on either side is no match. EvaluateExtended inverts afterwards, so the same NULL
    // makes NOT LIKE true.
    if (value.IsNull || pattern.IsNull) return false;
    return LikeMatch(evaluation.Locale, TextValue(value), TextValue(pattern), escape);
}

// The comparisons write into the node itself, as the operators of the
// language do; a pair they do not compare leaves the FALSE written first.
bool Compares(uint8_t comparison, const TExpToken& first, const TExpToken& second, TExpToken& node,
              const TEvaluation& evaluation) {
    WriteTruth(node, false);
    EvaluateBinaryOperator(comparison, first, second, evaluation.Locale, node);
    return IsTrue(node);
}

bool InList(TExpToken& node, const TEvaluation& evaluation) {
    const TExpToken& value = EvaluatedArgument(node, 0, evaluation);
    // Items are evaluated one by one up to the first match, the value only once before them. By
    // the rule for Equal two NULLs match, so a NULL value is found in a list that holds a NULL; a
    // list without items finds nothing.
    for (std::size_t i = 1; i < node.ArgumentCount(); ++i) {
        if (Compares(opcode::Equal, value, EvaluatedArgument(node, i, evaluation), node, evaluation))
            return true;
    }
    return false;
}

bool InSubQuery(TExpToken& node, const TEvaluation& evaluation) {
    // Only checked for presence, not evaluated: the context runs the query when it is asked for
    // the count.
    RequiredNode(node, node.GetArgument(1));
    // The sub-query compares with the outer value of this row, left in argument 0.
    EvaluatedArgument(node, 0, evaluation);
    if (evaluation.Context == nullptr)
        GetDataEngine().RaiseError(ZELTRA_SQLEXEC,
                                   TErrorContext{.Detail = std::string(evalmsg::SubQueryWithoutStatement)});
    return evaluation.Context->SubQueryRecordCount(node) != 0;
}

// All three arguments are evaluated, even when the lower bound already fails. Both bounds are
// inclusive, and they are not swapped: 7 BETWEEN 9 AND 5 is false. The node holds each
// comparison's result in turn until EvaluateExtended writes the final one.
bool Between(TExpToken& node, const TEvaluation& evaluation) {
    const TExpToken& value = EvaluatedArgument(node, 0, evaluation);
    const TExpToken& low = EvaluatedArgument(node, 1, evaluation);
    const TExpToken& high = EvaluatedArgument(node, 2, evaluation);
    return Compares(opcode::GreaterOrEqual, value, low, node, evaluation) &&
           Compares(opcode::LessOrEqual, value, high, node, evaluation);
}

// Each negated opcode shares its positive form's work and inverts the answer through !=: a match
// under NotLike is true != true, hence FALSE. WriteBoolean comes last because the helpers may have
// used the node for their own comparisons.
void EvaluateExtended(TExpToken& node, const TEvaluation& evaluation) {
    switch (node.Opcode) {
        case opcode::Like:
        case opcode::NotLike:
            return WriteBoolean(node, LikeMatches(node, evaluation) != (node.Opcode == opcode::NotLike));
        case opcode::InList:
        case opcode::NotInList:
            return WriteBoolean(node, InList(node, evaluation) != (node.Opcode == opcode::NotInList));
        case opcode::InSubQuery:
        case opcode::NotInSubQuery:
            return WriteBoolean(node, InSubQuery(node, evaluation) != (node.Opcode == opcode::NotInSubQuery));
        case opcode::Between:
        case opcode::NotBetween:
            return WriteBoolean(node, Between(node, evaluation) != (node.Opcode == opcode::NotBetween));
        default:
            return;
    }
}

void EvaluateColumn(TExpToken& node, const TEvaluation& evaluation) {
    if (evaluation.FetchColumn == nullptr)
        RaiseParseError(evalmsg::ColumnSpecifiedIllegally(std::string_view(node.ColumnName)));
    evaluation.FetchColumn(evaluation.Context, evaluation.Record, node);
}

void EvaluateFunction(TExpToken& node, const TEvaluation& evaluation) {
    if (IsAggregateFunction(node)) {
        // Rows are accumulated by the SQL engine; here the node takes the row's value.
        node.AssignValue(EvaluatedArgument(node, 0, evaluation));
        // The node takes nothing from this second argument; it is evaluated so that its own node
        // holds the value for this record.
        if (node.Opcode == opcode::List && node.GetArgument(1) != nullptr)
            EvaluatedArgument(node, 1, evaluation);
        return;
    }
    if (node.Opcode == opcode::CustomFunction) return EvaluateCustomFunction(node, evaluation);
    // The groups are asked in turn, and the first that answers true ends the search; what none of
    // them takes goes to the table functions.
    if (EvaluateStringFunction(node, evaluation) || EvaluateNumericFunction(node, evaluation) ||
        EvaluateDateTimeFunction(node, evaluation) || EvaluateConditionalFunction(node, evaluation))
        return;
    EvaluateTableFunction(node, evaluation);
}

}  // namespace

// The error quotes the parent's text, as there is no child to quote.
TExpToken& RequiredNode(const TExpToken& node, TExpToken* child) {
    if (child == nullptr) RaiseParseError(evalmsg::IncompleteNode(node.Text));
    return *child;
}

TExpToken& Argument(const TExpToken& node, std::size_t index) {
    return RequiredNode(node, node.GetArgument(index));
}

// The reference is to the argument's own node, so its value holds only until that node is
// evaluated again.
TExpToken& EvaluatedArgument(const TExpToken& node, std::size_t index, const TEvaluation& evaluation) {
    TExpToken& argument = Argument(node, index);
    EvaluateExpression(argument, evaluation);
    return argument;
}

void EvaluateExpression(TExpToken& Token, const TEvaluation& Evaluation) {
    Token.RangeClamped = false;
    // This first switch only sorts out the nodes with nothing to compute, so that a constant
    // returns before its NULL flag or its buffer is touched.
    switch (Token.TokenClass) {
        case tokenclass::Unary:
        case tokenclass::Binary:
        case tokenclass::Compare:
        case tokenclass::Extended:
        case tokenclass::Column:
        case tokenclass::Function:
            break;
        default:
            // Constants keep their value.
            return;
    }
    // Drops the flag left by the previous record; a handler whose result is NULL has to set it
    // again.
    Token.IsNull = false;
    // A value computed here needs room even where the node's data size is 0
    // (NOT of NULL takes the NULL's size); the size itself stays as typed.
    if (Token.Value() == nullptr) Token.SetBufferCapacity(TExpToken::kMinBufferCapacity);
    switch (Token.TokenClass) {
        case tokenclass::Unary: {
            TExpToken& operand = RequiredNode(Token, Token.Operand1);
            EvaluateExpression(operand, Evaluation);
            return EvaluateUnaryOperator(Token.Opcode, operand, Token);
        }
        case tokenclass::Binary:
            return EvaluateBinary(Token, Evaluation);
        case tokenclass::Compare:
            return EvaluateCompare(Token, Evaluation);
        case tokenclass::Extended:
            return EvaluateExtended(Token, Evaluation);
        case tokenclass::Column:
            return EvaluateColumn(Token, Evaluation);
        // Only Function can arrive here, since the first switch has already returned for any class
        // not named in it.
        default:
            return EvaluateFunction(Token, Evaluation);
    }
}

}  // namespace zeltra
