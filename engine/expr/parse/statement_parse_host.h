#pragma once
// What the expression parser and verifier need from the SQL statement that
// owns them: a place for the parameters the parser meets, the parsing of
// IN (SELECT ...) sub-queries, and the tables that LASTAUTOINC and
// IDENT_CURRENT read. The SQL layer implements it; the expression language
// only calls it, so it never depends on SQL.
#include <string>
#include <string_view>

namespace zeltra {

class TDataQuery;
class TSourceTable;
class TExpressionParser;
class TExpToken;

class TStatementParseHost {
public:
    virtual ~TStatementParseHost() = default;

    // A "?" node joins the statement's parameter list, through which the
    // statement gives it its value before execution. The tree keeps owning
    // it, so after a failed parse, which frees the tree, the list is stale.
    virtual void AddParameter(TExpToken& parameter) = 0;
    // A new query for an IN sub-query: made with the statement as its owner,
    // appended to outer's nested queries (which own it) and marked as an IN sub-query.
    virtual TDataQuery* CreateSubQuery(TDataQuery* outer) = 0;
    // Parses the SELECT at the parser's current token into subQuery, with
    // outer as its outer query, leaves the token after the statement current
    // and returns the statement's text. Errors pass to the caller.
    virtual std::string ParseSubQuery(TExpressionParser& parser, TDataQuery& subQuery, TDataQuery* outer) = 0;
    // A new source table of query for the table named tableName (a file name
    // without the data extension), kept with the query's auxiliary source
    // tables, which the query opens before it runs and owns.
    virtual TSourceTable* AddSourceTable(TDataQuery& query, std::string_view tableName) = 0;
};

}  // namespace zeltra
