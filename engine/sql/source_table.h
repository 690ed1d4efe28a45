#pragma once
// A table a statement reads or writes, as the parser records it: where it
// stands in the FROM list and in the text, which table of which database it
// names, and its correlation name. Opening it, its cursor and its join steps
// come with preparation. A parsed JOIN ... ON clause is kept beside it until
// preparation turns it into a join step.
#include <cstdint>
#include <memory>

#include "engine/expr/expression_tree.h"
#include "platform/rtl/short_string.h"

namespace zeltra {

class TDataQuery;
class TDataCursor;

class TSourceTable {
public:
    explicit TSourceTable(TDataQuery& query);
    ~TSourceTable();
    TSourceTable(const TSourceTable&) = delete;
    TSourceTable& operator=(const TSourceTable&) = delete;

    // The name may carry a path; "/" counts as "\". The table name is its
    // file-name part without the data extension, the database its directory
    // (else the statement's database), and the alias, while empty, the table name.
    void SetTableName(const rtl::ShortString& name);
    void SetAlias(const rtl::ShortString& alias) {
        if (!Cursor) Alias = alias;
    }

    TDataQuery& Query;
    uint16_t Level = 0;         // place in the join order, 1 = driver table
    uint16_t FromPosition = 0;  // 1-based place in the FROM list as written
    rtl::ShortString DatabaseName;
    rtl::ShortString TableName;
    rtl::ShortString Alias;
    bool Exclusive = false;
    std::unique_ptr<TDataCursor> Cursor;  // opened with preparation
    ExpressionHolder Condition;           // row condition tested while joining
    int32_t Line = 0;                     // of the table name in the statement text
    int32_t Column = 0;

private:
    rtl::ShortString givenName_;  // the name as last set, delimiters normalised
};

// One JOIN ... ON clause.
class TJoinExpression {
public:
    TJoinExpression(TDataQuery& query, uint8_t kind, TSourceTable& table, ExpressionHolder condition)
        : Query(query), Kind(kind), Table(&table), Condition(std::move(condition)) {}

    TDataQuery& Query;
    uint8_t Kind;         // joinkind
    TSourceTable* Table;  // the joined table, owned by the query
    ExpressionHolder Condition;
};

// List orders of source tables: as written in FROM, and in join order.
int CompareSourcePositions(const TSourceTable& a, const TSourceTable& b);
int CompareSourceJoinOrder(const TSourceTable& a, const TSourceTable& b);

}  // namespace zeltra
