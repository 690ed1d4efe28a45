/*
 * Plans the tree by a post-order walk: the steps of both operands are appended before the step
 * that joins them, so the root's step ends up last, where Test begins. One node that cannot be
 * planned gives up the whole tree.
 */
#include "engine/expr/evaluate/condition_plan.h"

#include <limits>

namespace zeltra {

std::optional<TConditionPlan> TConditionPlan::For(TExpToken& Node) {
    TConditionPlan plan;
    if (!plan.AddSteps(Node)) return std::nullopt;
    return plan;
}

std::optional<uint16_t> TConditionPlan::AddSteps(TExpToken& Node) {
    constexpr std::size_t kMaxSteps = std::numeric_limits<uint16_t>::max();
    if (steps_.size() >= kMaxSteps) return std::nullopt;
    TStep step;
    if (Node.TokenClass == tokenclass::Binary && (Node.Opcode == opcode::And || Node.Opcode == opcode::Or)) {
        if (Node.Operand1 == nullptr || Node.Operand2 == nullptr) return std::nullopt;
        const std::optional<uint16_t> first = AddSteps(*Node.Operand1);
        const std::optional<uint16_t> second = first ? AddSteps(*Node.Operand2) : std::nullopt;
        if (!second) return std::nullopt;
        // For a = 1 AND b = 2 the comparisons become steps 0 and 1, and the AND becomes step 2
        // with First 0 and Second 1.
        step = {.Opcode = Node.Opcode, .First = *first, .Second = *second};
    } else {
        std::optional<TColumnComparisonPlan> comparison = TColumnComparisonPlan::For(Node);
        if (!comparison) return std::nullopt;
        step.Comparison = static_cast<uint16_t>(comparisons_.size());
        comparisons_.push_back(*comparison);
    }
    steps_.push_back(step);
    return static_cast<uint16_t>(steps_.size() - 1);
}

}  // namespace zeltra
