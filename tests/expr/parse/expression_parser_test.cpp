/*
 * Parses expression texts and checks the tree, the node fields or the error that comes out.
 * ParsedTree and ParseError cover the cases where a printed tree or an error is enough; tests that
 * look into nodes keep a TestParser and the holder that owns the tree. The option flags decide
 * which constructs are admitted, and the owner, filter or statement, decides the error code and
 * the closing words of a message. For statements the parser's Fake records parameters and
 * sub-queries, which the tests compare with the nodes in the tree. The last tests pin the limits
 * on nesting and on tree depth.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/expr/expression_buffer.h"
#include "engine/expr/parse/expression_parser.h"
#include "engine/foundation/core/data_engine.h"
#include "engine/foundation/values/field_type_codes.h"
#include "expr/support/test_parser.h"
#include "expr/support/tree_builders.h"
#include "expr/support/tree_printer.h"
#include "platform/rtl/endian.h"

namespace zeltra {
namespace {

using namespace testing;

// Trees print in prefix form, with the operator first inside the parentheses. From loosest to
// tightest the rows fix OR, AND, NOT, comparisons, addition, multiplication and the sign.
// Operators of one level group to the left, so a - b - c subtracts c last.
TEST(ExpressionParser, OperatorsBindByPrecedence) {
    // Text after "..." is the token at which the parser stopped. The bounds of BETWEEN are parsed
    // above the level of AND, so in "x BETWEEN 1 AND 2 AND y" the first AND separates the bounds
    // and the second joins y. IS NULL and IS NOT NULL become = and <> with a NULL constant.
    const TreeCase cases[] = {
        {"a OR b AND c", "(OR a (AND b c))"},
        {"a AND b OR c AND d", "(OR (AND a b) (AND c d))"},
        {"a - b - c", "(- (- a b) c)"},
        {"- a * b", "(* (neg a) b)"},
        {"a + b * c", "(+ a (* b c))"},
        {"a * b / c MOD d", "(MOD (/ (* a b) c) d)"},
        {"(a + b) * c", "(* (+ a b) c)"},
        {"-(a + b)", "(neg (+ a b))"},
        {"+a - -1", "(- (pos a) (neg 1))"},
        {"a + 1 > b * 2", "(> (+ a 1) (* b 2))"},
        {"NOT a = 1 AND b = 2", "(AND (NOT (= a 1)) (= b 2))"},
        {"NOT x LIKE 'a'", "(NOT (LIKE x 'a'))"},
        // A second NOT is a column of that name, and one comparison ends a level-4 expression.
        {"NOT NOT x", "(NOT NOT) ...x"},
        {"a = b = c", "(= a b) ...="},
        {"a <> b", "(<> a b)"},
        {"a < > b", "(<> a b)"},
        {"x >< 1", "(<> x 1)"},
        {"a >= b", "(>= a b)"},
        {"a <= b", "(<= a b)"},
        {"a > = b", "(>= a b)"},
        {"a < b", "(< a b)"},
        {"a > b", "(> a b)"},
        {"a || b", "(+ a b)"},
        {"'x' | /* */ | 'y' + 'z'", "(+ (+ 'x' 'y') 'z')"},
        {"x IN (1, 2, a + 1)", "(IN x 1 2 (+ a 1))"},
        {"x NOT IN ('a')", "(NOTIN x 'a')"},
        {"x BETWEEN 1 AND 2 AND y", "(AND (BETWEEN x 1 2) y)"},
        {"x NOT BETWEEN a + 1 AND b", "(NOTBETWEEN x (+ a 1) b)"},
        {"x LIKE 'a%' OR y", "(OR (LIKE x 'a%') y)"},
        {"x NOT LIKE 'a!%' ESCAPE '!'", "(NOTLIKE x 'a!%' '!')"},
        {"x IS NULL OR y is not null", "(OR (= x NULL) (<> y NULL))"},
    };
    for (const TreeCase& c : cases) EXPECT_EQ(ParsedTree(c.text), c.tree) << c.text;
}

TEST(ExpressionParser, NodesKeepTheirTextAndPosition) {
    TestParser parser;
    // The line break is the pair \r\n and must count once. On the second line "upper" starts in
    // column 3, "><" in column 14 and the sign in column 17.
    const ExpressionHolder tree = parser.Parse("a +\r\n  upper( b ) >< -5", kFilterOptions);
    // These references point into the tree that the holder owns, so the holder has to outlive
    // them.
    const TExpToken& add = *tree->Operand1;
    const TExpToken& upper = *add.Operand2;
    const TExpToken& negative = *tree->Operand2;
    EXPECT_EQ(tree->Text, "><");
    // A binary node takes the position of its operator, not that of its left operand.
    EXPECT_EQ(std::make_pair(tree->Line, tree->Column), std::make_pair(2, 14));
    EXPECT_EQ(add.Text, "+");
    EXPECT_EQ(std::make_pair(add.Line, add.Column), std::make_pair(1, 3));
    EXPECT_EQ(add.Operand1->Text, "a");
    EXPECT_EQ(upper.Text, "upper");
    EXPECT_EQ(std::make_pair(upper.Line, upper.Column), std::make_pair(2, 3));
    // The text of a signed operand runs from the sign through the operand, unlike that of a binary
    // node, which is the operator alone.
    EXPECT_EQ(negative.Text, "-5");
    EXPECT_EQ(std::make_pair(negative.Line, negative.Column), std::make_pair(2, 17));

    struct Case {
        std::string text;
        std::string rootText;
    };
    // An operator made of several words or signs keeps the source text from its first to its last
    // token, with case, blanks, line breaks and comments as written. The concatenation "||" is the
    // exception in this table: its node keeps a single bar.
    const Case cases[] = {
        {"x NOT /*c*/ LIKE 'a%'", "NOT /*c*/ LIKE"},
        {"x not\nbetween 1 and 2", "not\nbetween"},
        {"x IS  NOT NULL", "IS  NOT NULL"},
        {"x In (1)", "In"},
        {"a < = b", "< ="},
        {"a || b", "|"},
        {"a mod b", "mod"},
    };
    for (const Case& c : cases) EXPECT_EQ(parser.Parse(c.text, kFilterOptions)->Text, c.rootText) << c.text;
}

TEST(ExpressionParser, ComparisonsAndLogicalOperatorsAreBooleanWhileArithmeticTakesItsLeftType) {
    TestParser parser;
    EXPECT_EQ(parser.Parse("a = 1", kFilterOptions)->DataType, fieldtype::Boolean);
    EXPECT_EQ(parser.Parse("x IS NULL", kFilterOptions)->DataType, fieldtype::Boolean);
    EXPECT_EQ(parser.Parse("x LIKE 'a'", kFilterOptions)->DataType, fieldtype::Boolean);
    EXPECT_EQ(parser.Parse("1 AND 2", kFilterOptions)->DataType, fieldtype::Boolean);
    EXPECT_EQ(parser.Parse("NOT 1", kFilterOptions)->DataType, fieldtype::Boolean);
    EXPECT_EQ(parser.Parse("1 + a", kFilterOptions)->DataType, fieldtype::Integer);
    EXPECT_EQ(parser.Parse("'x' || 1", kFilterOptions)->DataType, fieldtype::String);
    // The column on the left has no type at parse time, so the product has none either, although
    // the right side is a float.
    EXPECT_EQ(parser.Parse("a * 1.5", kFilterOptions)->DataType, fieldtype::None);

    // IS NULL leaves an ordinary binary node. Its NULL operand has an empty text, whereas a NULL
    // written out in the expression keeps the text "NULL".
    const ExpressionHolder isNull = parser.Parse("x IS NULL", kFilterOptions);
    EXPECT_EQ(isNull->TokenClass, tokenclass::Binary);
    EXPECT_TRUE(isNull->Operand2->IsNull);
    EXPECT_EQ(isNull->Operand2->Text, "");
    // NOT LIKE has an opcode of its own; it is not a NOT node above a LIKE node.
    const ExpressionHolder like = parser.Parse("x NOT LIKE 'a'", kFilterOptions);
    EXPECT_EQ(like->TokenClass, tokenclass::Extended);
    EXPECT_EQ(like->Opcode, opcode::NotLike);
}

TEST(ExpressionParser, ConstantsCarryTheirTypeSizeAndValue) {
    struct Case {
        std::string text;
        // As PrintTree shows it; the suffix L marks a large integer and D a float.
        std::string printed;
        uint8_t dataType;
        // In bytes. Strings count their terminator, so the seven characters of O'Brien take 8.
        uint32_t dataSize;
        bool isNull;
    };
    // The literal '' is a NULL string of size 1, but #0 is a value: one zero character and a
    // terminator, which prints as ''. Whole numbers widen with their size: 2147483647 is the
    // largest four-byte integer, the next number takes eight bytes, and 9223372036854775808 is one
    // too many for those and becomes a float.
    const Case cases[] = {
        {"'a'", "'a'", fieldtype::String, 2, false},
        {"'O''Brien'", "'O'Brien'", fieldtype::String, 8, false},
        {"''", "NULL", fieldtype::String, 1, true},
        {"#65", "'A'", fieldtype::String, 2, false},
        {"#0", "''", fieldtype::String, 2, false},
        {"#255", "'\xFF'", fieldtype::String, 2, false},
        {"2147483647", "2147483647", fieldtype::Integer, 4, false},
        {"2147483648", "2147483648L", fieldtype::LargeInt, 8, false},
        {"9223372036854775808", "9.22337e+18D", fieldtype::Float, 8, false},
        {"1.5", "1.5D", fieldtype::Float, 8, false},
        {"1e3", "1000D", fieldtype::Float, 8, false},
        {".25", "0.25D", fieldtype::Float, 8, false},
        {"TRUE", "TRUE", fieldtype::Boolean, 2, false},
        {"false", "FALSE", fieldtype::Boolean, 2, false},
        {"NULL", "NULL", fieldtype::None, 0, true},
    };
    TestParser parser;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const ExpressionHolder constant = parser.Parse(c.text, kFilterOptions);
        EXPECT_EQ(constant->TokenClass, tokenclass::Constant);
        EXPECT_EQ(PrintTree(constant.get()), c.printed);
        EXPECT_EQ(constant->Text, c.text);
        EXPECT_EQ(constant->DataType, c.dataType);
        EXPECT_EQ(constant->DataSize(), c.dataSize);
        EXPECT_EQ(constant->IsNull, c.isNull);
    }
    // A long literal is kept whole: 3000 characters and a terminator, which sits at index 3000.
    const ExpressionHolder longText = parser.Parse("'" + std::string(3000, 'x') + "'", kFilterOptions);
    EXPECT_EQ(longText->DataSize(), 3001u);
    EXPECT_EQ(longText->Value()[3000], 0);
}

TEST(ExpressionParser, ValueBuffersFollowTheValuesOfTheText) {
    std::string text = "x IN (1";
    // Each round adds two list items after the first 1, so the list has 1001. With x as argument 0
    // the node has 1002 arguments.
    for (int i = 0; i < 500; ++i) text += ", LENGTH(y), 1";
    text += ")";
    TestParser parser;
    const ExpressionHolder tree = parser.Parse(text, kFilterOptions);
    ASSERT_EQ(tree->ArgumentCount(), 1002u);
    // Nodes without a value hold no buffer, and a value takes its own room, not a kilobyte.
    EXPECT_EQ(tree->BufferCapacity(), 0u);
    EXPECT_EQ(tree->GetArgument(0)->BufferCapacity(), 0u);
    // The text has 7008 characters, which makes the bound 56064 bytes. A kilobyte for each of the
    // 501 integer constants would come to 513024 and fail.
    EXPECT_LE(fixtures::ValueBufferBytes(tree.get()), 8 * text.size());
}

// The tree keeps a name twice: Qualifier and ColumnName hold it cleaned for lookup, while Text
// keeps the quotes, brackets and blanks as written.
TEST(ExpressionParser, ColumnReferencesAndQualifiers) {
    struct Case {
        std::string text;
        std::string qualifier;
        std::string columnName;
        std::string nodeText;
    };
    // Cleaning removes the delimiters, undoubles quotes and trims blanks inside them. A qualifier
    // written as a file path shrinks to the bare name, so "c:\data\Emp.dat" becomes Emp.
    const Case cases[] = {
        {"Amount", "", "Amount", "Amount"},
        {"[ Start Date ]", "", "Start Date", "[ Start Date ]"},
        {"\"Say \"\"hi\"\"\"", "", "Say \"hi\"", "\"Say \"\"hi\"\"\""},
        {"t.x", "t", "x", "t.x"},
        {"[My Table].[Col]", "My Table", "Col", "[My Table].[Col]"},
        {"\"c:\\data\\Emp.dat\" . \"x\"", "Emp", "x", "\"c:\\data\\Emp.dat\" . \"x\""},
        {"emp.*", "emp", "*", "emp.*"},
    };
    // The statement owner and the select item options are needed because a filter refuses
    // qualifiers and "*".
    TestParser parser(ParserOwner::Statement);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const ExpressionHolder column = parser.Parse(c.text, kSelectItemOptions);
        EXPECT_EQ(column->TokenClass, tokenclass::Column);
        EXPECT_EQ(column->Qualifier.str(), c.qualifier);
        EXPECT_EQ(column->ColumnName.str(), c.columnName);
        EXPECT_EQ(column->Text, c.nodeText);
        // Shows that the column took the whole text and left no token unread.
        EXPECT_TRUE(parser.TokenIs(tokenkind::End));
    }
}

// Pairs of rows parse the same text with and without the flag that admits it, so a construct let
// through by the wrong flag shows up as a tree where a refusal is due.
TEST(ExpressionParser, OptionFlagsAdmitTheirConstructsOnly) {
    struct Case {
        std::string text;
        uint8_t options;
        std::string tree;  // empty: refused with the Invalid expression message
    };
    // Function calls print as a number instead of a name. "*" passes as a whole select item or as
    // the argument of COUNT, but not in parentheses, as an operand or in another function. In the
    // CASE row, #107 holds the conditions, with the operand written into x = ?, and #108 the
    // results, where the second NULL stands for the absent ELSE.
    const Case cases[] = {
        {"SUM(x)", kAggregateConditionOptions, "(#21 x)"},
        {"SUM(x)", kConditionOptions, ""},
        {"*", kSelectItemOptions, "*"},
        {"*", kAggregateConditionOptions, ""},
        {"t.*", kSelectItemOptions, "t.*"},
        {"t.*", kAggregateConditionOptions, ""},
        {"COUNT(*)", kAggregateConditionOptions, "(#23 *)"},
        {"COUNT(t.*)", kAggregateConditionOptions, "(#23 t.*)"},
        {"UPPER(*)", kSelectItemOptions, ""},
        {"(*)", kSelectItemOptions, ""},
        {"a + *", kSelectItemOptions, ""},
        {"x = ?", kConditionOptions, "(= x NULL)"},
        {"x = ?", kSelectItemOptions, ""},
        // The operand of a simple CASE is freed once each condition has its copy,
        // so a parameter there would leave the statement a freed node to fill.
        {"CASE ? WHEN 1 THEN 'a' END", kConditionOptions, ""},
        {"CASE x WHEN ? THEN ? END", kConditionOptions, "(#106 (#107 (= x NULL)) (#108 NULL NULL))"},
        {"x IN (SELECT a FROM t)", kConditionOptions, "(INSELECT x {SELECT a FROM t})"},
        {"x IN (SELECT a FROM t)", 44, ""},
        {"t.x", 44, "t.x"},
        {"t.x", kFilterOptions, ""},
        {"x LIKE 'a'", kFilterOptions, "(LIKE x 'a')"},
        {"x LIKE 'a'", kSelectItemOptions & ~parseoption::Predicates, ""},
        {"x IS NULL", 0, ""},
        // IF's condition and results may be predicates whatever the caller allows.
        {"IF(x IS NULL, a LIKE 'b', 0)", 0, "(#67 (= x NULL) (LIKE a 'b') 0)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text + " with options " + std::to_string(c.options));
        if (c.tree.empty()) {
            const auto error = ParseError(c.text, c.options, ParserOwner::Statement);
            EXPECT_EQ(error.ErrorCode, ZELTRA_SQLPARSE);
            // rfind from position 0 tests for a prefix. Only the start is compared, because the
            // rest of the message depends on the refused token; the error tables below check whole
            // messages.
            EXPECT_EQ(error.Detail.rfind("Invalid expression ", 0), 0u) << error.Detail;
        } else {
            EXPECT_EQ(ParsedTree(c.text, c.options, ParserOwner::Statement), c.tree);
        }
    }
}

// A text that must fail, with the options to parse it under and the full message and position
// expected.
struct ErrorCase {
    std::string text;
    uint8_t options;
    std::string detail;
    int32_t line;
    // Counted from 1. A "Missing" error points one past the last character: "a +" has three
    // characters and reports column 4.
    int32_t column;
};

// The owner settles the expected error code. It has to match the rows, since their messages end in
// "filter expression" for one owner and "SQL statement" for the other.
void ExpectErrors(std::span<const ErrorCase> cases, ParserOwner owner) {
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.text);
        const EZELTRAEngineError error = ParseError(c.text, c.options, owner);
        EXPECT_EQ(error.ErrorCode, owner == ParserOwner::Filter ? ZELTRA_INVALIDFILTER : ZELTRA_SQLPARSE);
        EXPECT_EQ(error.Detail, c.detail);
        EXPECT_EQ(error.Line, c.line);
        EXPECT_EQ(error.Column, c.column);
    }
}

TEST(ExpressionParser, FilterErrorsGiveTheMessageLineAndColumn) {
    // When the text ends too early the message says "Missing"; when another token stands in the
    // way it says "Expected" and quotes that token. An operand takes one sign, so the second one
    // in "- - 1" is an error. #256 fails because character codes end at 255. Function arguments
    // stop before a comparison, so UPPER(a = b) misses its closing parenthesis at the "=".
    const ErrorCase cases[] = {
        {"SUM(x)", kFilterOptions, "Invalid expression SUM found in filter expression", 1, 1},
        {"t.x = 1", kFilterOptions, "Invalid expression . found in filter expression", 1, 2},
        {"x IN (SELECT a FROM t)", kFilterOptions, "Invalid expression SELECT found in filter expression", 1,
         7},
        {"x = ?", kFilterOptions, "Invalid expression ? found in filter expression", 1, 5},
        {"*", kFilterOptions, "Invalid expression * found in filter expression", 1, 1},
        {"a | b", kFilterOptions, "Expected | but instead found b in filter expression", 1, 5},
        {"UPPER(a = b)", kFilterOptions, "Expected ) but instead found = in filter expression", 1, 9},
        {"(a = 1", kFilterOptions, "Missing ) in filter expression", 1, 7},
        {"a NOT b", kFilterOptions, "Expected expression but instead found b in filter expression", 1, 7},
        {"x IS 1", kFilterOptions, "Expected NULL or NOT but instead found 1 in filter expression", 1, 6},
        {"x IS NOT 1", kFilterOptions, "Expected NULL but instead found 1 in filter expression", 1, 10},
        {"x BETWEEN 1 OR 2", kFilterOptions, "Expected AND but instead found OR in filter expression", 1, 13},
        {"x IN 1", kFilterOptions, "Expected ( but instead found 1 in filter expression", 1, 6},
        {"x IN (1, 2", kFilterOptions, "Missing ) in filter expression", 1, 11},
        {"a +", kFilterOptions, "Missing expression in filter expression", 1, 4},
        {"a = )", kFilterOptions, "Expected expression but instead found ) in filter expression", 1, 5},
        {"- - 1", kFilterOptions, "Expected expression but instead found - in filter expression", 1, 3},
        {"#256", kFilterOptions, "Expected character constant but instead found #256 in filter expression", 1,
         1},
        {"#", kFilterOptions, "Expected character constant but instead found # in filter expression", 1, 1},
        {"1e", kFilterOptions, "Expected numeric expression but instead found 1e in filter expression", 1, 1},
        {"x = 1.2.3", kFilterOptions,
         "Expected numeric expression but instead found 1.2.3 in filter expression", 1, 5},
        {"x\n  AND 1e5e5", kFilterOptions,
         "Expected numeric expression but instead found 1e5e5 in filter expression", 2, 7},
    };
    ExpectErrors(cases, ParserOwner::Filter);
}

TEST(ExpressionParser, StatementErrorsGiveTheMessageLineAndColumn) {
    // A refused operator of several words is reported whole, at the position of its first word.
    // Columns in a sub-query count from the start of the full text: the stray ")" in the last row
    // is at 33. On the second line of the AND row, eight characters precede the missing
    // parenthesis, hence column 9.
    const ErrorCase cases[] = {
        // "*" alone is a select item but no operand; the found text runs on to the operator.
        {"* = 1", kSelectItemOptions, "Invalid expression * = found in SQL statement", 1, 1},
        {"a + *", kSelectItemOptions, "Invalid expression * found in SQL statement", 1, 5},
        {"t.*", kAggregateConditionOptions, "Invalid expression * found in SQL statement", 1, 3},
        {"t.'x'", kSelectItemOptions, "Expected identifier but instead found 'x' in SQL statement", 1, 3},
        {"x NOT /* c */ LIKE 'a'", kSelectItemOptions & ~parseoption::Predicates,
         "Invalid expression NOT /* c */ LIKE found in SQL statement", 1, 3},
        {"x BETWEEN 1 AND 2", 1, "Invalid expression BETWEEN found in SQL statement", 1, 3},
        {"x IS NOT NULL", 1, "Invalid expression IS NOT NULL found in SQL statement", 1, 3},
        {"x IN (SELECT a FROM t)", 44, "Invalid expression SELECT found in SQL statement", 1, 7},
        {"COUNT(*)", 44, "Invalid expression COUNT found in SQL statement", 1, 1},
        {"SUM(a +)", kSelectItemOptions, "Expected expression but instead found ) in SQL statement", 1, 8},
        {"a = 1 AND\r\n  (b = 2", kConditionOptions, "Missing ) in SQL statement", 2, 9},
        {"x IN (SELECT a FROM t WHERE b = )", kConditionOptions,
         "Expected expression but instead found ) in SQL statement", 1, 33},
    };
    ExpectErrors(cases, ParserOwner::Statement);
}

TEST(ExpressionParser, ParametersJoinTheStatementInTextOrder) {
    TestParser parser(ParserOwner::Statement);
    // Argument 0 of BETWEEN is the tested value and arguments 1 and 2 are its bounds, so the three
    // markers lie in different branches of the tree but still join in reading order.
    const ExpressionHolder tree = parser.Parse("a = ? AND b BETWEEN ? AND ?", kConditionOptions);
    const TExpToken& between = *tree->Operand2;
    ASSERT_EQ(parser.Fake.Parameters.size(), 3u);
    // The comparison is of addresses: the list must hold the very nodes of the tree, not copies,
    // so that a value put into a parameter reaches the expression.
    EXPECT_EQ(parser.Fake.Parameters[0], tree->Operand1->Operand2);
    EXPECT_EQ(parser.Fake.Parameters[1], between.GetArgument(1));
    EXPECT_EQ(parser.Fake.Parameters[2], between.GetArgument(2));
    for (const TExpToken* parameter : parser.Fake.Parameters) {
        EXPECT_EQ(parameter->TokenClass, tokenclass::Constant);
        EXPECT_TRUE(parameter->IsNull);
        EXPECT_EQ(parameter->Text, "?");
    }
}

TEST(ExpressionParser, SubQueriesParseInTheirOwnQueryAndRestoreTheOuterOne) {
    TestParser parser(ParserOwner::Statement);
    // Kept aside because the parser's current query changes while a sub-query is parsed, and the
    // checks need the original to compare with.
    TDataQuery* const mainQuery = parser.Query;
    const ExpressionHolder tree =
        parser.Parse("x NOT IN (SELECT a FROM t WHERE b IN (SELECT c FROM u)) AND y = 1", kConditionOptions);
    EXPECT_EQ(PrintTree(tree.get()),
              "(AND (NOTINSELECT x {SELECT a FROM t WHERE b IN (SELECT c FROM u)}) (= y 1))");
    ASSERT_EQ(parser.Fake.SubQueries.size(), 2u);
    // The outer sub-query is recorded first, although the inner one is finished before it.
    const auto& outer = parser.Fake.SubQueries[0];
    const auto& inner = parser.Fake.SubQueries[1];
    EXPECT_EQ(outer.Outer, mainQuery);
    // While a sub-query is parsed the parser's current query must be the sub-query's own, since
    // nodes belong to the query that was current when they were read.
    EXPECT_EQ(outer.ParserQueryWhileParsing, outer.Query);
    EXPECT_EQ(inner.Outer, outer.Query);
    EXPECT_EQ(inner.ParserQueryWhileParsing, inner.Query);
    EXPECT_EQ(parser.Query, mainQuery);

    const TExpToken& in = *tree->Operand1;
    EXPECT_EQ(in.Opcode, opcode::NotInSubQuery);
    // The second argument is the sub-query's column. It belongs to the sub-query, while the IN
    // node around it belongs to the main query.
    EXPECT_EQ(in.GetArgument(1)->TokenClass, tokenclass::Column);
    EXPECT_EQ(in.GetArgument(1)->Query, outer.Query);
    EXPECT_EQ(in.Query, mainQuery);
    EXPECT_EQ(tree->Operand2->Query, mainQuery);

    // The error is raised in the middle of the sub-query. The outer query has to come back on this
    // path too, or the next text would attach its nodes to a sub-query that was given up.
    EXPECT_THROW(parser.Parse("x IN (SELECT a FROM t WHERE b = )", kConditionOptions), EZELTRAEngineError);
    EXPECT_EQ(parser.Query, mainQuery);
}

// The buffer is reserved in one go, as some tests ask for 100000 pieces. The count must not be
// negative, because the cast would turn it into a huge size.
std::string Repeated(std::string_view piece, int count) {
    std::string text;
    text.reserve(piece.size() * static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) text += piece;
    return text;
}

// Parsing nested constructs takes stack for each level, so without a limit such texts would end
// the process. They have to end in the ordinary engine error instead.
TEST(ExpressionParser, DeeplyNestedTextEndsInTheEngineError) {
    const std::string parentheses = Repeated("(", 100000) + "x" + Repeated(")", 100000);
    const auto nested = ParseError(parentheses);
    EXPECT_EQ(nested.ErrorCode, ZELTRA_INVALIDFILTER);
    EXPECT_EQ(nested.Detail, "Invalid expression ( found in filter expression");
    // Each parenthesis is one character wide, so the first one refused stands in the column just
    // after the limit.
    EXPECT_EQ(nested.Column, kMaxParseNesting + 1);

    EXPECT_EQ(ParseError(Repeated("ABS(", 100000) + "x").ErrorCode, ZELTRA_INVALIDFILTER);
    EXPECT_EQ(ParseError("CASE WHEN " + Repeated("CASE WHEN ", 100000)).ErrorCode, ZELTRA_INVALIDFILTER);
    // Each WHEN of a simple CASE copies its operand, so operands that are simple
    // CASEs themselves would double the tree with every level of a short text.
    EXPECT_EQ(
        ParseError(Repeated("CASE ", 16) + "x" + Repeated(" WHEN 1 THEN 1 WHEN 2 THEN 2 END", 16)).ErrorCode,
        ZELTRA_INVALIDFILTER);
    TestParser parser;
    // Two WHENs for each level double the copies of the innermost operand: six levels make 64
    // copies and pass, while the sixteen levels above would make 65536.
    EXPECT_NO_THROW(parser.Parse(Repeated("CASE ", 6) + "x" + Repeated(" WHEN 1 THEN 1 WHEN 2 THEN 2 END", 6),
                                 kFilterOptions));
    // Width alone is no reason to refuse. Here 5000 WHENs copy a small operand once each, so the
    // tree grows in step with the text.
    EXPECT_NO_THROW(
        parser.Parse("CASE UPPER(LTRIM(a)) " + Repeated("WHEN 'x' THEN 1 ", 5000) + "END", kFilterOptions));
    // Sub-queries nest through the statement's parser, so the limit must hold across them as well.
    EXPECT_EQ(ParseError(Repeated("x IN (SELECT a FROM t WHERE ", 100000), kConditionOptions,
                         ParserOwner::Statement)
                  .ErrorCode,
              ZELTRA_SQLPARSE);
}

TEST(ExpressionParser, TreesStayWithinTheDepthOtherWalksCanTake) {
    // A long chain of one operator is built without recursion but would be as deep as it is long.
    const std::string longest = "x" + Repeated(" + x", kMaxExpressionDepth - 1);
    TestParser parser;
    const ExpressionHolder tree = parser.Parse(longest, kFilterOptions);
    std::vector<uint8_t> buffer;
    // Writing, reading back, comparing and freeing are the walks that a tree at the limit must
    // survive.
    WriteExpressionToBuffer(tree.get(), buffer);
    // ReadExpressionFromBuffer hands back a plain pointer with no holder, so the test has to free
    // the copy itself.
    TExpToken* copy = nullptr;
    ReadExpressionFromBuffer(buffer, copy);
    EXPECT_TRUE(SameExpression(tree.get(), copy));
    FreeExpression(copy);

    // One term more than the longest accepted chain.
    EXPECT_EQ(ParseError(longest + " + x").ErrorCode, ZELTRA_INVALIDFILTER);
    EXPECT_EQ(ParseError("x" + Repeated(" OR x", 100000)).ErrorCode, ZELTRA_INVALIDFILTER);
    // Here a chain of 5000 stands inside parentheses nested to half the parse limit, so the depths
    // of the two add up in one tree.
    EXPECT_EQ(ParseError("a" + Repeated(" AND (b", kMaxParseNesting / 2) + Repeated(" OR c", 5000)).ErrorCode,
              ZELTRA_INVALIDFILTER);
}

}  // namespace
}  // namespace zeltra
