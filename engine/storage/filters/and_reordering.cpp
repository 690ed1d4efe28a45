// The order in which an AND chain is evaluated: its best condition first,
// since the conditions after it are tested only on the records it kept.
#include "engine/expr/evaluate/expression_preparation.h"
#include "engine/storage/storage_cursor.h"

namespace zeltra {

// A tie keeps the first condition, so equal conditions are not moved. With costs estimated, a
// cheaper second one still loses if no index serves it (level 0) while one serves the first.
TExpToken& TStorageCursor::BetterCondition(TExpToken& first, TExpToken& second, bool estimateCosts) {
    if (estimateCosts && first.EstimatedReadCost != second.EstimatedReadCost) {
        const bool secondCheaper = second.EstimatedReadCost < first.EstimatedReadCost;
        return secondCheaper && (second.OptimizeLevel != 0 || first.OptimizeLevel == 0) ? second : first;
    }
    return second.OptimizeLevel > first.OptimizeLevel ? second : first;
}

// Returns the best condition of the chain under the node. Anything but an AND, an OR included,
// counts as one condition and is not looked into.
TExpToken& TStorageCursor::FlattenAndChain(TExpToken& node, TExpToken& parent, bool estimateCosts) {
    node.Parent = &parent;
    // Depth below the chain's top, which is 1; the reordering compares these depths.
    node.OptimizerWorkValue = parent.OptimizerWorkValue + 1;
    if (node.TokenClass != tokenclass::Binary || node.Opcode != opcode::And) return node;
    TExpToken& first = FlattenAndChain(*node.Operand1, node, estimateCosts);
    TExpToken& second = FlattenAndChain(*node.Operand2, node, estimateCosts);
    return BetterCondition(first, second, estimateCosts);
}

bool TStorageCursor::ReorderAndConditions(TExpToken& node, bool estimateCosts) {
    node.OptimizerWorkValue = 1;
    if (node.TokenClass != tokenclass::Binary || node.Opcode != opcode::And) return false;
    TExpToken& leftBest = FlattenAndChain(*node.Operand1, node, estimateCosts);
    TExpToken& rightBest = FlattenAndChain(*node.Operand2, node, estimateCosts);
    const bool leftWins = &BetterCondition(leftBest, rightBest, estimateCosts) == &leftBest;
    bool changed = false;
    if (leftWins) {
        // With A best in (A AND B) AND C, A is at depth 3 and C at 2: the exchange gives (C AND B)
        // AND A, the swap A AND (C AND B).
        if (rightBest.OptimizerWorkValue < leftBest.OptimizerWorkValue) {
            ExchangeExpressionNodes(leftBest, rightBest);
            SwapExpressionOperands(node);
            changed = true;
        }
    } else if (leftBest.OptimizerWorkValue < rightBest.OptimizerWorkValue) {
        ExchangeExpressionNodes(leftBest, rightBest);
        changed = true;
    } else {
        SwapExpressionOperands(node);
        changed = true;
    }
    // Each operand is a chain of its own, its depths counted afresh. Both calls come before the
    // ||, which would otherwise skip the right one after a change.
    const bool leftChanged = ReorderAndConditions(*node.Operand1, estimateCosts);
    const bool rightChanged = ReorderAndConditions(*node.Operand2, estimateCosts);
    return changed || leftChanged || rightChanged;
}

}  // namespace zeltra
