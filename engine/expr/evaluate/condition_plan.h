#pragma once
// A condition that a filter tests for every record, made of comparisons of
// a column with a constant joined by AND and OR, planned once for the tree:
// the plan of each comparison, and how their truths join as the general
// evaluation joins them. That evaluation takes an AND's or an OR's first
// operand first and stops where it decides (an AND's false, an OR's true),
// so the plan asks for a comparison's truth only where the evaluation would
// evaluate it: a comparison it passes over cannot raise (a NaN) there.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "engine/expr/evaluate/column_comparison_plan.h"
#include "engine/expr/expression_tree.h"

namespace zeltra {

class TConditionPlan {
public:
    // Nothing where a node of the tree is neither such a comparison nor an AND or an OR.
    static std::optional<TConditionPlan> For(TExpToken& Node);

    // Each comparison's plan, numbered from 0 in the order of the tree's text.
    std::span<const TColumnComparisonPlan> Comparisons() const { return comparisons_; }
    // The condition's truth, given Truth(N), comparison N's truth for the
    // record, or nothing where only the general evaluation answers; nothing
    // when a comparison it asks has none. Inline: asked for every record.
    template <typename Truth>
    std::optional<bool> Test(Truth&& truth) const {
        return TestStep(steps_.back(), truth);
    }

private:
    // A comparison (Opcode 0, Comparison its number), or an AND or an OR of
    // two earlier steps; the last step is the root.
    struct TStep {
        uint8_t Opcode = 0;
        uint16_t Comparison = 0;
        uint16_t First = 0;
        uint16_t Second = 0;
    };

    // The number of the step planned for Node, or nothing.
    std::optional<uint16_t> AddSteps(TExpToken& Node);

    template <typename Truth>
    std::optional<bool> TestStep(const TStep& step, Truth& truth) const {
        if (step.Opcode == 0) return truth(step.Comparison);
        const std::optional<bool> first = TestStep(steps_[step.First], truth);
        if (!first || *first != (step.Opcode == opcode::And)) return first;
        return TestStep(steps_[step.Second], truth);
    }

    std::vector<TColumnComparisonPlan> comparisons_;
    std::vector<TStep> steps_;
};

}  // namespace zeltra
