#pragma once
// What the expression parser needs from the SQL statement that owns it: a
// place for the parameters it meets and the parsing of IN (SELECT ...)
// sub-queries. The SQL layer implements it; the expression language only
// calls it, so it never depends on SQL.
#include <string>

namespace zeltra {

class TDataQuery;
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
};

}  // namespace zeltra
