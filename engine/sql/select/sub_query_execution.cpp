// An IN sub-query seen from its outer statement. The sub-query's result is
// built once per run of the outer statement; for each outer row it is only
// filtered by the outer value, and the rows left are counted.
#include <string>

#include "engine/cursor/data_cursor.h"
#include "engine/expr/evaluate/evaluator_messages.h"
#include "engine/expr/evaluate/expression_preparation.h"
#include "engine/expr/parse/expression_text.h"
#include "engine/foundation/text/plan_words.h"
#include "engine/sql/data_query.h"
#include "engine/sql/sql_messages.h"
#include "engine/storage/filters/filter.h"

namespace zeltra {

int64_t TDataQuery::SubQueryRecordCount(TExpToken& node) {
    TExpToken* column = node.GetArgument(1);
    if (column == nullptr || column->Query == nullptr) RaiseExecutionError(evalmsg::SubQueryWithoutStatement);
    return column->Query->ExecuteSubQuery(node);
}

int64_t TDataQuery::ExecuteSubQuery(TExpToken& condition) {
    TDataCursor& result = *ResultCursor;
    // The outer value, computed by the evaluator for this row, in the type of the result's column.
    const TFieldDefinition& def = result.GetFieldDefAt(1);
    TExpToken reference;
    reference.TokenClass = tokenclass::Column;
    reference.DataType = def.FieldType();
    reference.SubType = def.SubType();
    reference.SetDataSize(def.StorageSize());
    reference.Scale = def.Decimals();
    TExpToken outer;
    outer.Assign(*condition.GetArgument(0));
    outer.TokenClass = tokenclass::Constant;
    outer.Operand1 = nullptr;
    outer.Operand2 = nullptr;
    outer.ClearArguments();
    const ExpressionHolder value = FoldConstantExpression(reference, outer, SourceEvaluation());
    std::vector<uint8_t> values(result.RecordSize());
    result.SetFieldValue(1, values.data(), false, true, value->IsNull ? nullptr : value->Value());
    // The filter names the column by its table field number: a live result is
    // the table's own cursor, where the select list's first column may be any field.
    const int16_t fields[] = {LiveResult ? ResultFields.front()->FieldNo : int16_t{1}};
    ExpressionHolder tree = result.BuildLocateTree(fields, values.data(), false, 0);
    const bool first = SubQueryFilter == nullptr;
    if (!first) result.DropFilter(std::exchange(SubQueryFilter, nullptr));
    TFilter& filter = result.AddFilter(*tree.release(), true, {.NoPartialCompare = true});
    SubQueryFilter = &filter;
    if (first && PlanWanted()) {
        AddPlanHeading(sqltext::kPlanSubQueryExecution);
        PlanConditionEntry(
            &condition, std::string(filter.Rewritten() ? "has been rewritten and is " : "is ") +
                            OptimizationLevelText(filter.OptimizeLevel()).str() +
                            " and is estimated to cost " + std::to_string(filter.Tree()->EstimatedReadCost) +
                            " bytes per candidate row");
    }
    result.ActivateFilter(&filter);
    return result.GetRecordCount();
}

}  // namespace zeltra
