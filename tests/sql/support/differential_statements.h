#pragma once
// Random statements of the SQL both engines speak, each written twice: as
// this engine reads it, and translated so that SQLite gives the rows this
// engine's documented semantics give. The translation never drops a case:
//   = and <> become IS and IS NOT (two NULLs are equal);
//   <, >, <=, >=, LIKE and BETWEEN never give NULL: an ordering comparison
//     with one NULL operand is FALSE, <= and >= of two NULLs TRUE, and a
//     NULL string compares as the empty text;
//   NOT, AND and OR see two-valued answers, a NULL Boolean reads FALSE;
//   '' is NULL; IN lists and sub-queries match NULL to NULL;
//   AVG of integers truncates; STDDEV is an aggregate registered on SQLite;
//   INTERSECT ALL and EXCEPT ALL number the duplicates (row_number over all
//   columns) and compare the numbered rows;
//   the memo column is selected by chains of UNION ALL only (a set
//   operation without ALL refuses BLOB columns), and written by INSERT;
//   UPDATE and DELETE pick their rows before changing any (SQLite's side
//   chooses them by key in a sub-query);
//   joins are written as the join tree this engine executes (see
//   differential_join_tree.h), join conditions compare as WHERE does, and
//   every other predicate reads one table only.
// ORDER BY names result columns by position; TOP orders by every result
// column, so that the rows it keeps are the same whichever ties it breaks.
#include <random>
#include <string>
#include <vector>

#include "sql/support/differential_tables.h"

namespace zeltra::difftest {

// A text as this engine reads it and as SQLite reads it.
struct TDual {
    std::string Ours;
    std::string Theirs;
};

// Which parts of the translation are on; a run with a part switched off
// shows that the comparison sees what that part hides.
struct TTranslation {
    bool Equality = true;
};

// What the statements may use beyond the common core.
struct TStatementScope {
    // LEFT and RIGHT OUTER JOIN.
    bool OuterJoins = true;
    // IN and NOT IN sub-queries (a NULL outer value against a sub-query that
    // holds NULL still differs in some statements).
    bool SubQueries = false;
};

struct TStatement {
    TDual Text;
    // A data-changing statement: the rows it affected and its table afterwards are compared.
    bool Changes = false;
    std::string ChangedTable;
    // The result columns (from 0) of the ORDER BY, in order; empty when unordered.
    std::vector<std::size_t> OrderColumns;
};

class TStatementMaker {
public:
    TStatementMaker(TDatabase& database, std::mt19937& random, TTranslation translation,
                    TStatementScope scope);
    TStatement Next();

private:
    struct TSource {
        std::string Alias;
        std::string Table;
    };
    using TScope = std::vector<TSource>;
    struct TItem {
        TDual Text;
        TKind Kind;
    };

    bool Chance(int32_t percent);
    int32_t Between(int32_t low, int32_t high);
    const std::string& AnyTable();
    TItem Column(const TScope& scope, TKind kind);
    TItem AnyColumn(const TScope& scope);
    TItem Item(const TScope& scope);
    TDual Literal(TKind kind, bool mayBeNull);
    TDual Compare(const TDual& left, const std::string& op, const TDual& right, bool text) const;
    TDual Condition(const TScope& scope, int32_t depth, bool subQueries);
    TDual Predicate(const TScope& scope, bool subQueries);
    TDual Comparison(const TScope& scope);
    TDual InSubQuery(const TScope& scope);
    // FROM with its joins; the conditions of comma joins go to joinWhere.
    TDual From(TScope& scope, int32_t maxSources, TDual& joinWhere);
    // ORDER BY over the result columns, TOP with it sometimes.
    void OrderBy(TStatement& statement, std::size_t columns);
    TStatement Select();
    TStatement Grouped();
    TDual HavingOverNull(const std::vector<TItem>& groups, const std::vector<TDual>& numericAggregates);
    TStatement SetOperation();
    TStatement InsertValues();
    TStatement InsertSelect();
    TStatement InsertSetChain();
    // The WHERE clause of an UPDATE or DELETE on x1.
    TDual RowsToChange(const TStatement& statement, const TScope& scope);
    TStatement Update();
    TStatement Delete();

    TDatabase& database_;
    std::mt19937& random_;
    TTranslation translation_;
    TStatementScope scope_;
};

}  // namespace zeltra::difftest
