// The single-table parts of WHERE at every execution, in two passes. The
// optimisable pass makes a filter of every part an index of its table
// serves, before the join ordering and before any row is read, so each
// table is narrowed to a records bitmap first. The remaining pass takes the
// rest: on a query without joins it is tested on each candidate row; with
// joins it becomes a filter (one scan of its table) only when that scan
// costs no more than the optimised filters together, and is otherwise tested
// on each row of the driver table before its joins when it is the driver's,
// on each joined row when it is another table's. A part on the joined
// side of an outer join is never a filter: it must remove the outer rows
// whose joined columns are NULL, which a filter on the joined table cannot.
// A part is prepared once per execution (its tree holds the parameter
// values): the optimisable pass hands the parts it leaves to the remaining
// pass as it prepared them. A WHERE whose columns are all of the first table,
// resolved by an earlier execution, is that table's part whole, without its
// names being compared node by node again.
//
// The previous execution's filters were freed without the tables being
// worked out as they show unfiltered: in physical order that is every
// record not deleted, found by reading the whole table once one is. Only the
// tables the optimisable pass gives no filter are worked out, at its end. An
// execution that fails before then leaves its tables as they are: only the
// statement reads them, and its next execution frees their filters again.
#include <algorithm>
#include <string>

#include "engine/cursor/data_cursor.h"
#include "engine/expr/evaluate/expression_preparation.h"
#include "engine/expr/expression_inspection.h"
#include "engine/expr/parse/expression_text.h"
#include "engine/foundation/text/plan_words.h"
#include "engine/sql/data_query.h"
#include "engine/sql/select/condition_shapes.h"
#include "engine/sql/select/walk_key_run.h"
#include "engine/sql/sql_messages.h"
#include "engine/sql/statement_kinds.h"
#include "engine/storage/filters/filter.h"

namespace zeltra {

namespace {

std::string TableText(const TSourceTable& table) {
    return table.TableName.str() + " table (" + table.Alias.str() + ")";
}

// A filter evaluates its tree without the statement: an IN sub-query in it
// would find no rows. Such a condition is tested on the candidate rows.
bool HasSubQuery(const TExpToken* token) {
    if (token == nullptr) return false;
    if (token->Opcode == opcode::InSubQuery || token->Opcode == opcode::NotInSubQuery) {
        if (token->TokenClass == tokenclass::Extended) return true;
    }
    if (HasSubQuery(token->Operand1) || HasSubQuery(token->Operand2)) return true;
    for (std::size_t i = 0; i < token->ArgumentCount(); ++i)
        if (HasSubQuery(token->GetArgument(i))) return true;
    return false;
}

// A live result's cursor is the caller's, its range too, but for the rows
// of an INSERT; the aggregate shortcut and joins search the tables by other
// keys than the walk's.
bool MayRangeSourceWalks(const TDataQuery& query) {
    return query.Kind == statementkind::Select && !query.HasJoins && !query.AggregateShortcut &&
           (!query.LiveResult || query.NestingKind == nestingkind::InsertSource);
}

// A walk by the cursor's index starts at and stops past the run of its keys
// the filter keeps the records to, not at the index's ends. Set while the
// filter is not yet active, the range costs no second evaluation of the filters.
void RangeWalkToFilter(TSourceTable& table, const TFilter& filter) {
    TDataCursor& cursor = *table.Cursor;
    if (filter.Tree() == nullptr || cursor.ActiveIndex() == kPhysicalOrder || cursor.RangeActive()) return;
    TKeyBuffer low;
    TKeyBuffer high;
    if (!WalkKeyRun(cursor, *filter.Tree(), low.data(), high.data())) return;
    cursor.SetRange(true, low.data(), 0, high.data(), 0);
    // Each step inside a range tests its bound, which costs more than passing
    // over a key the filter does not let through: the range pays only when
    // the walk would pass over many more keys outside it than it has. With
    // no filter active yet, the range's positions count its keys.
    const int32_t inside = cursor.RangeEndPosition() - cursor.RangeStartPosition() + 1;
    if (cursor.RangeStartPosition() > 0 && cursor.GetTableRecordCount() - inside < 2 * inside)
        return cursor.ResetRange();
    table.WalkRanged = true;
}

// The first source table when every column of Tree is already resolved to
// it under its alias and Tree holds no sub-query and no column of another
// query: the split by tables would find Tree a condition of that table
// alone, comparing names at every node. Otherwise none.
TSourceTable* SoleResolvedTable(const TDataQuery& query, const TExpToken& tree) {
    TSourceTable* const first = query.FirstSourceTable();
    if (first == nullptr) return nullptr;
    bool columns = false;
    bool other = false;
    const auto visit = [&](const auto& self, const TExpToken* node) -> void {
        if (node == nullptr || other) return;
        switch (node->TokenClass) {
            case tokenclass::Column:
                columns = true;
                other = node->SourceTable != first || (node->Query != nullptr && node->Query != &query) ||
                        node->Qualifier.view() != first->Alias.view();
                return;
            case tokenclass::Extended:
            case tokenclass::Function:
                if (node->Opcode == opcode::InSubQuery || node->Opcode == opcode::NotInSubQuery) other = true;
                break;
            case tokenclass::Unary:
            case tokenclass::Binary:
            case tokenclass::Compare:
                break;
            default:
                other = !node->Qualifier.empty();
                return;
        }
        self(self, node->Operand1);
        self(self, node->Operand2);
        for (std::size_t i = 0; i < node->ArgumentCount(); ++i) self(self, node->GetArgument(i));
    };
    visit(visit, &tree);
    return columns && !other ? first : nullptr;
}

}  // namespace

void TDataQuery::PlanTablesInvolved() {
    for (const auto& source : SourceTables) source->Cursor->Refresh();
    if (!PlanWanted()) return;
    AddPlanLine(sqltext::kPlanTablesInvolved);
    AddPlanLine(std::string(sqltext::kPlanTablesInvolved.size(), '-'));
    AddPlanLine("");
    for (const auto& source : SourceTables) {
        AddPlanLine(source->TableName.str() + " (" + source->Alias.str() +
                    (source->Exclusive ? ") table opened exclusive, has " : ") table opened shared, has ") +
                    std::to_string(source->Cursor->GetTableRecordCount()) + " rows");
    }
    AddPlanLine("");
}

void TDataQuery::PlanConditionNotes(const TExpToken* condition) const {
    if (ExpressionHasTextSearch(condition)) {
        AddPlanLine(sqltext::kPlanTextSearchNote);
        AddPlanLine("");
    }
    if (ExpressionHasNot(condition)) {
        AddPlanLine(sqltext::kPlanNotNote);
        AddPlanLine("");
    }
}

void TDataQuery::PlanConditionEntry(const TExpToken* condition, std::string_view line) const {
    AddPlanLine(sqltext::kPlanTheExpression);
    AddPlanLine("");
    AddPlanLine(ExpressionToText(condition));
    AddPlanLine("");
    AddPlanLine(line);
    AddPlanLine("");
}

void TDataQuery::PlanWhereHeader() {
    if (!PlanWanted()) return;
    AddPlanLine(sqltext::kPlanWhereExecution);
    AddPlanLine(std::string(sqltext::kPlanWhereExecution.size(), '-'));
    AddPlanLine("");
    PlanConditionNotes(WhereExpression.get());
}

bool TDataQuery::WhereRefiltersSources() const {
    // Exactly the statements whose execution runs the optimisable pass.
    return HasWhere && WhereExpression && !LiveResult &&
           (Kind == statementkind::Select || Kind == statementkind::Update || Kind == statementkind::Delete);
}

void TDataQuery::SettleUnfilteredSources() {
    for (const auto& source : SourceTables) {
        TDataCursor& cursor = *source->Cursor;
        if (cursor.IsRemote() || std::ranges::any_of(cursor.Filters(), [](const auto& f) { return f->Active(); }))
            continue;
        cursor.DropFilter(nullptr);
    }
}

void TDataQuery::ApplyWhere(bool optimisablePass) {
    if (!WhereExpression) return;
    const auto applyWhole = [&] {
        if (TSourceTable* table = SoleResolvedTable(*this, *WhereExpression))
            return ApplyTableCondition(optimisablePass, *WhereExpression, *table);
        ApplyWhereToTables(optimisablePass, *WhereExpression);
    };
    if (optimisablePass) {
        deferredConditions_.emplace();
        applyWhole();
        SettleUnfilteredSources();
        return;
    }
    if (!deferredConditions_) return applyWhole();
    // A part's tree holds this execution's parameter values: it is taken as
    // the optimisable pass prepared it, not split off and prepared again.
    std::vector<TDeferredCondition> deferred = std::move(*deferredConditions_);
    deferredConditions_.reset();
    for (TDeferredCondition& part : deferred)
        ApplyPreparedCondition(false, *part.Condition, *part.Table, std::move(part.Tree));
}

void TDataQuery::ApplyWhereToTables(bool optimisablePass, TExpToken& token) {
    rtl::ShortString names;
    if (GetExpressionTables(*this, names, 255, &token)) {
        if (token.TokenClass == tokenclass::Extended || token.TokenClass == tokenclass::Function)
            RaiseExecutionError(sqltext::kTableFilterError);
        for (TExpToken* operand : {token.Operand1, token.Operand2})
            if (operand != nullptr) ApplyWhereToTables(optimisablePass, *operand);
        return;
    }
    // A bare column or constant is a condition like any other: of its table,
    // or, without columns, of the driver table, where it is evaluated once.
    TSourceTable* table = FindSourceTable(names);
    if (table == nullptr)
        RaiseExecutionError(std::string(sqltext::kUndefinedWhereNameStart) + names.str() +
                            std::string(sqltext::kUndefinedWhereNameEnd));
    ApplyTableCondition(optimisablePass, token, *table);
}

void TDataQuery::ApplyTableCondition(bool optimisablePass, TExpToken& condition, TSourceTable& table) {
    ApplyPreparedCondition(optimisablePass, condition, table, PreparedWherePart(condition, table));
}

TWherePartTree TDataQuery::PreparedWherePart(TExpToken& condition, TSourceTable& table) {
    // A live result's filters are on the cursor the caller is handed, and
    // outlive no statement of theirs; a remote cursor's are the server's.
    const TDataCursor& cursor = *table.Cursor;
    return KeptWhereParts.Prepare(condition, SourceEvaluation(), !LiveResult && !cursor.IsRemote(),
                                  cursor.Filters());
}

void TDataQuery::ApplyPreparedCondition(bool optimisablePass, TExpToken& condition, TSourceTable& table,
                                        TWherePartTree tree) {
    TDataCursor& cursor = *table.Cursor;
    // The line is made only for a plan.
    const auto planEntry = [&](const auto& line) {
        if (PlanWanted()) PlanConditionEntry(&condition, line());
    };
    // The whole condition's figures are read only by a plan and a join order.
    const bool wholeFigures = PlanWanted() || HasJoins;
    const auto addFilter = [&](TWherePartTree tree, bool levelsMarked) -> TFilter& {
        const TFilterOptions options{.EstimateCosts = true,
                                     .ChainEstimatesOnly = !wholeFigures,
                                     .LevelsMarked = levelsMarked,
                                     .NoPartialCompare = true};
        if (tree.Lent()) return cursor.AddFilter(*tree, false, options);
        return cursor.AddFilter(*tree.Take().release(), true, options);
    };
    const auto keep = [&](TFilter& filter) {
        if (MayRangeSourceWalks(*this) && !cursor.IsRemote()) RangeWalkToFilter(table, filter);
        if (wholeFigures) {
            FilterCostsKnown = true;
            FilterCostTotal += filter.Tree()->EstimatedReadCost;
        }
        planEntry([&] {
            return std::string(filter.Rewritten() ? "has been rewritten and is " : "is ") +
                   OptimizationLevelText(filter.OptimizeLevel()).str() + ", covers " +
                   std::to_string(filter.Tree()->EstimatedRecordCount) + " rows or index keys, costs " +
                   std::to_string(filter.Tree()->EstimatedReadCost) + " bytes, and will be applied to the " +
                   TableText(table) + " before any joins";
        });
        cursor.ActivateFilter(&filter);
    };
    const auto outerTarget = [&] {
        if (!HasJoins || !IsJoinedInChain(joinkind::LeftOuter, table)) return false;
        planEntry([&] {
            return "will be applied to each candidate row in the result set as the result set is generated "
                   "due to the " +
                   TableText(table) + " being the target of an OUTER join";
        });
        return true;
    };
    const auto toCandidateRows = [&](TWherePartTree tree) {
        planEntry([&] {
            return "is " + OptimizationLevelText(0).str() + " and will be applied to each candidate row in the " +
                   TableText(table) + " as the result set is generated";
        });
        AddCandidateRowCondition(tree.Take());
    };
    // The driver's columns stay the same across the joined rows of one of its rows: a condition on them
    // alone passes or fails those rows together, so it is tested before the joins search the tables below.
    const auto toDriverRows = [&](TWherePartTree tree) {
        planEntry([&] {
            return "is " + OptimizationLevelText(0).str() + " and will be applied to each row of the " +
                   TableText(table) + " before its joins";
        });
        AndInto(table.WhereCondition, tree.Take());
    };

    const auto toRemainingPass = [&] {
        if (deferredConditions_) deferredConditions_->push_back({&condition, &table, std::move(tree)});
    };

    // A live result is the table's own cursor: every condition must be a filter there.
    if (LiveResult) return keep(addFilter(std::move(tree), false));
    if (HasSubQuery(&condition)) {
        if (optimisablePass) return toRemainingPass();
        return toCandidateRows(std::move(tree));
    }
    // The filter made below takes the levels marked here.
    const bool optimisable = cursor.GetOptimizeLevel(*tree) > 0;
    if (optimisable != optimisablePass) {
        if (optimisablePass) toRemainingPass();
        return;  // the other pass applies it
    }
    // The aggregate shortcut reads the table's cursor too, but runs both
    // passes: each condition is a filter once, in its own pass.
    if (AggregateShortcut) return keep(addFilter(std::move(tree), true));
    if (optimisablePass || HasJoins) {
        if (outerTarget()) return AddCandidateRowCondition(tree.Take());
        TFilter& filter = addFilter(std::move(tree), true);
        if (optimisablePass || !FilterCostsKnown || filter.Tree()->EstimatedReadCost <= FilterCostTotal)
            return keep(filter);
        // One scan of the table would cost more than the optimised filters together.
        cursor.DropFilter(&filter);
        tree = PreparedWherePart(condition, table);
        if (&table == FirstSourceTable() && ExpressionHasColumn(&*tree)) return toDriverRows(std::move(tree));
    }
    toCandidateRows(std::move(tree));
}

bool TDataQuery::EvaluateJoinedRowCondition() {
    return !HasJoinedRowCondition || EvaluateSourceCondition(*JoinedRowCondition);
}

bool TDataQuery::EvaluateCandidateRowCondition() {
    return !HasCandidateRowCondition || EvaluateSourceCondition(*CandidateRowCondition);
}

}  // namespace zeltra
