#pragma once
// Computes an expression tree for one record, in place: every node reached is
// computed into its own value buffer and NULL flag, and the root's value is
// the result. Filters, computed fields, SQL items and constant folding call it
// on typed trees.
//
// Nodes whose value is not needed are not evaluated (AND, OR, IN lists, IF,
// IFNULL, CASE and COALESCE stop as soon as the outcome is known), so they
// keep older values: a caller reads only the root, or a node it has just
// evaluated. A tree is evaluated by one thread at a time, since its values
// live in its nodes; separate trees may be evaluated on separate threads.
//
// Failures: a column without a column fetcher and a tree that lacks an
// operand or argument its node needs raise the engine's SQL parsing error; a
// text result beyond kMaxTextResultSize raises the SQL execution error; the
// run-time's floating-point errors (EInvalidOp, EOverflow) pass, as do the
// errors of the fetcher and of the context. Division by zero gives NULL.
#include <cstdint>
#include <optional>
#include <string_view>

#include "engine/expr/expression_tree.h"
#include "platform/rtl/short_string.h"

namespace zeltra {

// What the owner of an expression (a filter's cursor, an SQL statement)
// answers for the functions that reach beyond the tree. Nothing means that
// the node is not linked to anything that can answer.
class TExpressionContext {
public:
    virtual ~TExpressionContext() = default;

    // The full-text index of the column's table: whether, respectively how
    // often, SearchText occurs in the column's ColumnText.
    virtual std::optional<bool> TextSearch(const TExpToken& Column, std::string_view ColumnText,
                                           std::string_view SearchText) = 0;
    virtual std::optional<int32_t> TextOccurs(const TExpToken& Column, std::string_view ColumnText,
                                              std::string_view SearchText) = 0;
    // The last auto-increment value of the SQL source table a LASTAUTOINC or
    // IDENT_CURRENT node is linked to.
    virtual std::optional<int32_t> LastAutoIncValue(const TExpToken& Node) = 0;
    // Runs the IN sub-query of Node (its argument 1 carries the query) for the
    // current outer values and returns how many rows it shows.
    virtual int64_t SubQueryRecordCount(TExpToken& Node) = 0;
    // The name of the table a column belongs to, used to name the arguments
    // of custom functions; nothing to fall back on the column's qualifier.
    virtual std::optional<rtl::ShortString> ColumnTableName(const TExpToken& Column) = 0;
};

// Sets a column node's value (through SetDataSize when its length varies)
// and NULL flag from Record.
using TFetchColumn = void (*)(TExpressionContext* Context, const uint8_t* Record, TExpToken& Column);

// What one evaluation is given besides the tree.
struct TEvaluation {
    const uint8_t* Record = nullptr;  // handed unchanged to FetchColumn
    TExpressionContext* Context = nullptr;
    int32_t Locale = 0;  // of text comparison, LIKE, UPPER and LOWER; 0 is byte order
    TFetchColumn FetchColumn = nullptr;
};

void EvaluateExpression(TExpToken& Token, const TEvaluation& Evaluation);

}  // namespace zeltra
