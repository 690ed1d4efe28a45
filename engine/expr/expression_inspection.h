#pragma once
// Questions the filter and WHERE optimisers ask about a tree. Each visitor
// descends into the operands of operators and the arguments of extended
// operators and functions, as noted where one differs.
#include "engine/expr/expression_tree.h"

namespace zeltra {

// A NOT; a unary operator other than NOT ends the search below it.
bool ExpressionHasNot(const TExpToken* Token);
bool ExpressionHasColumn(const TExpToken* Token);
// A column that is not inside an aggregate's arguments.
bool ExpressionHasColumnOutsideAggregate(const TExpToken* Token);
bool ExpressionHasConstant(const TExpToken* Token);
bool ExpressionHasTextSearch(const TExpToken* Token);
// An aggregate; prepared compare nodes are not searched.
bool ExpressionHasAggregate(const TExpToken* Token);

// An aggregate function: SUM, RUNSUM, COUNT, MIN, MAX, AVG, STDDEV or LIST.
bool IsAggregateFunction(const TExpToken& Token);

}  // namespace zeltra
