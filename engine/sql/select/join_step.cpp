// A join step and its join filter. The step's condition is rewritten once
// per execution into a tree for the joined table's cursor: the joined
// table's columns stay columns, everything computed from the outer rows
// becomes a constant that keeps a link to the sub-tree it came from, so the
// filter is re-bound for the next outer row by folding those constants again
// (no parsing, verification or preparation per row). The joined table's
// column is put first, so the cursor's optimiser can answer the comparison
// from an index of the joined table.
#include <string>

#include "engine/cursor/data_cursor.h"
#include "engine/expr/evaluate/expression_preparation.h"
#include "engine/expr/verify/expression_verifier.h"
#include "engine/foundation/text/plan_words.h"
#include "engine/sql/data_query.h"
#include "engine/sql/select/condition_shapes.h"
#include "engine/sql/select/source_table.h"
#include "engine/sql/statement_kinds.h"
#include "engine/storage/filters/filter.h"

namespace zeltra {

namespace {

class TJoinConditionRewriter {
public:
    TJoinConditionRewriter(const TSourceTable& joined, const TEvaluation& evaluation)
        : joined_(joined), evaluation_(evaluation) {}

    ExpressionHolder Rewrite(TExpToken& node) {
        if (!ExpressionHasColumn(&node)) return Prepared(node);
        if (node.TokenClass == tokenclass::Unary) {
            ExpressionHolder copy = ShallowCopy(node);
            copy->Operand1 = Rewrite(*node.Operand1).release();
            return copy;
        }
        if (IsComparison(node)) return RewriteComparison(node);
        if (node.TokenClass == tokenclass::Binary) {
            ExpressionHolder copy = ShallowCopy(node);
            copy->Operand1 = Rewrite(*node.Operand1).release();
            copy->Operand2 = Rewrite(*node.Operand2).release();
            return copy;
        }
        if (node.TokenClass == tokenclass::Extended && IsOuter(node.GetArgument(0))) {
            ExpressionHolder copy = ShallowCopy(node);
            const TExpToken& reference = *node.GetArgument(0);
            for (std::size_t i = 0; i < node.ArgumentCount(); ++i)
                copy->SetArgument(i, Folded(reference, *node.GetArgument(i)).release());
            return copy;
        }
        return Prepared(node);
    }

private:
    ExpressionHolder RewriteComparison(TExpToken& node) {
        if (!ExpressionHasColumn(node.Operand1)) ReverseComparison(node);
        const TExpToken* left = FindFirstColumnToken(node.Operand1);
        const TExpToken* right = FindFirstColumnToken(node.Operand2);
        if (right != nullptr && left->SourceTable != right->SourceTable) {
            // The joined table's side first, the outer side as its value.
            ExpressionHolder copy = ShallowCopy(node);
            copy->Operand1 = Rewrite(*node.Operand2).release();
            copy->Operand2 = Folded(*node.Operand2, *node.Operand1).release();
            MirrorCompareOperator(*copy);
            copy->CaseInsensitive =
                IsCaseFunctionOfColumn(*node.Operand1) && IsCaseFunctionOfColumn(*node.Operand2);
            return copy;
        }
        if (left->SourceTable != &joined_) {
            // A test of the outer row only.
            ExpressionHolder copy = ShallowCopy(node);
            copy->Operand1 = Folded(*node.Operand1, *node.Operand1).release();
            copy->Operand2 = Folded(*node.Operand2, *node.Operand2).release();
            return copy;
        }
        return Prepared(node);
    }

    bool IsOuter(const TExpToken* argument) const {
        const TExpToken* column = FindFirstColumnToken(const_cast<TExpToken*>(argument));
        return column != nullptr && column->SourceTable != &joined_;
    }

    static ExpressionHolder ShallowCopy(const TExpToken& node) {
        ExpressionHolder copy(new TExpToken);
        copy->Assign(node);
        copy->Operand1 = nullptr;
        copy->Operand2 = nullptr;
        copy->ClearArguments();
        copy->Parent = nullptr;
        return copy;
    }

    // The sub-tree's value as a constant of reference's type, linked to the
    // sub-tree when it depends on an outer row.
    ExpressionHolder Folded(const TExpToken& reference, TExpToken& subTree) {
        ExpressionHolder constant = FoldConstantExpression(reference, subTree, evaluation_);
        if (ExpressionHasColumn(&subTree)) constant->FoldedFrom = &subTree;
        return constant;
    }

    ExpressionHolder Prepared(TExpToken& node) {
        return PrepareExpressionTree(node, evaluation_, {.NoPartialCompare = true, .CaseInsensitive = false});
    }

    const TSourceTable& joined_;
    const TEvaluation& evaluation_;
};

}  // namespace

TJoin::TJoin(TSourceTable& left, TSourceTable& right, ExpressionHolder condition, uint8_t kind)
    : Left(left), Kind(kind), Right(right), Condition(std::move(condition)) {}

TJoin::~TJoin() {
    try {
        DropFilter();
    } catch (const std::exception&) {
        // The cursor frees its filters when it closes.
    }
}

void TJoin::MergeCondition(uint8_t kind, ExpressionHolder condition) {
    if (!condition) return;
    Kind = kind;
    TExpToken* root = Condition.release();
    CombineWithAnd(root, condition.release());
    Condition.reset(root);
}

ExpressionHolder TJoin::RewriteCondition(TExpToken& token) {
    const TEvaluation evaluation = Left.Query.SourceEvaluation();
    return TJoinConditionRewriter(Right, evaluation).Rewrite(token);
}

void TJoin::DropFilter() {
    Right.LookedUp.InUse = false;
    TFilter* filter = std::exchange(Filter, nullptr);
    if (filter != nullptr && Right.Cursor) Right.Cursor->DropFilter(filter);
}

bool TJoin::RefreshFilter() {
    if (!Condition) return false;
    TDataQuery& query = Left.Query;
    TDataCursor& cursor = *Right.Cursor;
    const TEvaluation evaluation = query.SourceEvaluation();
    if (Filter != nullptr) {
        if (Right.LookedUp.InUse) Right.LookedUp.InUse = LookUp(evaluation);
        if (!Right.LookedUp.InUse) cursor.RefreshJoinFilter(*Filter, evaluation);
        return true;
    }
    Right.LookedUp.InUse = false;
    Right.KeptLookups.Restart();
    Filter = &cursor.AddFilter(
        *RewriteCondition(*Condition).release(), true,
        {.AfterOtherFilters = true, .EstimateCosts = query.JoinOptimizeCosts, .NoPartialCompare = true});
    OptimizeLevel = Filter->OptimizeLevel();
    if (query.PlanWanted()) {
        std::string line = std::string(Filter->Rewritten() ? "has been rewritten and is " : "is ") +
                           OptimizationLevelText(OptimizeLevel).str();
        if (query.JoinOptimizeCosts)
            line += " and is estimated to cost " + std::to_string(Filter->Tree()->EstimatedReadCost) +
                    " bytes per candidate row";
        query.PlanConditionNotes(Condition.get());
        query.PlanConditionEntry(Condition.get(), line);
    }
    cursor.ActivateFilter(Filter);
    // The filter stays active, so that a change of the table re-evaluates it
    // instead of reading the whole table for its deleted records.
    const bool lookUp = CanLookUp();
    if (lookUp) Filter->KeepNoEvaluations();
    Right.LookedUp.InUse = lookUp && LookUp(evaluation);
    return Right.LookedUp.InUse;
}

void TJoin::ShowConditionPlan() {
    if (ConditionPlanShown || !Right.Condition) return;
    ConditionPlanShown = true;
    TDataQuery& query = Left.Query;
    if (query.PlanWanted())
        query.PlanConditionEntry(Right.Condition.get(), "is " + OptimizationLevelText(0).str());
}

bool TJoin::FindJoined(bool fromLast) {
    // NULL equals NULL in the filter as in every expression: an outer row
    // whose key is NULL finds the joined records whose key is NULL.
    return fromLast ? Right.JoinLast() : Right.JoinFirst();
}

bool TJoin::Step(bool fromLast) {
    // Positioning Right again would lock and read its table once more for every outer row.
    const bool atBegin = RefreshFilter();
    ShowConditionPlan();
    const bool found = atBegin && !fromLast ? Right.JoinFromBegin() : FindJoined(fromLast);
    // An outer row without a joined record is kept, the joined table reading NULL.
    return found || Kind == joinkind::LeftOuter;
}

}  // namespace zeltra
