// The run of a prepared SELECT. A live result is the driver table's cursor
// with the WHERE clause made its filters again; a canned result table is
// emptied and built again row by row, so running a statement twice gives
// its rows once. Also the plan blocks that say which of the two it is and
// how the joins were ordered.
#include <string>

#include "engine/cursor/data_cursor.h"
#include "engine/expr/parse/expression_text.h"
#include "engine/foundation/text/plan_words.h"
#include "engine/sql/data_query.h"
#include "engine/sql/sql_messages.h"
#include "engine/sql/statement_kinds.h"

namespace zeltra {

namespace {

// Runs a prepared select along one of two paths. A live result only gets its plan text and WHERE
// filters, and its rows stay in the driver table. A canned one is emptied, has its filters and
// join order settled, and is then filled by the one row builder that fits the statement. Plan text
// is written along the way when it is wanted, but the join reordering happens with or without it,
// so the plan functions must not be skipped as mere reporting.
constexpr std::string_view kLineBreak = "\r\n";

std::string TableText(const TSourceTable& table) {
    return table.TableName.str() + " table (" + table.Alias.str() + ")";
}

}  // namespace

// Returns false when the row builder reports that it did not finish. Executed and RowsAffected are
// set even then, so the rows built so far remain as the result.
bool TDataQuery::ExecuteSelect() {
    StartRowStatement();
    TDataCursor& result = *ResultCursor;
    if (LiveResult) {
        PlanResultSetGeneration();
        if (HasWhere) {
            PlanWhereHeader();
            ApplyWhere(false);
        }
        RowsAffected = result.GetRecordCount();
        Executed = true;
        return true;
    }
    PlanResultSetGeneration();
    // Emptying positions the result anyway: dropping no filter would only position it once more.
    if (result.FilterCount() > 0) result.DropFilter(nullptr);
    result.EmptyTable();
    // The index chosen here is the one active while rows are added. BuildDistinctRows looks up
    // each new row by key before adding it, which needs the Distinct index to be active to find
    // duplicates.
    if (Distinct)
        result.SetIndexName(rtl::ShortString("Distinct"));
    else if (HasGroupBy && !OneGroupedRow)
        result.SetIndexName(rtl::ShortString("GroupBy"));
    else if (!OneGroupedRow && (NestingKind == nestingkind::InSubQuery || SetOperation != setoperation::None))
        result.SwitchIndex(kPhysicalOrder);
    else
        result.SwitchIndex(kPrimaryIndexSlot);
    if (HasWhere) {
        PlanWhereHeader();
        ApplyWhere(true);
    }
    // When the ORDER BY is read from an index of the driver table, the driver must stay where it
    // is: another table in its place would lose that order.
    if (HasJoins && !OrderByFromIndex) OptimizeJoinOrder();
    // This second pass works on the join order OptimizeJoinOrder has left, in which the driver may
    // be a different table from the one the first pass saw.
    if (HasWhere) ApplyWhere(false);
    if (PlanWanted() && HasJoinedRowCondition) {
        AddPlanHeading(sqltext::kPlanScanExpression);
        PlanConditionEntry(JoinedRowCondition.get(), sqltext::kPlanScanApplied);
    }
    if (PlanWanted() && HasJoins) {
        AddPlanHeading(sqltext::kPlanJoinExecution);
        AddPlanLine(JoinOptimizeCosts ? sqltext::kPlanCostsUsed : sqltext::kPlanCostsNotUsed);
        AddPlanLine(JoinOptimizeCosts ? sqltext::kPlanCostsUsedHint : sqltext::kPlanCostsNotUsedHint);
        AddPlanLine("");
    }
    // The order of these tests matters: SELECT DISTINCT COUNT(*) has both OneGroupedRow and
    // Distinct set, and must go to BuildAggregateRow.
    bool complete = false;
    if (OneGroupedRow)
        complete = BuildAggregateRow();
    else if (HasGroupBy)
        complete = BuildGroupedRows();
    else if (Distinct)
        complete = BuildDistinctRows();
    else if (SelectIdentity)
        complete = BuildIdentityRow();
    else
        complete = BuildRows();
    // Set operations are merged only into a whole result, not into one whose building was stopped.
    if (complete) MergeSetOperations();
    // BuildRows can append without repositioning the cursor, so the cursor is brought back in step
    // before it is moved to the start and its records are counted.
    result.ResyncCursor();
    result.SetIndexName(rtl::ShortString());
    result.SetToBegin();
    RowsAffected = result.GetRecordCount();
    Executed = true;
    return complete;
}

void TDataQuery::PlanResultSetGeneration() {
    if (!PlanWanted()) return;
    AddPlanHeading(sqltext::kPlanResultSetGeneration);
    // Names the index that gives the order, always one of the driver table's, so it suits only a
    // live result or an ORDER BY served by an index.
    const auto orderLine = [&](uint8_t indexNo) {
        const TSourceTable& driver = *FirstSourceTable();
        if (indexNo == kPrimaryIndexSlot) {
            AddPlanLine(std::string(sqltext::kPlanOrderedByPrimary) + driver.TableName.str());
        } else {
            AddPlanLine(std::string(sqltext::kPlanOrderedBySecondary) +
                        driver.Cursor->GetIndexDesc(indexNo).Name().str() + " for the table " +
                        driver.TableName.str());
        }
        AddPlanLine("");
    };
    if (LiveResult) {
        AddPlanLine(sqltext::kPlanLive);
        AddPlanLine("");
        AddPlanLine(sqltext::kPlanRows);
        AddPlanLine("");
        orderLine(OrderByFromIndex ? OrderByIndexNo : kPrimaryIndexSlot);
        return;
    }
    AddPlanLine(sqltext::kPlanCanned);
    AddPlanLine("");
    // OneGroupedRow is kept apart because it has no GROUP BY items to list.
    const bool grouped = HasGroupBy && !OneGroupedRow;
    if (OneGroupedRow) {
        AddPlanLine(sqltext::kPlanOneGroupedRow);
        AddPlanLine("");
    } else if (grouped) {
        AddPlanLine(sqltext::kPlanGroupedRows);
        AddPlanLine("");
        AddPlanLine(sqltext::kPlanGroupedBy);
        AddPlanLine("");
        for (const auto& item : GroupByItems)
            AddPlanLine(ResultCursor->GetFieldDef(item->ColumnNumber).Name().str());
        AddPlanLine("");
        if (HavingExpression) {
            AddPlanLine(sqltext::kPlanTheExpression);
            AddPlanLine("");
            AddPlanLine(ExpressionToText(HavingExpression.get()));
            AddPlanLine("");
            AddPlanLine(sqltext::kPlanHavingApplied);
            AddPlanLine("");
        }
    } else if (Distinct) {
        AddPlanLine(sqltext::kPlanDistinctRows);
        AddPlanLine("");
        AddPlanLine(sqltext::kPlanDistinctIndex);
        AddPlanLine("");
    } else {
        AddPlanLine(sqltext::kPlanRows);
        AddPlanLine("");
    }
    if (HasOrderBy && OrderByFromIndex) {
        orderLine(OrderByIndexNo);
    } else if (HasOrderBy) {
        AddPlanLine(OrderByNoCase ? sqltext::kPlanOrderedNoCase : sqltext::kPlanOrderedCase);
        AddPlanLine("");
        // With no source index to use, the sort keys are read from the result table's own primary
        // index.
        const TIndexDescriptor& primary = ResultCursor->GetIndexDesc(kPrimaryIndexSlot);
        for (int32_t k = 1; k <= primary.KeyFieldCount(); ++k) {
            const int16_t fieldNo = primary.KeyFieldNo(k);
            // The record ID and record hash can be parts of the key without being select columns,
            // so they are left out. A key of Name, City and record ID prints two lines.
            if (fieldNo == TFieldDefinition::kRecordIDFieldNo ||
                fieldNo == TFieldDefinition::kRecordHashFieldNo)
                continue;
            AddPlanLine(ResultCursor->GetFieldDef(fieldNo).Name().str() +
                        (primary.FieldDescending(k) ? " DESC" : " ASC"));
        }
        AddPlanLine("");
    } else if (grouped) {
        AddPlanLine(sqltext::kPlanOrderedByGrouping);
        AddPlanLine("");
    }
    if (!SetQueries.empty()) {
        AddPlanLine(sqltext::kPlanMerged);
        AddPlanLine("");
    }
}

// Tries other driver tables in turn and stops at the first order that passes the check below. A
// refused order is undone, so if none passes the joins stay as they were declared.
void TDataQuery::OptimizeJoinOrder() {
    const uint8_t before = GetJoinOptimizeLevel();
    if (PlanWanted()) {
        AddPlanHeading(sqltext::kPlanJoinOrdering);
        AddPlanLine(JoinOrderText());
        AddPlanLine("");
        if (!NoJoinOptimize) {
            AddPlanLine(sqltext::kPlanReorderAttempt);
            AddPlanLine(sqltext::kPlanReorderHint);
            AddPlanLine("");
        }
    }
    // The list is emptied for each execution, so tables tried in an earlier run do not count as
    // tried in this one.
    TriedDriverTables.clear();
    bool tried = false;
    bool kept = false;
    // There is at most one attempt per source table: three tables give three at most.
    for (std::size_t attempt = 0; attempt < SourceTables.size() && !kept; ++attempt) {
        if (!CanReorderJoins()) break;
        tried = true;
        // The candidate is fetched before ReorderJoins changes the order, and is recorded as tried
        // whether or not the new order is kept.
        TSourceTable* candidate = FindDriverCandidate();
        TSourceTable* replaced = ReorderJoins();
        TriedDriverTables.push_back(candidate);
        // From level 2 only 2 is accepted, from level 1 anything but 0, and from level 0 any
        // level. In each case the join conditions must also be resolvable in the new order.
        const uint8_t after = GetJoinOptimizeLevel();
        // A new order must lose nothing of the optimisation the declared one had.
        kept = (before != 2 || after == 2) && (before != 1 || after != 0) && JoinConditionsResolvable();
        if (!kept) RestoreDriverTable(*replaced);
    }
    if (!PlanWanted()) return;
    if (kept) {
        AddPlanHeading(sqltext::kPlanOptimizedJoinOrdering);
        AddPlanLine(JoinOrderText());
    } else {
        // The "not attempted" text needs both no attempt and NoJoinOptimize. If every attempt was
        // undone, or reordering was not possible, the plan calls the order optimal.
        AddPlanLine(!tried && NoJoinOptimize ? sqltext::kPlanJoinsNotAttempted : sqltext::kPlanJoinsOptimal);
    }
    AddPlanLine("");
}

// Describes the current order, so OptimizeJoinOrder calls it once before reordering and again
// after a new order is kept.
std::string TDataQuery::JoinOrderText() const {
    std::string text = "The driver table is the " + TableText(*FirstSourceTable());
    for (const auto& source : SourceTables)
        for (const auto& join : source->Joins) {
            const TSourceTable& right = join->Right;
            const std::string kind = JoinTypeText(join->Kind).str();
            std::string sentence = "The " + TableText(*source) + " is joined to the " + TableText(right);
            if (join->Kind == joinkind::Cartesian && !join->Condition) {
                sentence += " with a " + kind;
            } else if (join->Condition || right.Condition) {
                // The join's own condition and the one held by the right table are shown as a
                // single expression, joined by AND when both exist.
                sentence +=
                    " with the " + kind + " expression:" + std::string(kLineBreak) + std::string(kLineBreak);
                if (join->Condition) sentence += ExpressionToText(join->Condition.get());
                if (join->Condition && right.Condition) sentence += " AND ";
                if (right.Condition) sentence += ExpressionToText(right.Condition.get());
            } else {
                // A join of another kind with no condition on either side gets no sentence.
                continue;
            }
            text += std::string(kLineBreak) + std::string(kLineBreak) + sentence;
        }
    return text;
}

}  // namespace zeltra
