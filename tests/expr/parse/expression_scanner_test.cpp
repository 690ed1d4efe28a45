/*
 * Drives the scanner half of TExpressionParser on its own, without building trees. A text goes in
 * through SetText, and NextToken must run once before there is a current token to look at; from
 * then on the calls inspect, accept or reject that token. Scan collects tokens for the tables of
 * expected results. The error tests use a FilterParser, walk it to a column with At, run an action
 * there and let Raised hand back the engine error for its message and position to be compared.
 */
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/expr/parse/expression_parser.h"
#include "engine/foundation/core/data_engine.h"

namespace zeltra {
namespace {

struct Token {
    // One of the tokenkind constants, or the character's own code for a sign that forms a token by
    // itself.
    int kind;
    std::string value;  // TokenString
    // Line and column default to zero, which is also what Scan fills in when positions are not
    // wanted, so most tables can leave them out.
    int32_t line = 0;
    int32_t column = 0;
    // Compares the four fields in order, which lets whole vectors of tokens be compared in one
    // check.
    friend bool operator==(const Token&, const Token&) = default;
};

// Used by the test library to print tokens when two lists differ.
std::ostream& operator<<(std::ostream& out, const Token& t) {
    return out << "{" << t.kind << ", \"" << t.value << "\", " << t.line << ":" << t.column << "}";
}

// A parser set up as a cursor sets it up for its filter.
struct FilterParser : TExpressionParser {
    // The table name goes into the user's message and the context phrase ends the detail text, so
    // the expected errors depend on these values.
    FilterParser() : TExpressionParser(nullptr) {
        ErrorCode = ZELTRA_INVALIDFILTER;
        DatabaseName = "Holvane";
        TableName = "Emp";
        ContextPhrase = "filter expression";
    }
};

// Every token up to the end of the text; positions only when asked for.
std::vector<Token> Scan(std::string_view text, bool withPositions = false, int32_t firstLine = 1,
                        int32_t firstColumn = 1) {
    TExpressionParser parser(nullptr);
    parser.SetText(text, firstLine, firstColumn);
    std::vector<Token> tokens;
    // The end token is not collected, so an empty text gives an empty list.
    while (parser.NextToken() != tokenkind::End) {
        tokens.push_back({parser.TokenKind(), parser.TokenString(), withPositions ? parser.Line() : 0,
                          withPositions ? parser.TokenColumn() : 0});
    }
    return tokens;
}

// The scanner does not judge meaning. Operators of two characters arrive as two tokens, with or
// without a blank between them, and are left for the parser to join; malformed numbers such as
// 1.2.3 come through as one Float token.
TEST(ExpressionScanner, TextsScanIntoTheirTokens) {
    using tokenkind::BracketedName, tokenkind::CharCode, tokenkind::Float, tokenkind::Identifier;
    using tokenkind::Integer, tokenkind::QuotedName, tokenkind::String;
    struct Case {
        // A std::string rather than a literal pointer, so that the row with a zero character can
        // hold all three of its bytes.
        std::string text;
        std::vector<Token> tokens;
    };
    const Case cases[] = {
        {"a<>b", {{Identifier, "a"}, {'<', "<"}, {'>', ">"}, {Identifier, "b"}}},
        {"a < > b", {{Identifier, "a"}, {'<', "<"}, {'>', ">"}, {Identifier, "b"}}},
        {"x>=1||y",
         {{Identifier, "x"},
          {'>', ">"},
          {'=', "="},
          {Integer, "1"},
          {'|', "|"},
          {'|', "|"},
          {Identifier, "y"}}},
        {"[My Table].[Start Date]", {{BracketedName, "My Table"}, {'.', "."}, {BracketedName, "Start Date"}}},
        {"\"Say \"\"hi\"\"\"", {{QuotedName, "Say \"hi\""}}},
        {"'O''Brien'", {{String, "O'Brien"}}},
        {"'a\"\"b'", {{String, "a\"\"b"}}},  // a string undoubles single quotes only
        {"''''''", {{String, "''"}}},        // four quotes inside become two
        // Names undouble both quotes; an odd run keeps its last quote unpaired.
        {"\"a'''b\" [x'''y\"\"\"z]", {{QuotedName, "a''b"}, {BracketedName, "x''y\"\"z"}}},
        {"''", {{String, ""}}},
        {"# #13 #x", {{CharCode, "#"}, {CharCode, "#13"}, {CharCode, "#"}, {Identifier, "x"}}},
        {"12 1.5 .5 1e5 1E+5 2e-3",
         {{Integer, "12"}, {Float, "1.5"}, {Float, ".5"}, {Float, "1e5"}, {Float, "1E+5"}, {Float, "2e-3"}}},
        {"1.2.3 1e5e5 12e", {{Float, "1.2.3"}, {Float, "1e5e5"}, {Float, "12e"}}},
        {"1+2", {{Integer, "1"}, {'+', "+"}, {Integer, "2"}}},
        {".5.3", {{Float, ".5"}, {Float, ".3"}}},
        {"1abc", {{Integer, "1"}, {Identifier, "abc"}}},
        {"x!y$ _a@b @c", {{Identifier, "x!y$"}, {Identifier, "_a@b"}, {'@', "@"}, {Identifier, "c"}}},
        {"\xC9t\xE9 \xFF", {{Identifier, "\xC9t\xE9"}, {255, "\xFF"}}},
        // Dates and times are strings to the scanner; unquoted they fall apart.
        {"d = '2024-01-31' AND t < '13:45:00.5'",
         {{Identifier, "d"},
          {'=', "="},
          {String, "2024-01-31"},
          {Identifier, "AND"},
          {Identifier, "t"},
          {'<', "<"},
          {String, "13:45:00.5"}}},
        {"2024-01-31", {{Integer, "2024"}, {'-', "-"}, {Integer, "01"}, {'-', "-"}, {Integer, "31"}}},
        {"12:30", {{Integer, "12"}, {':', ":"}, {Integer, "30"}}},
        {"a = ? AND b IN (?, ?)",
         {{Identifier, "a"},
          {'=', "="},
          {'?', "?"},
          {Identifier, "AND"},
          {Identifier, "b"},
          {Identifier, "IN"},
          {'(', "("},
          {'?', "?"},
          {',', ","},
          {'?', "?"},
          {')', ")"}}},
        {"a -- note\n+ b /* x * / y */ - c--x",
         {{Identifier, "a"}, {'+', "+"}, {Identifier, "b"}, {'-', "-"}, {Identifier, "c"}}},
        {"a/b/*c*/", {{Identifier, "a"}, {'/', "/"}, {Identifier, "b"}}},
        {"a - -b", {{Identifier, "a"}, {'-', "-"}, {'-', "-"}, {Identifier, "b"}}},
        {std::string("a\0b", 3), {{Identifier, "a"}}},
        {"", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(Scan(c.text), c.tokens) << c.text;
}

TEST(ExpressionScanner, LinesAndColumnsFollowLineBreaksAndTheFirstColumn) {
    using tokenkind::Identifier;
    EXPECT_EQ(Scan("x +\r\n  y\n\rz\r\r\nw", true, 3, 10), (std::vector<Token>{{Identifier, "x", 3, 10},
                                                                               {'+', "+", 3, 12},
                                                                               {Identifier, "y", 4, 3},
                                                                               {Identifier, "z", 6, 1},
                                                                               {Identifier, "w", 8, 1}}));
    EXPECT_EQ(
        Scan("a /* one\r\ntwo */ b -- c\r\n d", true),
        (std::vector<Token>{{Identifier, "a", 1, 1}, {Identifier, "b", 2, 8}, {Identifier, "d", 3, 2}}));
}

TEST(ExpressionScanner, EndOfTextStaysTheCurrentToken) {
    TExpressionParser parser(nullptr);
    parser.SetText("a --x", 1, 1);
    EXPECT_EQ(parser.NextToken(), tokenkind::Identifier);
    EXPECT_EQ(parser.NextToken(), tokenkind::End);
    // Asking again at the end is allowed and changes nothing.
    EXPECT_EQ(parser.NextToken(), tokenkind::End);
    // The text has five characters and the end lies after the comment, not before it.
    EXPECT_EQ(parser.TokenColumn(), 6);
    EXPECT_EQ(parser.GetTokenText(), "");
}

TEST(ExpressionScanner, KeywordsAreIdentifiersOnly) {
    TExpressionParser parser(nullptr);
    parser.SetText("SELECT \"SELECT\" [select] sElEcT", 1, 1);
    std::vector<bool> isKeyword;
    std::vector<bool> isName;
    // The four tokens are the same word plain, quoted, bracketed and in mixed case. Only unquoted
    // spellings match as a keyword, in whatever case, but an unquoted keyword also passes as a
    // name, so TokenIsName alone does not rule keywords out.
    while (parser.NextToken() != tokenkind::End) {
        isKeyword.push_back(parser.TokenIsKeyword("select"));
        isName.push_back(parser.TokenIsName());
    }
    EXPECT_EQ(isKeyword, (std::vector<bool>{true, false, false, true}));
    EXPECT_EQ(isName, (std::vector<bool>{true, true, true, true}));
}

TEST(ExpressionScanner, AcceptAndExpectMoveOnlyOverTheRightToken) {
    FilterParser parser;
    parser.SetText("( x )", 1, 1);
    // Loads the first token; SetText is followed by this call wherever a token is examined.
    parser.NextToken();
    // A refusal returns false and leaves the current token where it was, so a caller can go on to
    // try something else.
    EXPECT_FALSE(parser.AcceptToken(')'));
    EXPECT_TRUE(parser.TokenIs('('));
    EXPECT_TRUE(parser.AcceptToken('('));
    EXPECT_TRUE(parser.TokenIsName());
    parser.NextToken();
    parser.ExpectToken(')');
    EXPECT_TRUE(parser.TokenIs(tokenkind::End));
}

TEST(ExpressionScanner, MarksKeepStatementAndItemTexts) {
    TExpressionParser parser(nullptr);
    parser.SetText("SELECT a +\r\n b  FROM t; next", 1, 1);
    parser.NextToken();
    // The mark is set at the current token, so it must come after the NextToken that reads SELECT.
    parser.MarkStart();
    parser.NextToken();
    parser.MarkItemStart();
    parser.NextToken();
    parser.NextToken();
    parser.NextToken();  // FROM
    // The item ends before the current token, FROM. Runs of blanks and line breaks shrink to one
    // blank, and those at the end are dropped.
    EXPECT_EQ(parser.GetMarkedItemText(), "a + b");
    parser.NextToken();
    parser.NextToken();
    parser.NextToken();  // next
    // The statement text also stops before the current token and loses its trailing blank, but it
    // keeps its inner line break and spacing as written.
    EXPECT_EQ(parser.GetMarkedText(), "SELECT a +\r\n b  FROM t;");
    EXPECT_EQ(parser.GetText(), "SELECT a +\r\n b  FROM t; next");
    // Clearing leaves an empty text to scan, so the next token is the end at once.
    parser.ClearText();
    EXPECT_EQ(parser.GetText(), "");
    EXPECT_EQ(parser.NextToken(), tokenkind::End);
}

// Runs the action and returns a copy of the engine error it raises. Other exceptions pass through,
// and an action that raises nothing ends in a logic_error, so a test cannot go on without an error
// to check.
EZELTRAEngineError Raised(TExpressionParser& parser, const std::function<void(TExpressionParser&)>& action) {
    try {
        action(parser);
    } catch (const EZELTRAEngineError& e) {
        return e;
    }
    throw std::logic_error("no engine error raised");
}

// Scans the whole text; the scanner itself raises for unterminated tokens.
void ScanAll(TExpressionParser& parser) {
    while (parser.NextToken() != tokenkind::End) {
    }
}

// Scans up to (not past) the token that begins at the given column.
std::function<void(TExpressionParser&)> At(int32_t column, std::function<void(TExpressionParser&)> then) {
    // The column and the action are captured by value because the returned function is called
    // after At has ended.
    return [column, then](TExpressionParser& parser) {
        // Stops at the first token whose column is at least the one given, without regard to
        // lines, or at the end of the text. Column 99 lies beyond these short texts and so means
        // the end.
        while (parser.NextToken() != tokenkind::End && parser.TokenColumn() < column) {
        }
        then(parser);
    };
}

TEST(ExpressionScanner, ErrorsNameTheTokenWithItsLineAndColumn) {
    struct Case {
        std::string text;
        std::function<void(TExpressionParser&)> action;
        std::string detail;
        int32_t line;
        int32_t column;
        // The column given to the first line of the text; last and defaulted, since one row needs
        // it.
        int32_t firstColumn = 1;
    };
    const Case cases[] = {
        {"a = 1 /* x", ScanAll, "Expected / but instead found 1 /* x in filter expression", 1, 5},
        // The previous token's own line, not the one the comment ran to.
        {"a = 1 /* x\r\n y", ScanAll, "Expected / but instead found 1 /* x\r\n y in filter expression", 1, 5},
        {"/* x", ScanAll, "Expected / but instead found /* x in filter expression", 1, 1},
        {"a = 'abc", ScanAll, "Expected ' but instead found 'ab in filter expression", 1, 5},
        {"'ab\ncd'", ScanAll, "Expected ' but instead found 'a in filter expression", 1, 1},
        {"'", ScanAll, "Expected ' but instead found  in filter expression", 1, 1},
        {"x\n = \"abc", ScanAll, "Expected \" but instead found \"ab in filter expression", 2, 4},
        {"[My Table", ScanAll, "Expected ] but instead found [My Table in filter expression", 1, 1},
        {"(a = 1", At(99, [](auto& p) { p.CheckToken(')'); }), "Missing ) in filter expression", 1, 7},
        {"(a = 1", At(4, [](auto& p) { p.ExpectToken(')'); }),
         "Expected ) but instead found = in filter expression", 1, 4},
        {"a BETWEEN 1 OR 2", At(13, [](auto& p) { p.CheckKeyword("AND"); }),
         "Expected AND but instead found OR in filter expression", 1, 13},
        {"x IS", At(99, [](auto& p) { p.ExpectedError("NULL or NOT", false); }),
         "Missing NULL or NOT in filter expression", 1, 5},
        {"t.x = 1", At(2, [](auto& p) { p.InvalidExpressionError(false); }),
         "Invalid expression . found in filter expression", 1, 2},
        {"a\n  NOT /*c*/ LIKE 'x'",
         At(3,
            [](auto& p) {
                // Saving at NOT and then moving on makes the error cover the text from the saved
                // token through the current one, reported at the saved token's line and column.
                p.SaveTokenPosition();
                p.NextToken();
                p.NextToken();
                p.InvalidExpressionError(true);
            }),
         "Invalid expression NOT /*c*/ LIKE 'x' found in filter expression", 2, 3},
        // The saved token keeps the first line's column base after the scan moves to the next line.
        {"a NOT\n LIKE 'x'",
         At(12,
            [](auto& p) {
                // With a first column of 10, a is in column 10 and NOT in column 12. The error
                // must still say 12 after the scan has reached the second line, where columns
                // start from 1.
                p.SaveTokenPosition();
                p.NextToken();
                p.InvalidExpressionError(true);
            }),
         "Invalid expression NOT\n LIKE found in filter expression", 1, 12, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A new parser for each row, because an action leaves the old one in the middle of its
        // text.
        FilterParser parser;
        parser.SetText(c.text, 1, c.firstColumn);
        const EZELTRAEngineError e = Raised(parser, c.action);
        EXPECT_EQ(e.ErrorCode, ZELTRA_INVALIDFILTER);
        EXPECT_EQ(e.Detail, c.detail);
        EXPECT_EQ(e.Line, c.line);
        EXPECT_EQ(e.Column, c.column);
        EXPECT_EQ(e.TableName, "Emp");
        EXPECT_EQ(e.DatabaseName, "Holvane");
    }
}

TEST(ExpressionScanner, MessagesReachTheUserInsideTheCodeText) {
    FilterParser filter;
    filter.SetText("(a = 1", 1, 1);
    const auto filterError = Raised(filter, At(4, [](auto& p) { p.CheckToken(')'); }));
    // The text for the user wraps the detail in the wording that belongs to the error code, and
    // adds the line and column, which the detail itself does not contain. The wording for a filter
    // names the table.
    EXPECT_STREQ(
        filterError.what(),
        "ZELTRA Engine Error # 10051 Filter error for the table 'Emp' - Expected ) but instead found = in "
        "filter expression at line 1, column 4");

    // Set up by hand as a statement would be. No table name is given, as the wording for this code
    // has no place for one. "SELECT (a" has nine characters, so the missing parenthesis is
    // reported in column 10.
    TExpressionParser sql(nullptr);
    sql.ErrorCode = ZELTRA_SQLPARSE;
    sql.ContextPhrase = "SQL statement";
    sql.SetText("SELECT (a", 1, 1);
    const auto sqlError = Raised(sql, At(99, [](auto& p) { p.CheckToken(')'); }));
    EXPECT_STREQ(
        sqlError.what(),
        "ZELTRA Engine Error # 11949 SQL parsing error - Missing ) in SQL statement at line 1, column 10");
}

TEST(ExpressionScanner, LongMessagesAreCutAt255Characters) {
    FilterParser parser;
    // "Invalid expression " takes 19 characters, so the cut at 255 leaves 236 of the 400 and drops
    // the closing phrase.
    parser.SetText(std::string(400, 'x'), 1, 1);
    const auto e = Raised(parser, [](auto& p) {
        p.NextToken();
        p.InvalidExpressionError(false);
    });
    EXPECT_EQ(e.Detail.size(), 255u);
    EXPECT_EQ(e.Detail.substr(0, 20), "Invalid expression x");
}

}  // namespace
}  // namespace zeltra
