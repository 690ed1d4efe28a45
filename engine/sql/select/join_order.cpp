// The join steps of a statement from its FROM list and JOIN clauses, and the
// order they run in. The FROM tables are first chained by CARTESIAN steps;
// each JOIN clause turns the link onto its joined table into a real step
// from the table its condition names; a RIGHT OUTER step is turned round so
// its joined table drives and the other side is LEFT OUTER joined to it.
// Afterwards the tables are sorted by their level in the step tree, which is
// the order the nested loops walk them in, and a table joined by two steps
// is refused (its rows would depend on which step ran last).
#include <algorithm>

#include "engine/cursor/data_cursor.h"
#include "engine/expr/evaluate/expression_preparation.h"
#include "engine/expr/verify/expression_verifier.h"
#include "engine/sql/select/condition_shapes.h"
#include "engine/sql/data_query.h"
#include "engine/sql/sql_messages.h"
#include "engine/sql/statement_kinds.h"
#include "platform/os/locale_text.h"

namespace zeltra {

namespace {

// 2 when both are fully served by indexes, 0 when neither is, else 1.
uint8_t CombineOptimizeLevels(uint8_t a, uint8_t b) {
    // A pair counts as 2 only when both levels are 2; a mixed pair such as 2 and 0, or a 1 with
    // anything, gives 1.
    if (a == 2 && b == 2) return 2;
    if (a == 0 && b == 0) return 0;
    return 1;
}

// UPDATE and DELETE write to the table that drives the join, so the reordering code asks here
// before it puts another table in front.
bool ChangesRows(uint8_t kind) {
    return kind == statementkind::Update || kind == statementkind::Delete;
}

}  // namespace

// ---- Finding tables --------------------------------------------------------------------------------

TSourceTable* TDataQuery::FindSourceColumn(const rtl::ShortString& correlation,
                                           const rtl::ShortString& column, int16_t& fieldNo,
                                           bool allowAll) const {
    // A star, or an empty name where the caller allows it, stands for a whole table: the first one
    // matching the correlation is returned with fieldNo left at 0, even if it has no cursor.
    const bool all = column == "*" || (column.empty() && allowAll);
    fieldNo = 0;
    for (const auto& source : SourceTables) {
        // An empty correlation leaves every table eligible, so an unqualified name goes to the
        // first table in list order that has the field.
        if (!correlation.empty() && os::CompareShortText(source->Alias, correlation) != 0) continue;
        if (all) return source.get();
        if (!source->Cursor) continue;
        fieldNo = source->GetFieldNumber(column.view());
        if (fieldNo != 0) return source.get();
    }
    return nullptr;
}

// Steps are stored only on their left table, so finding what leads to a table means scanning the
// steps of all tables. Null means no step of this kind ends there.
TSourceTable* TDataQuery::FindJoinParent(uint8_t kind, const TSourceTable& table) const {
    for (const auto& source : SourceTables)
        for (const auto& join : source->Joins)
            if (join->Kind == kind && &join->Right == &table) return source.get();
    return nullptr;
}

// Climbs through real steps only. A CARTESIAN link is not followed, so a table attached by nothing
// else is its own root.
TSourceTable& TDataQuery::FindJoinRoot(TSourceTable& table) const {
    for (uint8_t kind : {joinkind::Inner, joinkind::LeftOuter, joinkind::RightOuter})
        if (TSourceTable* parent = FindJoinParent(kind, table)) return FindJoinRoot(*parent);
    return table;
}

// CARTESIAN links do not count as competition here, because they are mere placeholders that a real
// step onto the same table replaces.
bool TDataQuery::HasOtherJoinOn(const TJoin& except, const TSourceTable& table) const {
    for (const auto& source : SourceTables)
        for (const auto& join : source->Joins)
            if (join.get() != &except && &join->Right == &table && join->Kind != joinkind::Cartesian)
                return true;
    return false;
}

// ---- JOIN clauses ----------------------------------------------------------------------------------

TSourceTable* TDataQuery::FindJoinSourceTable(TExpToken& token, const TSourceTable& joined) {
    // A side is represented by its first column. A table already bound to that column wins over a
    // lookup by name, and null means the side has no column or its name was not found.
    const auto tableOf = [&](TExpToken* side) -> TSourceTable* {
        TExpToken* column = FindFirstColumnToken(side);
        if (column == nullptr) return nullptr;
        if (column->SourceTable != nullptr) return column->SourceTable;
        int16_t fieldNo = 0;
        return FindSourceColumn(column->Qualifier, column->ColumnName, fieldNo, false);
    };
    // With AND and OR the step must hang from the deeper of the two tables, since both rows have
    // to be in place before the condition can be tested. With tables at levels 1 and 2, the one at
    // level 2 is returned.
    if (IsAndOr(token)) {
        TSourceTable* left = FindJoinSourceTable(*token.Operand1, joined);
        TSourceTable* right = FindJoinSourceTable(*token.Operand2, joined);
        if (left != nullptr && right != nullptr) return left->Level > right->Level ? left : right;
        return left != nullptr ? left : right;
    }
    if (ComparesColumns(token)) {
        TSourceTable* left = tableOf(token.Operand1);
        TSourceTable* right = tableOf(token.Operand2);
        // Joining C, the condition A.ID = C.ID returns A as it stands, while C.ID = A.ID falls
        // through to the right side and is turned round first.
        if (left != nullptr && left != &joined) return left;
        if (right == nullptr || right == &joined) return nullptr;
        // The outer table's side comes first.
        ReverseComparison(token);
        return right;
    }
    // At most one side has a column here, as comparisons between columns were handled above. A
    // side that is more than a plain column is searched as a condition of its own.
    if (IsComparison(token)) {
        TExpToken* side = ExpressionHasColumn(token.Operand1) ? token.Operand1 : token.Operand2;
        if (side == nullptr) return nullptr;
        if (side->TokenClass != tokenclass::Column) return FindJoinSourceTable(*side, joined);
        // ON e.Active = TRUE tests the outer row only: it joins from e.
        TSourceTable* table = tableOf(side);
        return table != &joined ? table : nullptr;
    }
    if (token.TokenClass == tokenclass::Unary && token.Operand1 != nullptr)
        return FindJoinSourceTable(*token.Operand1, joined);
    if (token.TokenClass == tokenclass::Extended || token.TokenClass == tokenclass::Function) {
        TSourceTable* first =
            ExpressionHasColumn(token.GetArgument(0)) ? tableOf(token.GetArgument(0)) : nullptr;
        if (first == nullptr) return nullptr;
        // A second argument with a column is required, otherwise the call does not link two tables
        // and yields null. If the first argument belongs to the joined table, the first later
        // argument from another table supplies the outer one.
        for (std::size_t i = 1; i < token.ArgumentCount(); ++i) {
            if (!ExpressionHasColumn(token.GetArgument(i))) continue;
            if (first != &joined) return first;
            TSourceTable* other = tableOf(token.GetArgument(i));
            if (other != nullptr && other != &joined) return other;
        }
    }
    return nullptr;
}

// Besides answering, this binds the columns it visits to table, alias and field number. The limit
// is inclusive: callers pass the joined table's own level, so its columns pass and those of later
// tables fail.
bool TDataQuery::ConditionUsesEarlierTables(TExpToken* token, uint16_t level) {
    if (token == nullptr || token->TokenClass == tokenclass::Constant) return true;
    switch (token->TokenClass) {
        case tokenclass::Column: {
            // A column standing for a canned IN sub-query's result is no table's.
            if (token->Query != nullptr && token->Query != this &&
                token->Query->NestingKind == nestingkind::InSubQuery && !token->Query->LiveResult)
                return true;
            int16_t fieldNo = 0;
            TSourceTable* source = FindSourceColumn(token->Qualifier, token->ColumnName, fieldNo, false);
            if (source == nullptr) return false;
            token->SourceTable = source;
            token->Qualifier = source->Alias;
            token->FieldNo = fieldNo;
            return source->Level <= level;
        }
        case tokenclass::Unary:
            return ConditionUsesEarlierTables(token->Operand1, level);
        case tokenclass::Binary:
        case tokenclass::Compare: {
            // Both sides are evaluated before they are combined; a short-circuiting && would leave
            // the right side's columns unbound when the left side fails.
            const bool left = ConditionUsesEarlierTables(token->Operand1, level);
            const bool right = ConditionUsesEarlierTables(token->Operand2, level);
            return left && right;
        }
        default:
            for (std::size_t i = 0; i < token->ArgumentCount(); ++i)
                if (!ConditionUsesEarlierTables(token->GetArgument(i), level)) return false;
            return true;
    }
}

void TDataQuery::ApplyJoinClauses(bool allowNull) {
    for (const auto& clause : JoinExpressions) {
        // The condition is moved into the step further down, so a clause that has already been
        // applied is empty and is skipped if this runs again.
        if (!clause->Condition) continue;
        TExpToken& condition = *clause->Condition;
        TSourceTable& joined = *clause->Table;
        VerifyJoinCondition(condition, allowNull);
        TSourceTable* outer = FindJoinSourceTable(condition, joined);
        if (outer == nullptr)
            Verifier().ErrorAtToken(condition, std::string(sqltext::kJoinClauseForTable) +
                                                   joined.Alias.str() + std::string(sqltext::kIsInvalid));
        // The outer row must already be positioned when the joined table is read. With the joined
        // table at level 2, a condition that also names a table at level 3 is refused.
        if (outer->Level >= joined.Level || !ConditionUsesEarlierTables(&condition, joined.Level))
            Verifier().ErrorAtToken(condition, std::string(sqltext::kTableCorrelationName) +
                                                   outer->Alias.str() +
                                                   std::string(sqltext::kInJoinClauseInvalid));
        // Ownership of the condition passes to the step here, so the error paths above, which
        // still need its tokens, have to come first.
        outer->AddJoin(clause->Kind, std::move(clause->Condition), joined);
    }
}

// ---- RIGHT OUTER joins and moving tables -------------------------------------------------------------

void TDataQuery::ResolveRightOuterJoins() {
    for (bool again = true; again;) {
        again = false;
        for (const auto& source : SourceTables) {
            TSourceTable& table = *source;
            if (!IsJoinedInChain(joinkind::RightOuter, table)) continue;
            // Turning the step round would make another table the driver, which an UPDATE or
            // DELETE cannot accept when the chain starts at its first table.
            if (ChangesRows(Kind) && &FindJoinRoot(table) == FirstSourceTable())
                Verifier().ErrorAt(table.Line, table.Column,
                                   table.TableName.str() + std::string(sqltext::kRightOuterTarget));
            ReverseJoin(joinkind::RightOuter, table);
            // Levels must follow the new list order before the next pass. The scan then starts
            // afresh, because the reversal has rearranged the very list this loop iterates over.
            RenumberSourceTables();
            again = true;
            break;
        }
    }
}

// Makes the table the root of its chain by turning round each step above it, topmost first. For A
// to B to C, reversing C first gives B to A, then C to B, and the list goes from A, B, C through
// B, A, C to C, B, A.
void TDataQuery::ReverseJoin(uint8_t kind, TSourceTable& table) {
    TSourceTable* parent = FindJoinParent(kind, table);
    // A RIGHT OUTER step may sit below or above INNER ones, so the climb accepts both kinds, and
    // CARTESIAN links last. LEFT OUTER steps are not climbed.
    if (parent == nullptr && kind == joinkind::RightOuter) parent = FindJoinParent(joinkind::Inner, table);
    if (parent == nullptr) parent = FindJoinParent(joinkind::Cartesian, table);
    if (parent == nullptr) return;  // already a root
    // The parent has to be a root before its step is turned, or it would end up with two steps
    // leading to it. Its own reversed step now counts among its steps below.
    ReverseJoin(kind, *parent);
    const auto place =
        std::ranges::find_if(parent->Joins, [&](const auto& join) { return &join->Right == &table; });
    if (place == parent->Joins.end()) RaiseExecutionError(sqltext::kJoinOptimizationError);
    // Counted before the removal, so 1 means this step was the parent's only one.
    const std::size_t parentSteps = parent->Joins.size();
    std::unique_ptr<TJoin> step = std::move(*place);
    // The emptied slot must go at once: JoinInsertPosition below walks the parent's remaining
    // steps and dereferences each of them.
    parent->Joins.erase(place);
    // The same step seen from the other side: a RIGHT OUTER join is a LEFT OUTER one turned round.
    const uint8_t reversedKind = step->Kind == joinkind::RightOuter ? joinkind::LeftOuter : step->Kind;
    auto reversed = std::make_unique<TJoin>(table, *parent, std::move(step->Condition), reversedKind);
    reversed->ReverseCondition();
    // The position depends on the tables the reversed condition and the steps below the parent
    // refer to, so it is found before the step is handed over.
    const std::size_t at = table.JoinInsertPosition(*reversed);
    table.Joins.insert(table.Joins.begin() + static_cast<std::ptrdiff_t>(at), std::move(reversed));
    // A parent without other steps simply swaps places with the table. Otherwise the table is put
    // directly before it, so the parent's other tables keep their order.
    MoveSourceTable(*parent, table, parentSteps > 1);
    if (parentSteps < 2) return;
    // The table's other joined tables follow it to the front of the parent. Each goes directly
    // before the parent, hence after the table itself and in the order of its steps.
    for (const auto& join : table.Joins)
        if (&join->Right != parent) MoveSourceTable(*parent, join->Right, true);
}

// Only the owning pointers change places. The tables stay at their addresses, which matters
// because the steps hold references to them.
void TDataQuery::MoveSourceTable(const TSourceTable& before, const TSourceTable& table, bool move) {
    const auto find = [&](const TSourceTable& wanted) {
        return std::ranges::find_if(SourceTables,
                                    [&](const auto& source) { return source.get() == &wanted; });
    };
    auto from = find(table);
    auto to = find(before);
    if (from == SourceTables.end() || to == SourceTables.end())
        RaiseExecutionError(sqltext::kJoinOptimizationError);
    if (!move) {
        std::iter_swap(from, to);
        return;
    }
    std::unique_ptr<TSourceTable> moving = std::move(*from);
    SourceTables.erase(from);
    // The position is looked up again because the erase invalidates iterators from the removed
    // element onwards.
    SourceTables.insert(find(before), std::move(moving));
}

void TDataQuery::SortSourceTables() {
    // The sort is stable, so tables of equal level keep their present order.
    std::ranges::stable_sort(SourceTables, [](const auto& a, const auto& b) { return a->Level < b->Level; });
}

// Levels become 1, 2, 3 and so on by list position; the level comparisons elsewhere rely on this
// matching the walking order.
void TDataQuery::RenumberSourceTables() {
    uint16_t level = 0;
    for (const auto& source : SourceTables) source->Level = ++level;
}

void TDataQuery::RemoveRedundantJoins() {
    for (const auto& source : SourceTables) {
        auto& joins = source->Joins;
        // Going backwards lets a step be erased without shifting the ones still to be visited.
        for (std::size_t i = joins.size(); i-- > 0;) {
            TJoin& join = *joins[i];
            const bool cartesian = join.Kind == joinkind::Cartesian;
            // For a CARTESIAN link another real step makes it superfluous and it is dropped. For a
            // real step it means two conditions compete for one table, which is reported at the
            // condition if there is one, else at the table.
            if (HasOtherJoinOn(join, join.Right)) {
                if (!cartesian) {
                    const std::string message = std::string(sqltext::kTableCorrelationName) +
                                                join.Right.Alias.str() +
                                                std::string(sqltext::kMultipleJoinTargets);
                    if (join.Condition) Verifier().ErrorAtToken(*join.Condition, message);
                    Verifier().ErrorAt(join.Right.Line, join.Right.Column, message);
                }
                joins.erase(joins.begin() + static_cast<std::ptrdiff_t>(i));
            } else if (cartesian && join.Right.Level == 1) {
                joins.erase(joins.begin() + static_cast<std::ptrdiff_t>(i));
            }
        }
    }
}

void TDataQuery::VerifyJoinConditions(bool allowNull) {
    for (const auto& source : SourceTables)
        for (const auto& join : source->Joins)
            if (join->Condition) VerifyJoinCondition(*join->Condition, allowNull);
}

void TDataQuery::OptimizeJoinConditions() {
    for (const auto& source : SourceTables) source->OptimizeJoinConditions();
}

// ---- Join-order candidates -------------------------------------------------------------------------

TSourceTable* TDataQuery::FindDriverCandidate() {
    TSourceTable* driver = FirstSourceTable();
    TSourceTable* best = nullptr;
    int32_t bestCount = 0;
    for (const auto& source : SourceTables) {
        TSourceTable& table = *source;
        TSourceTable* parent = FindJoinParent(joinkind::Inner, table);
        // Only an INNER joined table can become the driver. Below a LEFT OUTER step the reversal
        // would lose the outer rows that have no match.
        if (parent == nullptr || IsJoinedInChain(joinkind::LeftOuter, *parent)) continue;
        if (std::ranges::find(TriedDriverTables, &table) != TriedDriverTables.end()) continue;
        // The target of UPDATE and DELETE stays the driver.
        if (ChangesRows(Kind) && (&table == driver || &FindJoinRoot(table) == driver)) continue;
        const int32_t count = table.Cursor->GetRecordCount();
        // The strict comparison lets the earlier table win a tie: with counts 500, 40 and 40 the
        // first 40 is kept.
        if (best == nullptr || count < bestCount) {
            best = &table;
            bestCount = count;
        }
    }
    return best;
}

bool TDataQuery::CanReorderJoins() {
    if (NoJoinOptimize) return false;
    // A single table carrying a condition of its own is enough to keep the written order.
    if (std::ranges::any_of(SourceTables, [](const auto& source) { return source->Condition != nullptr; }))
        return false;
    TSourceTable* candidate = FindDriverCandidate();
    TSourceTable* driver = FirstSourceTable();
    // The gain must be strict: a candidate of 40 records replaces a driver of 1000, one of 1000
    // does not.
    return candidate != nullptr && candidate != driver &&
           candidate->Cursor->GetRecordCount() < driver->Cursor->GetRecordCount();
}

// Returns the driver from before the change, whether or not the order changed, so that the caller
// can pass it to RestoreDriverTable to undo the attempt.
TSourceTable* TDataQuery::ReorderJoins() {
    TSourceTable* driver = FirstSourceTable();
    TSourceTable* candidate = FindDriverCandidate();
    if (candidate != nullptr && candidate != driver &&
        candidate->Cursor->GetRecordCount() < driver->Cursor->GetRecordCount()) {
        ReverseJoin(joinkind::Inner, *candidate);
        RenumberSourceTables();
    }
    return driver;
}

// If the table has no INNER or CARTESIAN step leading to it, ReverseJoin returns at once and only
// the numbering is renewed.
void TDataQuery::RestoreDriverTable(TSourceTable& table) {
    ReverseJoin(joinkind::Inner, table);
    RenumberSourceTables();
}

uint8_t TDataQuery::GetJoinOptimizeLevel() {
    uint8_t level = 2;
    for (const auto& source : SourceTables)
        for (const auto& join : source->Joins) {
            if (!join->Condition) continue;
            // The cursor judges the rewritten form, where outer values are constants and the
            // joined table's column comes first. The tree serves this estimate only and is freed
            // at the end of the iteration; the step keeps just the level.
            ExpressionHolder rewritten = join->RewriteCondition(*join->Condition);
            join->OptimizeLevel = join->Right.Cursor->GetOptimizeLevel(*rewritten);
            level = CombineOptimizeLevels(level, join->OptimizeLevel);
        }
    return level;
}

// Checks the steps against the current levels, so it is meaningful only after renumbering. A step
// onto level 2 whose condition names a table now at level 3 makes the order unusable. Columns are
// bound again on the way.
bool TDataQuery::JoinConditionsResolvable() {
    for (const auto& source : SourceTables)
        for (const auto& join : source->Joins)
            if (join->Condition && !ConditionUsesEarlierTables(join->Condition.get(), join->Right.Level))
                return false;
    return true;
}

// ---- The step's side of turning round --------------------------------------------------------------

void TJoin::ReverseCondition() {
    // Conditions keep the outer table's side first, and turning a step swaps which table is outer,
    // so A.ID = B.ID becomes B.ID = A.ID. AND, OR and NOT are only passed through to reach the
    // comparisons.
    const auto reverse = [](auto& self, TExpToken* node) -> void {
        if (node == nullptr) return;
        if (IsComparison(*node)) {
            ReverseComparison(*node);
        } else if (IsAndOr(*node)) {
            self(self, node->Operand1);
            self(self, node->Operand2);
        } else if (node->TokenClass == tokenclass::Unary && node->Opcode == opcode::Not) {
            self(self, node->Operand1);
        }
    };
    reverse(reverse, Condition.get());
}

bool TJoin::ReferencesTable(const TSourceTable& table) const {
    // A comparison is judged by the first column of each side, which must already be bound to its
    // table. A step without a condition refers to nothing by itself.
    const auto refers = [&](auto& self, const TExpToken* node) -> bool {
        if (node == nullptr) return false;
        if (IsComparison(*node)) {
            for (TExpToken* side : {node->Operand1, node->Operand2}) {
                const TExpToken* column = FindFirstColumnToken(side);
                if (column != nullptr && column->SourceTable == &table) return true;
            }
            return false;
        }
        if (self(self, node->Operand1) || self(self, node->Operand2)) return true;
        for (std::size_t i = 0; i < node->ArgumentCount(); ++i)
            if (self(self, node->GetArgument(i))) return true;
        return false;
    };
    if (refers(refers, Condition.get())) return true;
    // Steps hanging below the joined table count too, because they run as part of this one and
    // need the same rows in place.
    return std::ranges::any_of(Right.Joins, [&](const auto& below) { return below->ReferencesTable(table); });
}

// The new step goes after the last existing one whose table it refers to. With steps onto B, C and
// D and a reference to C only, the position is 2; without references it is 0.
std::size_t TSourceTable::JoinInsertPosition(const TJoin& join) const {
    std::size_t position = 0;
    for (std::size_t i = 0; i < Joins.size(); ++i)
        if (join.ReferencesTable(Joins[i]->Right)) position = i + 1;
    return position;
}

}  // namespace zeltra
