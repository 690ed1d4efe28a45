#pragma once
// The shapes of condition nodes that the join and WHERE optimisers tell
// apart, and the moves they make on condition trees.
#include "engine/expr/evaluate/expression_preparation.h"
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

inline bool IsAndOr(const TExpToken& token) {
    return token.TokenClass == tokenclass::Binary &&
           (token.Opcode == opcode::And || token.Opcode == opcode::Or);
}

// The node takes over the content of its operand, whose own node goes.
inline void TakeOverOperand(TExpToken& node, TExpToken* operand) {
    TExpToken* parent = node.Parent;
    node.Assign(*operand);
    node.Parent = parent;
    for (TExpToken* child : {node.Operand1, node.Operand2})
        if (child != nullptr) child->Parent = &node;
    for (std::size_t i = 0; i < node.ArgumentCount(); ++i)
        if (TExpToken* argument = node.GetArgument(i)) argument->Parent = &node;
    operand->Operand1 = nullptr;
    operand->Operand2 = nullptr;
    operand->ClearArguments();
    FreeExpression(operand);
}

// ANDs the condition into the tree held at Root (which may hold none yet).
inline void AndInto(ExpressionHolder& root, ExpressionHolder condition) {
    TExpToken* tree = root.release();
    CombineWithAnd(tree, condition.release());
    root.reset(tree);
}

// A sub-tree handed out of its tree, which lets go of it.
inline ExpressionHolder Handed(TExpToken* token) {
    token->Parent = nullptr;
    return ExpressionHolder(token);
}

// Of an AND or OR whose operands were analysed: keeps the operand that
// stayed in the node's place; true when both moved (the node is freed).
inline bool CloseOverMovedOperands(TExpToken* node, bool leftMoved, bool rightMoved) {
    if (leftMoved) node->Operand1 = nullptr;
    if (rightMoved) node->Operand2 = nullptr;
    if (leftMoved && rightMoved) {
        FreeExpression(node);
        return true;
    }
    if (leftMoved) TakeOverOperand(*node, node->Operand2);
    if (rightMoved) TakeOverOperand(*node, node->Operand1);
    return false;
}

}  // namespace zeltra
