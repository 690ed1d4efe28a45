// The split of WHERE at preparation. What concerns one table stays in the
// WHERE tree, to be applied to that table at every execution; a comparison
// between columns of two tables becomes an INNER join step (so the joined
// table is read through an index lookup per outer row instead of whole);
// anything else over several tables becomes the joined-row condition. An
// outer join is never made narrower by a WHERE comparison, and no second
// path to a table is made (it would close a cycle of steps).
#include <utility>
#include <vector>

#include "engine/expr/evaluate/expression_preparation.h"
#include "engine/expr/verify/expression_verifier.h"
#include "engine/sql/data_query.h"
#include "engine/sql/select/condition_shapes.h"
#include "engine/sql/sql_messages.h"
#include "engine/sql/statement_kinds.h"
#include "platform/os/locale_text.h"

namespace zeltra {

namespace {

bool Spans(TDataQuery& query, TExpToken* token) {
    rtl::ShortString names;
    return TDataQuery::GetExpressionTables(query, names, 255, token);
}

rtl::ShortString TablesOf(TDataQuery& query, TExpToken* token) {
    rtl::ShortString names;
    TDataQuery::GetExpressionTables(query, names, 255, token);
    return names;
}

}  // namespace

void TDataQuery::AddToWhere(ExpressionHolder condition) {
    AndInto(WhereExpression, std::move(condition));
    HasWhere = true;
}

void TDataQuery::AddJoinedRowCondition(ExpressionHolder condition) {
    AndInto(JoinedRowCondition, std::move(condition));
    HasJoinedRowCondition = true;
}

void TDataQuery::AddCandidateRowCondition(ExpressionHolder condition) {
    AndInto(CandidateRowCondition, std::move(condition));
    HasCandidateRowCondition = true;
}

void TDataQuery::ExtractJoinConditions() {
    if (!WhereExpression) return;
    if (!AnalyseWhereCondition(WhereExpression.get(), nullptr)) return;
    (void)WhereExpression.release();  // handed on, or freed as an emptied AND
    HasWhere = false;
}

bool TDataQuery::AnalyseWhereCondition(TExpToken* token, TExpToken* parent) {
    TExpToken& node = *token;
    node.Parent = parent;
    const auto toJoinedRow = [&] {
        AddJoinedRowCondition(Handed(token));
        return true;
    };
    if (node.TokenClass == tokenclass::Unary && node.Opcode == opcode::Not) {
        if (Spans(*this, token) || HasJoinComparison(*this, node.Operand1)) return toJoinedRow();
        if (AnalyseWhereCondition(node.Operand1, token)) node.Operand1 = nullptr;
        return false;
    }
    if (IsAndOr(node)) {
        if (node.Opcode == opcode::Or) {
            if (Spans(*this, token) || HasJoinComparison(*this, node.Operand1) ||
                HasJoinComparison(*this, node.Operand2))
                return toJoinedRow();
            SettleSingleTableCondition(token, parent);
            return false;
        }
        const bool leftMoved = AnalyseWhereCondition(node.Operand1, token);
        const bool rightMoved = AnalyseWhereCondition(node.Operand2, token);
        return CloseOverMovedOperands(token, leftMoved, rightMoved);
    }
    if (ComparesColumns(node)) {
        if (Spans(*this, node.Operand1) || Spans(*this, node.Operand2)) return toJoinedRow();
        return AnalyseJoinComparison(token);
    }
    if (IsComparison(node)) {
        if (!ExpressionHasColumn(node.Operand1) && ExpressionHasColumn(node.Operand2))
            ReverseComparison(node);
        return Spans(*this, token) ? toJoinedRow() : false;
    }
    if (node.TokenClass == tokenclass::Extended || node.TokenClass == tokenclass::Function)
        return Spans(*this, token) ? toJoinedRow() : false;
    return false;
}

// Nothing of a part over one table without a join comparison moves: the
// split only links each node to its parent and puts a comparison's column
// side first. One pass does that; asking again at every level of an OR
// chain which tables the rest of it names took time growing with the
// square of the chain's length.
void TDataQuery::SettleSingleTableCondition(TExpToken* token, TExpToken* parent) {
    std::vector<std::pair<TExpToken*, TExpToken*>> pending{{token, parent}};
    while (!pending.empty()) {
        const auto [node, above] = pending.back();
        pending.pop_back();
        node->Parent = above;
        if (node->TokenClass == tokenclass::Unary && node->Opcode == opcode::Not) {
            pending.emplace_back(node->Operand1, node);
        } else if (IsAndOr(*node)) {
            pending.emplace_back(node->Operand2, node);
            pending.emplace_back(node->Operand1, node);
        } else if (IsComparison(*node) && !ComparesColumns(*node) && !ExpressionHasColumn(node->Operand1) &&
                   ExpressionHasColumn(node->Operand2)) {
            ReverseComparison(*node);
        }
    }
}

bool TDataQuery::AnalyseJoinComparison(TExpToken* token) {
    TExpToken& node = *token;
    const rtl::ShortString leftName = TablesOf(*this, node.Operand1);
    const rtl::ShortString rightName = TablesOf(*this, node.Operand2);
    if (os::CompareShortText(leftName, rightName) == 0) return false;
    TSourceTable* a = FindSourceTable(leftName);
    TSourceTable* b = FindSourceTable(rightName);
    if (a == nullptr || b == nullptr) Verifier().ErrorAtToken(node, sqltext::kCannotValidateJoinNames);
    const auto exchange = [&] {
        ReverseComparison(node);
        std::swap(a, b);
    };
    if (a->Level > b->Level) exchange();
    const auto toJoinedRow = [&] {
        AddJoinedRowCondition(Handed(token));
        return true;
    };
    if (!a->HasJoin(joinkind::Inner, *b)) {
        if (a->HasJoin(joinkind::LeftOuter, *b) || b->HasJoin(joinkind::LeftOuter, *a)) return toJoinedRow();
        if (b->HasJoin(joinkind::Inner, *a)) {
            exchange();
        } else if (IsInnerJoined(*b)) {
            if (IsJoinReachable(*a, *b) || IsInnerJoined(*a)) return toJoinedRow();
            // A second path to B would close a cycle: A hangs under B instead.
            exchange();
            b->Level = static_cast<uint16_t>(a->Level + 1);
            b->SetJoinLevels();
        }
    }
    // A computed value on the joined side cannot be looked up in its index.
    if (node.Operand2->TokenClass != tokenclass::Constant && ExpressionHasConstant(node.Operand2))
        return toJoinedRow();
    a->AddJoin(joinkind::Inner, Handed(token), *b);
    HasJoins = true;
    return true;
}

bool TDataQuery::IsInnerJoined(const TSourceTable& table) const {
    for (const auto& source : SourceTables)
        for (const auto& join : source->Joins)
            if (&join->Right == &table && join->Kind == joinkind::Inner) return true;
    return false;
}

bool TDataQuery::IsJoinReachable(const TSourceTable& from, const TSourceTable& to) const {
    for (const auto& join : from.Joins) {
        if (join->Kind == joinkind::Cartesian) continue;
        if (&join->Right == &to || IsJoinReachable(join->Right, to)) return true;
    }
    return false;
}

bool TDataQuery::IsJoinedInChain(uint8_t kind, const TSourceTable& table) const {
    for (const auto& source : SourceTables)
        for (const auto& join : source->Joins) {
            if (&join->Right != &table || join->Kind == joinkind::Cartesian) continue;
            if (join->Kind == kind) return true;
            if (join->Kind == joinkind::Inner) return IsJoinedInChain(kind, join->Left);
        }
    return false;
}

}  // namespace zeltra
