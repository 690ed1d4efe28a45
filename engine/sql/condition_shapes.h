#pragma once
// The shapes of condition nodes that the join and WHERE optimisers tell apart.
#include "engine/expr/expression_codes.h"
#include "engine/expr/expression_inspection.h"
#include "engine/expr/expression_tree.h"

namespace zeltra {

// =, <>, <, >, <= or >=, in its plain or its prepared string form.
inline bool IsComparison(const TExpToken& token) {
    return (token.TokenClass == tokenclass::Binary || token.TokenClass == tokenclass::Compare) &&
           token.Opcode >= opcode::Equal && token.Opcode <= opcode::LessOrEqual;
}

// A comparison with a column on both sides.
inline bool ComparesColumns(const TExpToken& token) {
    return IsComparison(token) && ExpressionHasColumn(token.Operand1) && ExpressionHasColumn(token.Operand2);
}

}  // namespace zeltra
