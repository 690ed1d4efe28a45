#pragma once
// Turns a verified tree into the evaluable copy that filters and SQL
// evaluate, and the small surgeries their optimisers make on trees.
//
// Preparation computes every column-free subtree once, as a constant in the
// type its context needs (a constant compared with an integer column becomes
// an integer, clamped with the range flag set when it had to be), and turns
// string comparisons into the prepared compare form that carries a partial
// length and a case-insensitive flag: a filter value ending in "*" compares
// only its prefix, and LIKE with a plain prefix pattern becomes the same
// prefix comparison, which an index can serve. The input tree keeps its shape;
// only the values folding computed are left in its nodes. The caller owns the
// copy; on any failure nothing of it is left behind.
#include <cstdint>
#include <vector>

#include "engine/expr/evaluate/expression_evaluator.h"
#include "engine/expr/expression_tree.h"

namespace zeltra {

struct TPrepareOptions {
    bool NoPartialCompare = false;  // a trailing "*" is part of the value (SQL)
    bool CaseInsensitive = false;   // string equality ignores case (a filter option)
};

// Where the values of a prepared tree came from, so that a caller keeping
// the tree can take the input's new values into it (a statement's next
// parameters) without preparing it again. Every constant of the copy is
// listed, in the order preparation computed them: folded from Source as
// Reference's type (FoldConstantInto), or, without a Reference, Source's
// value copied. ShapedByValues: the copy's shape, not only its constants,
// followed a value (a text compared for equality, a LIKE pattern), so new
// values may need another shape.
struct TPreparedValues {
    struct TSource {
        TExpToken* Constant;
        const TExpToken* Reference;
        TExpToken* Source;
    };
    std::vector<TSource> Sources;
    bool ShapedByValues = false;
};

// Token is a verified tree without prepared compare nodes. Folding evaluates
// with the evaluation's record, fetcher, context and locale.
ExpressionHolder PrepareExpressionTree(TExpToken& Token, const TEvaluation& Evaluation,
                                       TPrepareOptions Options, TPreparedValues* Values = nullptr);
// How many trees PrepareExpressionTree has made in this process; a caller
// keeping its trees shows in it the preparations it no longer makes.
uint64_t PreparedTreeCount();
// The sources' values as they are now, into the constants of the copy, in
// the order preparation computed them; a failure raises where preparation would.
void RebindPreparedValues(const TPreparedValues& Values, const TEvaluation& Evaluation);

// SubTree evaluated into a new constant node: of Reference's type, size and
// scale when it differs from SubTree's type and is not a string (clamped, with
// the range flag set, where the value does not fit); otherwise as computed.
ExpressionHolder FoldConstantExpression(const TExpToken& Reference, TExpToken& SubTree,
                                        const TEvaluation& Evaluation);
// The same value into Constant's own value, type, size and scale, allocating
// nothing: a join folds its outer values again for each outer row.
// Reference may be Constant itself.
void FoldConstantInto(TExpToken& Constant, const TExpToken& Reference, TExpToken& SubTree,
                      const TEvaluation& Evaluation);

// > and < change places, as do >= and <=; every other opcode stays.
uint8_t MirroredCompareOpcode(uint8_t Opcode);
void MirrorCompareOperator(TExpToken& Token);
// Operand 1 and operand 2 change places.
TExpToken& SwapExpressionOperands(TExpToken& Token);
// 5 < Col becomes Col > 5: the comparison mirrored and its operands swapped.
void ReverseComparison(TExpToken& Token);
// A takes B's place under B's parent and B A's place under A's parent (each
// as the operand it replaces). Both have parents, and not the same one.
void ExchangeExpressionNodes(TExpToken& A, TExpToken& B);
// Root becomes Token when it is empty, else (Root AND Token), which owns both.
void CombineWithAnd(TExpToken*& Root, TExpToken* Token);

}  // namespace zeltra
