/*
 * Checks how the parser reads built-in, conditional and custom functions and the SQL type names
 * used by CAST. The tables pair a text with the tree it must give, printed as a function code with
 * its arguments, or with the error message and column it must raise. Other tests look at the nodes
 * themselves for the type and size that parsing alone sets, before a verifier has run. The custom
 * functions come from a fixture that registers them in the shared data engine before each of its
 * tests and removes them afterwards.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <string>
#include <vector>

#include "engine/expr/parse/expression_parser.h"
#include "engine/foundation/core/data_engine.h"
#include "engine/foundation/values/field_type_codes.h"
#include "expr/support/test_parser.h"
#include "expr/support/tree_printer.h"

namespace zeltra {
namespace {

using namespace testing;

// Parses each text as part of a statement and compares the printed tree. In a tree, (#32 a) is a
// function node shown by its numeric code and followed by its arguments, so LOWER and lcase, which
// print alike, are one function. The options default to those of a filter; a table with aggregates
// has to pass the select item options instead.
void ExpectTrees(std::span<const TreeCase> cases, uint8_t options = kFilterOptions) {
    for (const TreeCase& c : cases)
        EXPECT_EQ(ParsedTree(c.text, options, ParserOwner::Statement), c.tree) << c.text;
}

TEST(FunctionTable, AggregatesTakeOneArgumentAndListASeparator) {
    // The star of COUNT(*) is printed in the place of an argument. LIST passes its separator on as
    // a second argument when the text has one, and without it the node keeps a single argument, so
    // code that reads the node has to check the count first.
    const TreeCase cases[] = {
        {"SUM(a + 1)", "(#21 (+ a 1))"}, {"RunSum(a)", "(#22 a)"},
        {"AVG(a)", "(#26 a)"},           {"STDDEV(a)", "(#27 a)"},
        {"MIN(a)", "(#24 a)"},           {"MAX(a)", "(#25 a)"},
        {"COUNT(*)", "(#23 *)"},         {"count(a)", "(#23 a)"},
        {"LIST(a)", "(#109 a)"},         {"LIST(a, '; ')", "(#109 a '; ')"},
    };
    ExpectTrees(cases, kSelectItemOptions);
}

TEST(FunctionTable, StringFunctionsAcceptTheirKeywordAndCommaForms) {
    // Keyword and comma forms must give the same tree, and one call may mix them, as in
    // substring(s from 2, 3). LTRIM, RTRIM and ALLTRIM share the codes of TRIM with LEADING (42),
    // TRAILING (43) and BOTH (44), with a blank supplied as the first argument. Mind the two uses
    // of the number sign: #46 inside a text is the character with code 46, a full stop, while (#46
    // in a tree is the function code of LEFT.
    const TreeCase cases[] = {
        {"LOWER(a)", "(#32 a)"},
        {"lcase(a)", "(#32 a)"},
        {"UPPER(a)", "(#31 a)"},
        {"UCase(a)", "(#31 a)"},
        {"LEFT(s FOR 2)", "(#46 s 2)"},
        {"LEFT(s, 2)", "(#46 s 2)"},
        {"RIGHT(s FOR n + 1)", "(#47 s (+ n 1))"},
        {"REPEAT('-', 3)", "(#48 '-' 3)"},
        {"CONCAT(a WITH b)", "(#49 a b)"},
        {"CONCAT(a, b)", "(#49 a b)"},
        {"LENGTH(s)", "(#45 s)"},
        {"SUBSTRING(s, 2)", "(#38 s 2)"},
        {"SUBSTRING(s FROM 2 FOR 3)", "(#38 s 2 3)"},
        {"substring(s from 2, 3)", "(#38 s 2 3)"},
        {"REPLACE('a' WITH 'b' IN s)", "(#39 'a' 'b' s)"},
        {"REPLACE('a', 'b', s)", "(#39 'a' 'b' s)"},
        {"POS('a' IN s)", "(#40 'a' s)"},
        {"POSITION('a', s)", "(#40 'a' s)"},
        {"OCCURS('a' IN s)", "(#41 'a' s)"},
        {"TRIM(BOTH ' ' FROM x)", "(#44 ' ' x)"},
        {"TRIM(LEADING '0', x)", "(#42 '0' x)"},
        {"trim(trailing #46 from x)", "(#43 '.' x)"},
        {"ALLTRIM(x)", "(#44 ' ' x)"},
        {"LTRIM(x)", "(#42 ' ' x)"},
        {"RTRIM(x)", "(#43 ' ' x)"},
        {"CAST(x AS VARCHAR(20))", "(#50 x 20)"},
        {"CAST(x, INTEGER)", "(#50 x)"},
        {"CAST(a = b AS DECIMAL(10, 2))", "(#50 (= a b) 10 2)"},
    };
    // CAST has its operand as the first argument, with the length or the precision and scale
    // behind it. The target type is not printed, so CAST(x, INTEGER) shows as (#50 x), and this
    // table would not notice a wrong type; the tests of preset types and of type names below do
    // that.
    ExpectTrees(cases);
}

TEST(FunctionTable, DateAndNumberFunctions) {
    // The part named in EXTRACT is not an argument: it picks the function code, from 51 for YEAR
    // to 60 for MSECOND, which leaves the date as the one argument. PI and RAND give the same tree
    // with and without empty parentheses, and RAND takes its limit with or without the word RANGE.
    // A swapped pair of codes would still parse without an error, so each function has its own
    // row.
    const TreeCase cases[] = {
        {"EXTRACT(YEAR FROM d)", "(#51 d)"},
        {"EXTRACT(MONTH, d)", "(#52 d)"},
        {"EXTRACT(WEEK FROM d)", "(#53 d)"},
        {"EXTRACT(DAY FROM d)", "(#54 d)"},
        {"EXTRACT(DAYOFWEEK FROM d)", "(#55 d)"},
        {"EXTRACT(DAYOFYEAR FROM d)", "(#56 d)"},
        {"EXTRACT(HOUR FROM d)", "(#57 d)"},
        {"EXTRACT(MINUTE FROM d)", "(#58 d)"},
        {"EXTRACT(SECOND FROM d)", "(#59 d)"},
        {"extract(msecond from d + 1)", "(#60 (+ d 1))"},
        {"YEARSFROMMSECS(m)", "(#61 m)"},
        {"DAYSFROMMSECS(m)", "(#62 m)"},
        {"HOURSFROMMSECS(m)", "(#63 m)"},
        {"MINSFROMMSECS(m)", "(#64 m)"},
        {"SECSFROMMSECS(m)", "(#65 m)"},
        {"MSECSFROMMSECS(m)", "(#66 m)"},
        {"ABS(-x)", "(#70 (neg x))"},
        {"ROUND(x)", "(#71 x)"},
        {"ROUND(x TO 2)", "(#71 x 2)"},
        {"ROUND(x, 2)", "(#71 x 2)"},
        {"MOD(a, b)", "(#72 a b)"},
        {"ACOS(x)", "(#73 x)"},
        {"ASIN(x)", "(#74 x)"},
        {"ATAN(x)", "(#75 x)"},
        {"ATAN2(y, x)", "(#76 y x)"},
        {"CEILING(x)", "(#77 x)"},
        {"CEIL(x)", "(#77 x)"},
        {"COS(x)", "(#78 x)"},
        {"COT(x)", "(#79 x)"},
        {"DEGREES(x)", "(#80 x)"},
        {"EXP(x)", "(#81 x)"},
        {"FLOOR(x)", "(#82 x)"},
        {"LOG(x)", "(#83 x)"},
        {"LOG10(x)", "(#84 x)"},
        {"PI", "(#85)"},
        {"PI()", "(#85)"},
        {"POWER(a TO 2)", "(#86 a 2)"},
        {"POWER(a, 2)", "(#86 a 2)"},
        {"RADIANS(x)", "(#87 x)"},
        {"RAND", "(#88)"},
        {"RAND()", "(#88)"},
        {"RAND(10)", "(#88 10)"},
        {"RAND(RANGE 10)", "(#88 10)"},
        {"SIGN(x)", "(#89 x)"},
        {"SIN(x)", "(#90 x)"},
        {"SQRT(x)", "(#91 x)"},
        {"TAN(x)", "(#92 x)"},
        {"TRUNCATE(x TO 2)", "(#93 x 2)"},
        {"TRUNC(x)", "(#93 x)"},
        {"CURRENT_DATE", "(#99)"},
        {"CURRENT_TIME()", "(#100)"},
        {"CURRENT_TIMESTAMP", "(#101)"},
        {"CURRENT_GUID()", "(#102)"},
    };
    ExpectTrees(cases);
}

TEST(FunctionTable, ConditionalAndSearchFunctions) {
    // A CASE becomes one node (#106) with two lists: the conditions (#107) and the results (#108).
    // The results always have one entry more, the ELSE value, and NULL takes its place when the
    // text has no ELSE. A CASE with an operand is turned into comparisons, with the operand
    // repeated in each: case x + 1 with the values 1 and 2 gives two conditions, x + 1 = 1 and x +
    // 1 = 2, and three results, 'a', 'b' and NULL. The last row shows that a finished CASE can be
    // an operand of +.
    const TreeCase cases[] = {
        {"IF(a = 1 THEN 'y' ELSE 'n')", "(#67 (= a 1) 'y' 'n')"},
        {"IF(a, b, c)", "(#67 a b c)"},
        {"IFNULL(a THEN 0 ELSE a)", "(#69 a 0 a)"},
        {"IFNULL(a, 0, a)", "(#69 a 0 a)"},
        {"NULLIF(a, 0)", "(#105 a 0)"},
        {"COALESCE(a)", "(#68 a)"},
        {"COALESCE(a, b OR c, 0)", "(#68 a (OR b c) 0)"},
        {"TEXTSEARCH('x y' IN Notes)", "(#94 'x y' Notes)"},
        {"TEXTOCCURS('x', Notes)", "(#95 'x' Notes)"},
        {"LASTAUTOINC(Emp)", "(#96 Emp)"},
        {"IDENT_CURRENT('Emp')", "(#97 'Emp')"},
        {"CASE WHEN a THEN 1 END", "(#106 (#107 a) (#108 1 NULL))"},
        {"CASE x WHEN 1 THEN 'a' ELSE 'b' END", "(#106 (#107 (= x 1)) (#108 'a' 'b'))"},
        {"case x + 1 when 1 then 'a' when 2 then 'b' end",
         "(#106 (#107 (= (+ x 1) 1) (= (+ x 1) 2)) (#108 'a' 'b' NULL))"},
        {"CASE WHEN a > 1 THEN 1 WHEN b THEN 2 ELSE 3 END + 1", "(+ (#106 (#107 (> a 1) b) (#108 1 2 3)) 1)"},
    };
    ExpectTrees(cases);
}

TEST(FunctionTable, TheParserPresetsResultTypesOnFunctionNodes) {
    struct Case {
        std::string text;
        uint8_t dataType;
        uint32_t dataSize;
    };
    // Many functions get their result type from their name alone, such as Integer with 4 bytes for
    // LENGTH or Float with 8 for PI. ABS, ROUND, IF and CASE still have None and 0 after parsing,
    // so code that works on an unverified tree cannot rely on their type. CAST takes the type from
    // the name in its text, but CAST(x AS DATE) leaves the size at 0, whereas CURRENT_DATE sets 4.
    const Case cases[] = {
        {"LOWER(a)", fieldtype::String, 0},
        {"SUBSTRING(a, 1)", fieldtype::String, 0},
        {"LTRIM(a)", fieldtype::String, 0},
        {"LENGTH(a)", fieldtype::Integer, 4},
        {"POS('a', s)", fieldtype::Integer, 4},
        {"EXTRACT(DAY FROM d)", fieldtype::Integer, 4},
        {"DAYSFROMMSECS(m)", fieldtype::Integer, 4},
        {"SIGN(x)", fieldtype::Integer, 4},
        {"LASTAUTOINC(t)", fieldtype::Integer, 4},
        {"ACOS(x)", fieldtype::Float, 8},
        {"ATAN2(y, x)", fieldtype::Float, 8},
        {"LOG10(x)", fieldtype::Float, 8},
        {"PI", fieldtype::Float, 8},
        {"POWER(x, 2)", fieldtype::Float, 8},
        {"RAND", fieldtype::Float, 8},
        {"CEILING(x)", fieldtype::LargeInt, 8},
        {"FLOOR(x)", fieldtype::LargeInt, 8},
        {"TEXTSEARCH('a' IN m)", fieldtype::Boolean, 0},
        {"TEXTOCCURS('a' IN m)", fieldtype::Word, 0},
        {"CURRENT_DATE", fieldtype::Date, 4},
        {"CURRENT_TIME", fieldtype::Time, 4},
        {"CURRENT_TIMESTAMP", fieldtype::Timestamp, 8},
        {"CURRENT_GUID", fieldtype::String, 39},
        {"ABS(x)", fieldtype::None, 0},
        {"ROUND(x)", fieldtype::None, 0},
        {"IF(a, 1, 2)", fieldtype::None, 0},
        {"CASE WHEN a THEN 1 END", fieldtype::None, 0},
        {"CAST(x AS DATE)", fieldtype::Date, 0},
    };
    // One parser serves the whole table, so Parse must not carry anything over from the row
    // before.
    TestParser parser;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const ExpressionHolder node = parser.Parse(c.text, kFilterOptions);
        EXPECT_EQ(node->TokenClass, tokenclass::Function);
        // The node keeps the function name as written, which is the text up to the first
        // parenthesis or blank: "LOWER(a)" gives LOWER and "CASE WHEN a THEN 1 END" gives CASE.
        // For "PI" nothing is found, and substr with npos returns the whole text.
        EXPECT_EQ(node->Text, c.text.substr(0, c.text.find_first_of("( ")));
        EXPECT_EQ(node->DataType, c.dataType);
        EXPECT_EQ(node->DataSize(), c.dataSize);
    }
}

TEST(FunctionTable, FunctionKeywordsNameColumnsOnlyWhenBracketedOrQuoted) {
    // Words that begin a function, plus the constants TRUE, FALSE and NULL. A word that becomes a
    // keyword should be added here as well, or nothing in this test shows that columns of that
    // name can still be reached.
    const std::string keywords[] = {"SUM",
                                    "RUNSUM",
                                    "AVG",
                                    "STDDEV",
                                    "MIN",
                                    "MAX",
                                    "COUNT",
                                    "LIST",
                                    "LOWER",
                                    "LCASE",
                                    "UPPER",
                                    "UCASE",
                                    "LEFT",
                                    "RIGHT",
                                    "REPEAT",
                                    "CONCAT",
                                    "LENGTH",
                                    "SUBSTRING",
                                    "REPLACE",
                                    "POS",
                                    "POSITION",
                                    "OCCURS",
                                    "CAST",
                                    "TRIM",
                                    "ALLTRIM",
                                    "LTRIM",
                                    "RTRIM",
                                    "EXTRACT",
                                    "YEARSFROMMSECS",
                                    "DAYSFROMMSECS",
                                    "HOURSFROMMSECS",
                                    "MINSFROMMSECS",
                                    "SECSFROMMSECS",
                                    "MSECSFROMMSECS",
                                    "ABS",
                                    "ROUND",
                                    "MOD",
                                    "ACOS",
                                    "ASIN",
                                    "ATAN",
                                    "ATAN2",
                                    "CEILING",
                                    "CEIL",
                                    "COS",
                                    "COT",
                                    "DEGREES",
                                    "EXP",
                                    "FLOOR",
                                    "LOG",
                                    "LOG10",
                                    "PI",
                                    "POWER",
                                    "RADIANS",
                                    "RAND",
                                    "SIGN",
                                    "SIN",
                                    "SQRT",
                                    "TAN",
                                    "TRUNCATE",
                                    "TRUNC",
                                    "IF",
                                    "IFNULL",
                                    "NULLIF",
                                    "CASE",
                                    "COALESCE",
                                    "TEXTSEARCH",
                                    "TEXTOCCURS",
                                    "LASTAUTOINC",
                                    "IDENT_CURRENT",
                                    "CURRENT_DATE",
                                    "CURRENT_TIME",
                                    "CURRENT_TIMESTAMP",
                                    "CURRENT_GUID",
                                    "TRUE",
                                    "FALSE",
                                    "NULL"};
    for (const std::string& keyword : keywords) {
        SCOPED_TRACE(keyword);
        std::string lower = keyword;
        // The cast to unsigned char is needed because tolower is undefined for negative values
        // other than EOF, which a plain char can hold.
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // Each keyword gets a parser of its own, so one that an exception stopped midway is not
        // used again.
        TestParser parser(ParserOwner::Statement);
        try {
            // Two outcomes pass: an exception, or a tree that is not a column. What must not
            // happen is that the bare word is quietly read as a column, and the lower case
            // spelling shows that letter case does not change this.
            EXPECT_NE(parser.Parse(lower, kSelectItemOptions)->TokenClass, tokenclass::Column);
        } catch (const EZELTRAEngineError&) {
            // Most functions cannot stand without their arguments.
        }
        // Brackets and double quotes both make the word a plain column name, which is printed
        // without them and in its own letter case.
        EXPECT_EQ(ParsedTree("[" + keyword + "] = 1"), "(= " + keyword + " 1)");
        EXPECT_EQ(ParsedTree("\"" + keyword + "\""), keyword);
    }
    // A name that only begins with a keyword, here POSITION, stays a column, so keywords have to
    // match as whole words.
    EXPECT_EQ(ParsedTree("Positions"), "Positions");
    // Without brackets Pos is taken for the function even in front of =, so the error asks for its
    // parenthesis and does not mention a column.
    EXPECT_EQ(ParseError("Pos = 1").Detail, "Expected ( but instead found = in filter expression");
}

TEST(FunctionTable, MissingSeparatorsAndWordsGiveTheirMessages) {
    struct Case {
        std::string text;
        std::string detail;
        int32_t column;
    };
    // Columns count from 1 and point at the token that does not fit: in "LEFT(a 2)" the 2 is the
    // eighth character. When the text ends too early, the message says Missing and the column lies
    // just past the end, so "UPPER" with its five letters gives 6. The first misfit is the one
    // reported: "REPLACE(a b" fails at b in column 11, before the absent closing parenthesis
    // matters.
    const Case cases[] = {
        {"UPPER", "Missing ( in filter expression", 6},
        {"LEFT(a 2)", "Expected FOR or , but instead found 2 in filter expression", 8},
        {"CONCAT(a b)", "Expected WITH or , but instead found b in filter expression", 10},
        {"SUBSTRING(a 2)", "Expected FROM or , but instead found 2 in filter expression", 13},
        {"REPLACE(a b", "Expected WITH or , but instead found b in filter expression", 11},
        {"REPLACE(a WITH b c)", "Expected IN or , but instead found c in filter expression", 18},
        {"POS(a b)", "Expected IN or , but instead found b in filter expression", 7},
        {"CAST(a VARCHAR(2))", "Expected AS or , but instead found VARCHAR in filter expression", 8},
        {"CAST(x AS NUMBER)", "Expected SQL data type but instead found NUMBER in filter expression", 11},
        {"CAST(x AS CHAR 5)", "Expected ( but instead found 5 in filter expression", 16},
        {"CAST(x AS CHAR(5)", "Missing ) in filter expression", 18},
        {"CAST(x AS DECIMAL(5 2))", "Expected , but instead found 2 in filter expression", 21},
        {"TRIM(x)", "Expected LEADING, TRAILING, or BOTH but instead found x in filter expression", 6},
        {"TRIM(BOTH ' ' x)", "Expected FROM or , but instead found x in filter expression", 15},
        {"EXTRACT(CENTURY FROM d)",
         "Expected YEAR, MONTH, WEEK, DAY, DAYOFWEEK, DAYOFYEAR, HOUR, MINUTE, SECOND, or MSECOND but "
         "instead "
         "found CENTURY in filter expression",
         9},
        {"EXTRACT(YEAR d)", "Expected FROM or , but instead found d in filter expression", 14},
        {"MOD(a b)", "Expected , but instead found b in filter expression", 7},
        {"ATAN2(a)", "Expected , but instead found ) in filter expression", 8},
        {"POWER(a b)", "Expected TO or , but instead found b in filter expression", 9},
        {"IF(a b c)", "Expected THEN or , but instead found b in filter expression", 6},
        {"IF(a THEN b c)", "Expected ELSE or , but instead found c in filter expression", 13},
        {"IFNULL(a, b c)", "Expected ELSE or , but instead found c in filter expression", 13},
        {"NULLIF(a b)", "Expected , but instead found b in filter expression", 10},
        {"CASE a THEN 1 END", "Expected WHEN but instead found THEN in filter expression", 8},
        {"CASE WHEN a 1 END", "Expected THEN but instead found 1 in filter expression", 13},
        {"CASE WHEN a THEN 1", "Missing END in filter expression", 19},
        {"COALESCE(a b)", "Expected ) but instead found b in filter expression", 12},
        {"TEXTSEARCH('x' y)", "Expected IN or , but instead found y in filter expression", 16},
        {"ROUND(x 2)", "Expected ) but instead found 2 in filter expression", 9},
        {"RAND(RANGE)", "Expected expression but instead found ) in filter expression", 11},
        {"LASTAUTOINC()", "Expected expression but instead found ) in filter expression", 13},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto error = ParseError(c.text);
        EXPECT_EQ(error.Detail, c.detail);
        // The texts have no line breaks, so the line stays 1 and the column alone gives the place.
        EXPECT_EQ(error.Line, 1);
        EXPECT_EQ(error.Column, c.column);
    }
    // The owner decides how the message ends: a statement parser says "in SQL statement" where the
    // rows above have "in filter expression". A semicolon does not end the first argument of LIST
    // the way a comma does.
    EXPECT_EQ(ParseError("LIST(a; b)", kSelectItemOptions, ParserOwner::Statement).Detail,
              "Expected ) but instead found ; in SQL statement");
}

TEST(FunctionTable, SQLTypeNamesSetTypeSubtypeAndArguments) {
    struct Case {
        std::string text;
        uint8_t dataType;
        uint8_t subType;
        std::string arguments;  // arguments 1 and 2, printed
    };
    // A 7 in the third column means that the type name leaves SubType alone, since the token
    // starts with 7; a name that reset it to another value would fail. IDENTITY after INT or
    // INTEGER is read as part of the type and gives the same result as AUTOINC. The length is
    // parsed as an expression, so VARCHAR((20)) yields plain 20.
    const Case cases[] = {
        {"SMALLINT", fieldtype::SmallInt, 7, ""},
        {"word", fieldtype::Word, 7, ""},
        {"INTEGER", fieldtype::Integer, 7, ""},
        {"INT IDENTITY", fieldtype::Integer, fieldsubtype::AutoInc, ""},
        {"INTEGER identity", fieldtype::Integer, fieldsubtype::AutoInc, ""},
        {"LARGEINT", fieldtype::LargeInt, 7, ""},
        {"AUTOINC", fieldtype::Integer, fieldsubtype::AutoInc, ""},
        {"DECIMAL", fieldtype::BCD, 7, ""},
        {"DECIMAL(10, 2)", fieldtype::BCD, 7, "10 2"},
        {"NUMERIC(18,4)", fieldtype::BCD, 7, "18 4"},
        {"FLOAT(5, 1)", fieldtype::Float, 7, "5 1"},
        {"MONEY", fieldtype::Float, fieldsubtype::Money, ""},
        {"CHARACTER(10)", fieldtype::String, fieldsubtype::FixedChar, "10"},
        {"CHAR(3)", fieldtype::String, fieldsubtype::FixedChar, "3"},
        {"VARCHAR((20))", fieldtype::String, 7, "20"},
        {"WIDECHAR(5)", fieldtype::String, fieldsubtype::WideChar, "5"},
        {"GUID", fieldtype::String, fieldsubtype::GUID, ""},
        {"BYTES(16)", fieldtype::Bytes, 7, "16"},
        {"BINARY(8)", fieldtype::Bytes, 7, "8"},
        {"VARBYTES(4)", fieldtype::VarBytes, 7, "4"},
        {"VARBINARY(4)", fieldtype::VarBytes, 7, "4"},
        {"DATE", fieldtype::Date, 7, ""},
        {"TIME", fieldtype::Time, 7, ""},
        {"TIMESTAMP", fieldtype::Timestamp, 7, ""},
        {"BOOLEAN", fieldtype::Boolean, 7, ""},
        {"BOOL", fieldtype::Boolean, 7, ""},
        {"BIT", fieldtype::Boolean, 7, ""},
        {"BLOB", fieldtype::Blob, 7, ""},
        {"LONGVARBINARY", fieldtype::Blob, 7, ""},
        {"LONGVARCHAR", fieldtype::Blob, fieldsubtype::Memo, ""},
        {"MEMO", fieldtype::Blob, fieldsubtype::Memo, ""},
        {"GRAPHIC", fieldtype::Blob, fieldsubtype::Graphic, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TestParser parser;
        parser.SetText(c.text, 1, 1);
        // ParseDataType is called directly here and works on the current token, so the first token
        // has to be fetched before the call.
        parser.NextToken();
        ExpressionHolder token(new TExpToken);
        token->SubType = 7;  // a name that sets no subtype leaves it as it is
        // An assertion, because after a refused name the remaining checks on this row would say
        // nothing.
        ASSERT_TRUE(parser.ParseDataType(*token, kFilterOptions, false));
        // Reaching the end shows that IDENTITY and the parenthesised numbers were consumed
        // together with the name.
        EXPECT_TRUE(parser.TokenIs(tokenkind::End));
        EXPECT_EQ(token->DataType, c.dataType);
        EXPECT_EQ(token->SubType, c.subType);
        std::string arguments;
        // Counting starts at 1 because argument 0 is the place of the value being cast, which this
        // test does not supply. For DECIMAL(10, 2) the loop adds "10" and then " 2"; for a type
        // without numbers it adds nothing.
        for (std::size_t i = 1; i < token->ArgumentCount(); ++i)
            arguments += (i > 1 ? " " : "") + PrintTree(token->GetArgument(i));
        EXPECT_EQ(arguments, c.arguments);
    }

    TestParser parser;
    // An unknown name is refused by returning false, with the token still on NUMBER and the type
    // still None. The caller can therefore name the word in its own message, as in the CAST(x AS
    // NUMBER) row of the error table.
    parser.SetText("NUMBER(5)", 1, 1);
    parser.NextToken();
    ExpressionHolder token(new TExpToken);
    EXPECT_FALSE(parser.ParseDataType(*token, kFilterOptions, true));
    EXPECT_TRUE(parser.TokenIsKeyword("NUMBER"));
    EXPECT_EQ(token->DataType, fieldtype::None);
}

// Registers three functions for the tests below: AddDays with two arguments, Now with none and
// Total with one. The data engine is reached through a global accessor, so what SetUp adds has to
// be taken out again in TearDown. Otherwise a column called Total in a later test of the same
// process would be read as a function call.
class CustomFunctions : public ::testing::Test {
protected:
    void SetUp() override {
        // The hook has to be in place before LoadCustomFunctions runs, since it is what fills the
        // list. It captures nothing and can still call Declare because that is static. Each
        // push_back hands the new declaration over to the list.
        GetDataEngine().SetFunctionListHook([](TCustomFunctionList& list, std::size_t) {
            list.push_back(Declare("AddDays", fieldtype::Date, 0, 2));
            list.push_back(Declare("Now", fieldtype::Timestamp, 0, 0));
            list.push_back(Declare("Total", fieldtype::String, fieldsubtype::Memo, 1));
        });
        GetDataEngine().LoadCustomFunctions();
    }
    void TearDown() override {
        // The hook goes first, so that a later load cannot bring these functions back after they
        // are freed.
        GetDataEngine().SetFunctionListHook({});
        GetDataEngine().FreeCustomFunctions();
    }

    // Builds one declaration from a name, a result type with its subtype, and the exact number of
    // arguments. No size is given here.
    static std::unique_ptr<TCustomFunctionDeclaration> Declare(std::string_view name, uint8_t type,
                                                               uint8_t subType, uint8_t argumentCount) {
        auto declaration = std::make_unique<TCustomFunctionDeclaration>();
        declaration->Name = name;
        declaration->ResultType = type;
        declaration->ResultSubType = subType;
        declaration->ArgumentCount = argumentCount;
        return declaration;
    }
};

TEST_F(CustomFunctions, DeclaredFunctionsTakeExactlyTheirArguments) {
    // Names match in any letter case, and an argument may be a full expression such as 1 = 1. Both
    // custom functions print as #98, so the code alone does not tell them apart; the node's Text
    // has to be looked at for that.
    EXPECT_EQ(ParsedTree("ADDDAYS(d, 1 = 1)"), "(#98 d (= 1 1))");
    EXPECT_EQ(ParsedTree("now()"), "(#98)");
    // Brackets turn a declared name into a column, just as they do for the built-in keywords.
    EXPECT_EQ(ParsedTree("[Total]"), "Total");

    TestParser parser;
    const ExpressionHolder addDays = parser.Parse("AddDays(d, 1)", kFilterOptions);
    EXPECT_EQ(addDays->TokenClass, tokenclass::Function);
    EXPECT_EQ(addDays->Text, "AddDays");
    EXPECT_EQ(addDays->DataType, fieldtype::Date);
    // The declaration carries no size, so this 4, like the 513 for Total below, is worked out
    // while parsing.
    EXPECT_EQ(addDays->DataSize(), 4u);
    const ExpressionHolder total = parser.Parse("Total(x)", kFilterOptions);
    EXPECT_EQ(total->DataType, fieldtype::String);
    EXPECT_EQ(total->SubType, fieldsubtype::Memo);
    EXPECT_EQ(total->DataSize(), 513u);

    // The declared count decides which token must follow each argument. With one argument of two
    // read, a comma is due and ) is refused; after the second, ) is due and a further comma is
    // refused.
    EXPECT_EQ(ParseError("AddDays(d)").Detail, "Expected , but instead found ) in filter expression");
    EXPECT_EQ(ParseError("AddDays(d, 1, 2)").Detail, "Expected ) but instead found , in filter expression");
    // A declared function needs its parentheses even without arguments, unlike the built-in
    // CURRENT_DATE, which may stand alone.
    EXPECT_EQ(ParseError("Now").Detail, "Missing ( in filter expression");
    EXPECT_EQ(ParseError("Now(1)").Detail, "Expected ) but instead found 1 in filter expression");
    EXPECT_EQ(ParseError("Total = 1").Detail, "Expected ( but instead found = in filter expression");
}

}  // namespace
}  // namespace zeltra
