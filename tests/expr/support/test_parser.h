#pragma once
// Parsers set up the way their owners set them up, a stand-in for the SQL
// statement that owns a parser, and short ways to parse a text.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/expr/parse/expression_parser.h"
#include "engine/expr/parse/statement_parse_host.h"
#include "engine/foundation/core/engine_error.h"

namespace zeltra::testing {

// The option sets the owners pass: a filter, an SQL select item, an SQL
// condition that may hold aggregates, and the other SQL conditions.
inline constexpr uint8_t kFilterOptions = 4;
inline constexpr uint8_t kSelectItemOptions = 39;
inline constexpr uint8_t kAggregateConditionOptions = 37;
inline constexpr uint8_t kConditionOptions = 60;

// Stands in for the SQL statement. A sub-query is parsed as its tokens up to
// the parenthesis that closes it, except that a WHERE condition inside it is
// parsed as an expression, so sub-queries can nest.
class FakeStatement : public TStatementParseHost {
public:
    struct SubQuery {
        TDataQuery* Query;
        TDataQuery* Outer;
        TDataQuery* ParserQueryWhileParsing;
    };

    void AddParameter(TExpToken& parameter) override { Parameters.push_back(&parameter); }
    TDataQuery* CreateSubQuery(TDataQuery* outer) override;
    std::string ParseSubQuery(TExpressionParser& parser, TDataQuery& subQuery, TDataQuery* outer) override;
    TSourceTable* AddSourceTable(TDataQuery& query, std::string_view tableName) override;

    // The statement's own query, which the parser starts in.
    TDataQuery* MainQuery();

    std::vector<TExpToken*> Parameters;
    std::vector<SubQuery> SubQueries;
    struct SourceTable {
        TSourceTable* Table;
        TDataQuery* Query;
        std::string Name;
    };
    std::vector<SourceTable> SourceTables;

private:
    // Queries and tables are only compared, never looked into, so any distinct addresses serve.
    std::vector<std::unique_ptr<char>> queries_;
    std::vector<std::unique_ptr<char>> tables_;
};

// A text and the printed tree it parses to.
struct TreeCase {
    std::string text;
    std::string tree;
};

enum class ParserOwner { Filter, Statement };

class TestParser : public TExpressionParser {
public:
    explicit TestParser(ParserOwner owner = ParserOwner::Filter);
    // Sets the text, reads its first token and parses one full expression.
    ExpressionHolder Parse(std::string_view text, uint8_t options);

    FakeStatement Fake;
};

// The printed tree of text; when parsing stops before the end, " ..." and the
// token it stopped at follow.
std::string ParsedTree(std::string_view text, uint8_t options = kFilterOptions,
                       ParserOwner owner = ParserOwner::Filter);

// The engine error that parsing text raises (the test fails when none is raised).
EZELTRAEngineError ParseError(std::string_view text, uint8_t options = kFilterOptions,
                              ParserOwner owner = ParserOwner::Filter);

}  // namespace zeltra::testing
