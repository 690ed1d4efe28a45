#pragma once
// Makes a nested query the parser's current one while it is read, so that
// the trees made meanwhile belong to it; the outer query is current again
// afterwards, also when the nested statement fails.
#include "engine/expr/parse/expression_parser.h"

namespace zeltra {

class CurrentQuery {
public:
    CurrentQuery(TExpressionParser& parser, TDataQuery& query) : parser_(parser), previous_(parser.Query) {
        parser_.Query = &query;
    }
    ~CurrentQuery() { parser_.Query = previous_; }
    CurrentQuery(const CurrentQuery&) = delete;
    CurrentQuery& operator=(const CurrentQuery&) = delete;

private:
    TExpressionParser& parser_;
    TDataQuery* previous_;
};

}  // namespace zeltra
