// The functions that deliver a value converted into the node's own type: CAST
// and the conditionals, which evaluate only the branch they choose.
#include "engine/expr/evaluate/expression_operators.h"
#include "engine/expr/functions/extract_and_cast.h"
#include "engine/expr/evaluate/function_evaluation.h"
#include "engine/expr/evaluate/operand_values.h"

namespace zeltra {

namespace {

void Take(TExpToken& node, TExpToken& branch, const TEvaluation& evaluation) {
    EvaluateExpression(branch, evaluation);
    AssignConvertedValue(node, branch);
}

void Coalesce(TExpToken& node, const TEvaluation& evaluation) {
    for (std::size_t i = 0; i < node.ArgumentCount(); ++i) {
        TExpToken& argument = EvaluatedArgument(node, i, evaluation);
        if (!argument.IsNull) return AssignConvertedValue(node, argument);
    }
    MakeNull(node);
}

void NullIf(TExpToken& node, const TEvaluation& evaluation) {
    const TExpToken& first = EvaluatedArgument(node, 0, evaluation);
    const TExpToken& second = EvaluatedArgument(node, 1, evaluation);
    // The comparison goes into the boolean node the verifier appended for it.
    TExpToken& equal = Argument(node, 2);
    WriteValue<uint16_t>(equal, 0);
    EvaluateBinaryOperator(opcode::Equal, first, second, evaluation.Locale, equal);
    if (IsTrue(equal)) return MakeNull(node);
    node.IsNull = false;
    node.AssignValue(first);
}

// Conditions in argument 0, results in argument 1; a result past the last
// condition is the ELSE value.
void Case(TExpToken& node, const TEvaluation& evaluation) {
    const TExpToken& conditions = Argument(node, 0);
    const TExpToken& results = Argument(node, 1);
    for (std::size_t i = 0; i < conditions.ArgumentCount(); ++i) {
        if (IsTrue(EvaluatedArgument(conditions, i, evaluation)))
            return Take(node, Argument(results, i), evaluation);
    }
    if (results.ArgumentCount() > conditions.ArgumentCount())
        Take(node, Argument(results, conditions.ArgumentCount()), evaluation);
}

}  // namespace

bool EvaluateConditionalFunction(TExpToken& node, const TEvaluation& evaluation) {
    switch (node.Opcode) {
        case opcode::Cast:
            AssignConvertedValue(node, EvaluatedArgument(node, 0, evaluation));
            return true;
        case opcode::If:
            // A NULL condition counts by the value its buffer holds.
            Take(node, Argument(node, IsTrue(EvaluatedArgument(node, 0, evaluation)) ? 1 : 2), evaluation);
            return true;
        case opcode::IfNull:
            Take(node, Argument(node, EvaluatedArgument(node, 0, evaluation).IsNull ? 1 : 2), evaluation);
            return true;
        case opcode::Coalesce:
            Coalesce(node, evaluation);
            return true;
        case opcode::NullIf:
            NullIf(node, evaluation);
            return true;
        case opcode::Case:
            Case(node, evaluation);
            return true;
        case opcode::CaseConditions:
        case opcode::CaseResults:
            for (std::size_t i = 0; i < node.ArgumentCount(); ++i) EvaluatedArgument(node, i, evaluation);
            return true;
        default:
            return false;
    }
}

}  // namespace zeltra
