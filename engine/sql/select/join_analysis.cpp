// The analysis of a join step's condition once WHERE has been split. Parts
// on one table of an INNER join go to WHERE, where they are applied to their
// table before any row is read. Parts of a LEFT OUTER join that the joined
// table's indexes cannot serve become its row condition, tested record by
// record, so a failing test leaves the outer row with NULLs instead of
// dropping it. Column-to-column comparisons stay: they drive the join filter.
#include "engine/cursor/data_cursor.h"
#include "engine/expr/evaluate/expression_preparation.h"
#include "engine/sql/select/condition_shapes.h"
#include "engine/sql/data_query.h"
#include "engine/sql/select/source_table.h"
#include "engine/sql/statement_kinds.h"

namespace zeltra {

namespace {

bool Spans(TDataQuery& query, TExpToken* token) {
    rtl::ShortString names;
    return TDataQuery::GetExpressionTables(query, names, 255, token);
}

}  // namespace

void TJoin::OptimizeCondition() {
    if (Condition && AnalyseCondition(Condition.get(), nullptr, false)) (void)Condition.release();
}

bool TJoin::IsConditionOptimizable(TExpToken& token) {
    ExpressionHolder rewritten = RewriteCondition(token);
    return Right.Cursor->GetOptimizeLevel(*rewritten) > 0;
}

bool TJoin::AnalyseCondition(TExpToken* token, TExpToken* parent, bool inOr) {
    TDataQuery& query = Left.Query;
    TExpToken& node = *token;
    node.Parent = parent;
    const auto toRowCondition = [&] {
        Right.AddCondition(Handed(token));
        return true;
    };
    const auto toWhere = [&] {
        query.AddToWhere(Handed(token));
        return true;
    };
    // A single-table part: INNER parts go to WHERE unless under an OR; LEFT
    // OUTER parts that no index serves are tested row by row.
    const auto singleTable = [&](bool outerStays) {
        if (Kind == joinkind::Inner) return inOr ? false : toWhere();
        if (Kind == joinkind::LeftOuter) return outerStays ? false : toRowCondition();
        return false;
    };
    if (node.TokenClass == tokenclass::Unary && node.Opcode == opcode::Not) {
        if (Spans(query, token)) return toRowCondition();
        if (Kind == joinkind::Cartesian) {
            AnalyseCondition(node.Operand1, token, inOr);
            return false;
        }
        return singleTable(inOr || parent != nullptr || IsConditionOptimizable(node));
    }
    if (IsAndOr(node)) {
        if (node.Opcode == opcode::Or && Spans(query, token)) return toRowCondition();
        const bool descend = Kind == joinkind::Cartesian ||
                             TDataQuery::HasJoinComparison(query, node.Operand1) ||
                             TDataQuery::HasJoinComparison(query, node.Operand2);
        if (!descend) return singleTable(inOr || IsConditionOptimizable(node));
        const bool operandsInOr = inOr || node.Opcode == opcode::Or;
        const bool leftMoved = AnalyseCondition(node.Operand1, token, operandsInOr);
        const bool rightMoved = AnalyseCondition(node.Operand2, token, operandsInOr);
        return CloseOverMovedOperands(token, leftMoved, rightMoved);
    }
    if (ComparesColumns(node)) {
        // An operand over two tables cannot be looked up in an index.
        return Spans(query, node.Operand1) || Spans(query, node.Operand2) ? toRowCondition() : false;
    }
    const bool comparison = IsComparison(node);
    if (comparison && !ExpressionHasColumn(node.Operand1) && ExpressionHasColumn(node.Operand2))
        ReverseComparison(node);
    if ((comparison && ExpressionHasColumn(&node)) || node.TokenClass == tokenclass::Extended ||
        node.TokenClass == tokenclass::Function) {
        if (Spans(query, token)) return toRowCondition();
        return singleTable(inOr || parent != nullptr || IsConditionOptimizable(node));
    }
    return false;
}

void TSourceTable::OptimizeJoinConditions() {
    for (const auto& join : Joins) join->OptimizeCondition();
}

}  // namespace zeltra
