// The run of a prepared statement: its nested queries first, then its own
// work by kind, timed, its rows counted, framed in the plan by a header and
// a footer. A statement that did not run to its end (a progress abort) gets
// no footer and keeps the time of its last complete run.
#include <algorithm>
#include <utility>

#include "engine/cursor/data_cursor.h"
#include "engine/expr/parse/expression_parser.h"
#include "engine/sql/data_query.h"
#include "engine/sql/plan_text.h"
#include "engine/sql/query_statement.h"
#include "engine/sql/sql_messages.h"
#include "engine/sql/statement_kinds.h"
#include "platform/os/system_info.h"

namespace zeltra {

namespace {

TPlanScope ScopeOf(const TDataQuery& query) {
    if (query.SetOperation != setoperation::None) return TPlanScope::SetOperation;
    return query.Outer != nullptr ? TPlanScope::SubQuery : TPlanScope::Statement;
}

}  // namespace

bool TDataQuery::Execute(TDataCursor*& resultCursor) {
    const uint32_t start = os::GetTicks();
    const TPlanScope scope = ScopeOf(*this);
    if (PlanWanted()) {
        const std::string text = scope == TPlanScope::Statement ? Parser().GetText() : StatementText;
        for (const std::string& line : PlanHeader(scope, SetOperation, text)) AddPlanLine(line);
    }
    for (const auto* nested : {&SubQueries, &SetQueries})
        for (const auto& query : *nested) {
            TDataCursor* nestedResult = nullptr;
            if (!query->Execute(nestedResult)) return false;
        }
    resultCursor = nullptr;
    bool complete = true;
    // One branch per statement kind.
    switch (Kind) {
        case statementkind::Select:
            complete = ExecuteSelect();
            resultCursor = ResultCursor;
            break;
        case statementkind::Insert:
            StartRowStatement();
            if (SubQueries.empty())
                ExecuteInsertValues();
            else
                complete = ExecuteInsertSelect();
            break;
        case statementkind::Update:
            StartRowStatement();
            complete = ExecuteUpdate();
            break;
        case statementkind::Delete:
            StartRowStatement();
            complete = ExecuteDelete();
            break;
        case statementkind::StartTransaction:
        case statementkind::Rollback:
        case statementkind::Commit:
            ExecuteTransactionStatement();
            break;
        default:
            ExecuteTableStatement(*ResultCursor);
            break;
    }
    if (!complete) return false;
    const uint32_t end = os::GetTicks();
    ExecutionTime = end > start ? (end - start) / 1000.0 : 0;
    if (PlanWanted())
        for (const std::string& line : PlanFooter(scope, RowsAffected, ExecutionTime)) AddPlanLine(line);
    return true;
}

void TDataQuery::StartRowStatement() {
    // Counted from nothing: a statement that fails before its first row kept none.
    RowsAffected = 0;
    FilterCostsKnown = false;
    FilterCostTotal = 0;
    // A step's filter stands on its joined table's cursor: when that is a
    // source table's, it goes with the cursor's other filters below, and the
    // cursor is positioned once for all of them.
    const bool refiltered = WhereRefiltersSources();
    const auto isSource = [&](const TSourceTable& table) {
        return std::ranges::any_of(SourceTables, [&](const auto& source) { return source.get() == &table; });
    };
    for (const auto& source : SourceTables)
        for (const auto& join : source->Joins) {
            if (isSource(join->Right))
                join->Filter = nullptr;
            else
                join->DropFilter();
            join->ConditionPlanShown = false;
        }
    for (const auto& source : SourceTables) {
        TDataCursor& cursor = *source->Cursor;
        // What the table shows unfiltered is left to the optimisable pass,
        // which works it out for the tables it gives no filter.
        if (refiltered && !cursor.IsRemote())
            cursor.FreeAllFilters();
        else
            cursor.DropFilter(nullptr);
        // With no filter left, the range goes without evaluating any.
        if (std::exchange(source->WalkRanged, false)) cursor.ResetRange();
    }
    SubQueryFilter = nullptr;
    CandidateRowCondition.reset();
    HasCandidateRowCondition = false;
    for (const auto& source : SourceTables) source->WhereCondition.reset();
    // A parameter's type is known once it is bound: what compares with one is typed again.
    if (Statement().ParamCount() > 0) {
        VerifyWhere(true);
        VerifyJoinedRowCondition(true);
        for (const auto& source : SourceTables)
            for (const auto& join : source->Joins)
                if (join->Condition) VerifyJoinCondition(*join->Condition, true);
        if (Kind == statementkind::Insert || Kind == statementkind::Update) VerifyTargetValues();
    }
    // INSERT VALUES reads no table.
    if (Kind != statementkind::Insert || !SubQueries.empty()) PlanTablesInvolved();
    RefreshIdentityTables();
}

}  // namespace zeltra
