/*
 * Sets up a parser for either a filter or an SQL statement and turns a text into a tree, a printed
 * tree or the error it raises. For statements, the parser calls back into its own FakeStatement,
 * which hands out placeholder queries and tables and records what was asked for. Those records
 * live as long as the TestParser, so tests can inspect them after parsing.
 */
#include "expr/support/test_parser.h"

#include <gtest/gtest.h>

#include "engine/foundation/core/data_engine.h"
#include "expr/support/tree_printer.h"

namespace zeltra::testing {

TDataQuery* FakeStatement::MainQuery() {
    if (queries_.empty()) queries_.push_back(std::make_unique<char>());
    return reinterpret_cast<TDataQuery*>(queries_.front().get());
}

TDataQuery* FakeStatement::CreateSubQuery(TDataQuery* outer) {
    // Makes sure the main query takes the first slot, because MainQuery returns queries_.front().
    MainQuery();
    queries_.push_back(std::make_unique<char>());
    auto* query = reinterpret_cast<TDataQuery*>(queries_.back().get());
    SubQueries.push_back({query, outer, nullptr});
    return query;
}

std::string FakeStatement::ParseSubQuery(TExpressionParser& parser, TDataQuery& subQuery, TDataQuery* outer) {
    for (SubQuery& known : SubQueries) {
        // Noted before any token is consumed, so it shows which query the parser was in when the
        // sub-query's parsing began.
        if (known.Query == &subQuery && known.Outer == outer) known.ParserQueryWhileParsing = parser.Query;
    }
    // Nested sub-queries would move the parser's one statement mark, so the
    // text is cut by column; the tests write sub-queries on one line.
    const int32_t startColumn = parser.TokenColumn();
    int depth = 0;
    while (!parser.TokenIs(tokenkind::End) && !(depth == 0 && parser.TokenIs(')'))) {
        if (parser.TokenIsKeyword("WHERE")) {
            parser.NextToken();
            parser.ParseExpression(kConditionOptions);
            // ParseExpression has already moved to the first token after the condition, so that
            // token must be examined here rather than skipped.
            continue;
        }
        // Only parentheses outside a WHERE condition are counted here; a closing one at depth 0
        // ends the loop and is left for the caller.
        depth += parser.TokenIs('(') ? 1 : parser.TokenIs(')') ? -1 : 0;
        parser.NextToken();
    }
    const std::string text = parser.GetText().substr(0, static_cast<std::size_t>(parser.TokenColumn() - 1));
    // Columns start at 1, and trailing blanks are dropped. With a start column of 5 and the last
    // non-blank at index 10, the length is 10 + 2 - 5 = 7, covering columns 5 to 11.
    return text.substr(static_cast<std::size_t>(startColumn - 1),
                       text.find_last_not_of(' ') + 2 - startColumn);
}

TSourceTable* FakeStatement::AddSourceTable(TDataQuery& query, std::string_view tableName) {
    tables_.push_back(std::make_unique<char>());
    auto* table = reinterpret_cast<TSourceTable*>(tables_.back().get());
    SourceTables.push_back({table, &query, std::string(tableName)});
    return table;
}

TestParser::TestParser(ParserOwner owner) : TExpressionParser(nullptr) {
    if (owner == ParserOwner::Filter) {
        ErrorCode = ZELTRA_INVALIDFILTER;
        DatabaseName = "Holvane";
        TableName = "Emp";
        ContextPhrase = "filter expression";
    } else {
        ErrorCode = ZELTRA_SQLPARSE;
        DatabaseName = "Holvane";
        ContextPhrase = "SQL statement";
        Statement = &Fake;
        Query = Fake.MainQuery();
    }
}

ExpressionHolder TestParser::Parse(std::string_view text, uint8_t options) {
    SetText(text, 1, 1);
    NextToken();
    return ParseExpression(options);
}

std::string ParsedTree(std::string_view text, uint8_t options, ParserOwner owner) {
    TestParser parser(owner);
    const ExpressionHolder tree = parser.Parse(text, options);
    std::string printed = PrintTree(tree.get());
    if (!parser.TokenIs(tokenkind::End)) printed += " ..." + parser.GetTokenText();
    return printed;
}

EZELTRAEngineError ParseError(std::string_view text, uint8_t options, ParserOwner owner) {
    TestParser parser(owner);
    try {
        parser.Parse(text, options);
    } catch (const EZELTRAEngineError& e) {
        return e;
    }
    // ADD_FAILURE marks the test as failed but carries on, so an error value must still be
    // returned.
    ADD_FAILURE() << "no engine error for: " << text;
    return EZELTRAEngineError(TEngineLastError{});
}

}  // namespace zeltra::testing
