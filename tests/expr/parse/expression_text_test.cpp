/*
 * Checks that ExpressionToText writes an expression tree back as text that parses to the same
 * meaning. Two tests parse a text with WrittenText and compare the result with a fixed string. The
 * round trip tests add the verifier: they verify a text, write its tree, verify the written text
 * again and compare both trees. The last test builds constant nodes by hand without source text,
 * so the literal has to come from the stored bytes and the field type, and then parses that
 * literal to see that no token is left over.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/expr/parse/constant_literal.h"
#include "engine/expr/parse/expression_text.h"
#include "engine/foundation/values/bcd_conversion.h"
#include "engine/foundation/values/field_type_codes.h"
#include "expr/support/test_parser.h"
#include "expr/support/test_verifier.h"
#include "expr/support/tree_builders.h"
#include "expr/support/tree_printer.h"
#include "platform/rtl/date_time.h"

namespace zeltra {
namespace {

using namespace testing;
using namespace fixtures;

struct TextCase {
    std::string text;
    std::string written;
};

// Parses text as an item of a statement and writes the tree back without verifying it, so the
// names in the tables need not exist as columns.
std::string WrittenText(std::string_view text) {
    TestParser parser(ParserOwner::Statement);
    const ExpressionHolder tree = parser.Parse(text, kSelectItemOptions | parseoption::SubQueries);
    // Parse can stop before the text ends, and the rest would then be missing from the written
    // text, so the token after the expression has to be the end.
    EXPECT_TRUE(parser.TokenIs(tokenkind::End)) << text;
    return ExpressionToText(tree.get());
}

TEST(ExpressionText, LeavesAndOperatorsKeepTheTextTheyWereWrittenWith) {
    // Blanks between tokens are not kept, but the text of a two word operator is: "- 5" comes back
    // as "-5", while "x not  in (1)" keeps both blanks. Function calls come back in comma form, so
    // FROM, FOR, THEN and IN turn into commas, and a bare name such as pi gets its parentheses.
    const TextCase cases[] = {
        {"x NOT BETWEEN 1 AND 10", "x NOT BETWEEN 1 AND 10"},
        {"x IN (1, 2, 3)", "x IN (1 , 2 , 3)"},
        {"x not  in (1)", "x not  in (1)"},
        {"TRIM(BOTH 'x' FROM Name)", "TRIM(BOTH 'x',Name)"},
        {"EXTRACT(YEAR FROM d)", "EXTRACT(YEAR,d)"},
        {"SUBSTRING(s FROM 2 FOR 3)", "SUBSTRING(s,2,3)"},
        {"CURRENT_DATE", "CURRENT_DATE()"},
        {"pi", "pi()"},
        {"RAND(RANGE 10)", "RAND(10)"},
        {"-5", "-5"},
        {"- 5", "-5"},
        {"NOT Flag", "NOT Flag"},
        {"'O''Brien'", "'O''Brien'"},
        {"#65 + 1.5e3", "#65 + 1.5e3"},
        {"t.x >< [My Col]", "t.x >< [My Col]"},
        {"a and b Or c", "a and b Or c"},
        {"COUNT(*) + sum(a)", "COUNT(*) + sum(a)"},
        {"IF(a THEN 1 ELSE 2)", "IF(a,1,2)"},
        {"POS('a' IN b)", "POS('a',b)"},
        {"x LIKE 'a%'", "x LIKE 'a%'"},
    };
    for (const TextCase& c : cases) EXPECT_EQ(WrittenText(c.text), c.written) << c.text;
    EXPECT_EQ(ExpressionToText(nullptr), "");
}

TEST(ExpressionText, WrittenTextReadsBackWithTheSameMeaning) {
    // Parentheses follow the tree and not the source. Those around x LIKE 'a' go, since LIKE binds
    // tighter than OR, while those in a - (b - c) must stay: with 10, 5 and 2 that is 10 - (5 - 2)
    // = 7, but without them it would read as (10 - 5) - 2 = 3.
    const TextCase cases[] = {
        // Children that bind more loosely than their place are parenthesised.
        {"(a OR b) AND c", "(a OR b) AND c"},
        {"a OR b AND c", "a OR b AND c"},
        {"(a + b) * c", "(a + b) * c"},
        {"a - (b - c)", "a - (b - c)"},
        {"a - b - c", "a - b - c"},
        {"a / (b * c) MOD d", "a / (b * c) MOD d"},
        {"-(a + b)", "-(a + b)"},
        {"-ABS(x)", "-ABS(x)"},
        {"+a - -1", "+a - -1"},
        {"NOT (a AND b)", "NOT (a AND b)"},
        {"(NOT a) = b", "(NOT a) = b"},
        {"(a = b) = c", "(a = b) = c"},
        {"(x LIKE 'a') OR x BETWEEN (a AND b) AND c", "x LIKE 'a' OR x BETWEEN (a AND b) AND c"},
        {"UPPER((a = b))", "UPPER((a = b))"},
        {"ROUND(x, (a + b))", "ROUND(x,(a + b))"},
        {"TRIM(LEADING (a) FROM b)", "TRIM(LEADING a,b)"},
        {"LASTAUTOINC(('t'))", "LASTAUTOINC('t')"},
        // Forms whose parsed text would not read back.
        {"x IS NULL", "x IS NULL"},
        {"x is  not null", "x is  not null"},
        {"a || b", "a || b"},
        {"x NOT LIKE 'a!%' ESCAPE '!'", "x NOT LIKE 'a!%' ESCAPE '!'"},
        {"x IN (SELECT a FROM t)", "x IN (SELECT a FROM t)"},
        {"LTRIM(Name)", "TRIM(LEADING ' ',Name)"},
        {"rtrim(Name) || alltrim(Name)", "TRIM(TRAILING ' ',Name) || TRIM(BOTH ' ',Name)"},
        {"CASE x WHEN 1 THEN 'a' ELSE 'b' END", "CASE WHEN x = 1 THEN 'a' ELSE 'b' END"},
        {"case when a then 1 end", "case WHEN a THEN 1 ELSE NULL END"},
    };
    for (const TextCase& c : cases) EXPECT_EQ(WrittenText(c.text), c.written) << c.text;
}

// Parses and verifies text, writes the tree, parses and verifies what was
// written, and compares the two trees.
void ExpectSameTreeAfterWriting(std::string_view text, ParserOwner owner) {
    const bool filter = owner == ParserOwner::Filter;
    TestVerifier original(owner);
    // An exception here is not caught and ends the whole test, so a text in the lists has to
    // verify as it stands.
    const ExpressionHolder tree = original.Verify(text, filter);
    const std::string written = ExpressionToText(tree.get());
    TestVerifier reread(owner);
    ExpressionHolder again;
    try {
        again = reread.Verify(written, filter);
    } catch (const EZELTRAEngineError& e) {
        // A written text that no longer parses or verifies is reported with both texts, and the
        // return lets the caller's loop go on with the next one.
        ADD_FAILURE() << text << " was written as " << written << ", which fails: " << e.Detail;
        return;
    }
    // Trees are compared and not texts, because LTRIM(Name) is written as TRIM(LEADING ' ',Name):
    // other words, but an equal tree.
    EXPECT_TRUE(SameExpression(tree.get(), again.get()))
        << text << "\n written " << written << "\n read as " << PrintTree(again.get()) << "\n instead of "
        << PrintTree(tree.get());
}

TEST(ExpressionText, ParsingWhatWasWrittenGivesTheSameTree) {
    const char* statementItems[] = {
        "(Active OR Qty > 1) AND Active",
        "(Qty + Small) * Big",
        "Qty - (Small - Big)",
        "Qty - Small - Big",
        "(Qty + Small) * 2 MOD 3",
        "-(Qty + 1) * 2",
        "NOT (Active AND Qty > 1)",
        "Active OR NOT Active AND Qty = 1",
        "(Qty = 1) = Active",
        "Name || 'x' || Code",
        "Name IS NULL OR Qty IS NOT NULL",
        "Qty NOT BETWEEN 1 AND Big",
        "Qty IN (1, 2, Small + 1)",
        "Name NOT LIKE 'a!%' ESCAPE '!'",
        "Qty IN (SELECT Qty FROM Emp WHERE Qty > 1)",
        "LTRIM(Name) + RTRIM(Code) + ALLTRIM(Name)",
        "TRIM(BOTH 'x' FROM Name)",
        "SUBSTRING(Name FROM 2 FOR Qty)",
        "REPLACE('a' WITH 'b' IN Name)",
        "CAST(Qty AS VARCHAR(10)) + CAST(Rate AS CHAR(3))",
        "CAST(Name AS DATE) - 1",
        "EXTRACT(MONTH FROM Hired)",
        "CASE Qty WHEN 1 THEN 'a' WHEN 2 THEN 'b' ELSE 'c' END",
        "CASE WHEN Active THEN Rate END",
        "IF(Qty > 1 THEN 'a' ELSE 'b')",
        "COALESCE(NULL, Qty, 2.5)",
        "NULLIF(Qty, 0)",
        "ROUND(Rate TO (Qty + 1))",
        "SUM(Qty) / COUNT(*)",
        "Hired = '2024-02-29'",
        "'O''Brien' = Name",
        "PI * RAND(10) + -Rate",
        "LASTAUTOINC('Employee')",
        "Qty = ?",
        "#65 + Name",
        "Big MOD (Qty MOD 3)",
    };
    for (const char* text : statementItems) ExpectSameTreeAfterWriting(text, ParserOwner::Statement);

    // Conditions compared with TRUE are written with their comparison.
    const char* filters[] = {
        "Active AND Qty",
        "NOT Active OR TEXTSEARCH('x' IN Notes)",
        "IF(Active, Qty, 0) AND (Name = 'x' OR Rate > 1)",
    };
    // The second pass reads text that already holds the comparison with TRUE, so equal trees also
    // mean that verifying did not add it twice.
    for (const char* text : filters) ExpectSameTreeAfterWriting(text, ParserOwner::Filter);
}

TEST(ExpressionText, ACastToDecimalKeepsItsTypeButNotItsPrecision) {
    TestVerifier verifier;
    const ExpressionHolder tree = verifier.Verify("CAST(Qty AS DECIMAL(10,2))");
    const std::string written = ExpressionToText(tree.get());
    EXPECT_EQ(written, "CAST(Qty,DECIMAL(0,2))");
    // The verifier is a temporary that is gone by the next line, so the tree has to outlive it.
    const ExpressionHolder again = TestVerifier().Verify(written);
    // The two CAST nodes agree when compared by themselves; the difference shows once their
    // arguments are compared as well.
    EXPECT_TRUE(SameToken(*tree, *again));
    EXPECT_FALSE(SameExpression(tree.get(), again.get()));  // the precision argument reads back as 0
}

// Empties the node's Text, so that the writer has to derive the literal from type and bytes. The
// node is handed in and given back to the caller.
ExpressionHolder Untitled(ExpressionHolder constant) {
    constant->Text.clear();
    return constant;
}

// T decides how many bytes are stored, so it is spelled out to fit the field type: a plain 7 would
// give four bytes where SmallInt has two.
template <typename T>
ExpressionHolder Typed(uint8_t type, T value, uint8_t subType = 0, uint8_t scale = 0) {
    return Untitled(ConstantNode(type, BytesOf(value), subType, scale));
}

ExpressionHolder TextConstant(std::string_view text, uint8_t type = fieldtype::String, uint8_t subType = 0) {
    std::vector<uint8_t> value(text.begin(), text.end());
    // The terminating zero is part of the value: "ab" is stored as 3 bytes, which is why the Bytes
    // row expects BYTES(3).
    value.push_back(0);
    return Untitled(ConstantNode(type, value, subType));
}

TEST(ExpressionText, ConstantsWithoutSourceTextAreWrittenAsTheirLiterals) {
    // The stamp holds a day number and the milliseconds since midnight; 10:30:15 and 5 ms make
    // 37815005.
    const rtl::TTimeStamp stamp =
        rtl::DateTimeToTimeStamp(rtl::EncodeDate(2024, 2, 29) + rtl::EncodeTime(10, 30, 15, 5));
    rtl::TBcd amount;
    // Currency counts ten-thousandths, so 123400 is 12.34.
    CurrencyToBcd(2, amount, rtl::Currency{123400});
    struct Case {
        ExpressionHolder constant;
        std::string literal;
    };
    // Control characters are written as character codes joined with +, so a carriage return and
    // line feed give #13 + #10. Several pieces are put in parentheses to stay one operand, while a
    // single #10 needs none. The 5 ms of the stamp come out as .5, a count without leading zeros.
    Case cases[] = {
        {NullNode(), "NULL"},
        {TextConstant("it's"), "'it''s'"},
        {TextConstant("a\r\nb"), "('a' + #13 + #10 + 'b')"},
        {TextConstant("\n"), "#10"},
        {TextConstant(""), "#0"},
        {TextConstant("memo", fieldtype::Blob, fieldsubtype::Memo), "'memo'"},
        {TextConstant("ab", fieldtype::Bytes), "CAST('ab',BYTES(3))"},
        {Typed<int32_t>(fieldtype::Integer, -5), "-5"},
        {Typed<int16_t>(fieldtype::SmallInt, 7), "7"},
        {Typed<uint16_t>(fieldtype::Word, 65535), "65535"},
        {Typed<int64_t>(fieldtype::LargeInt, 9000000000), "9000000000"},
        {Typed<double>(fieldtype::Float, 1.5), "1.5"},
        {Typed(fieldtype::BCD, amount.bytes, 0, 2), "12.34"},
        {Typed<uint16_t>(fieldtype::Boolean, 1), "True"},
        {Typed<int32_t>(fieldtype::Date, stamp.Date), "'2024-02-29'"},
        {Typed<int32_t>(fieldtype::Time, stamp.Time), "'10:30:15.5'"},
        {Typed<double>(fieldtype::Timestamp, rtl::TimeStampToMSecs(stamp)), "'2024-02-29 10:30:15.5'"},
    };
    for (Case& c : cases) {
        EXPECT_EQ(ConstantLiteral(*c.constant), c.literal);
        EXPECT_EQ(ExpressionToText(c.constant.get()), c.literal);
        // Every literal reads back whole.
        TestParser parser;
        parser.Parse(c.literal, kFilterOptions);
        EXPECT_TRUE(parser.TokenIs(tokenkind::End)) << c.literal;
    }
    // The pieces read back as a sum grouped from the left and not as one constant.
    EXPECT_EQ(PrintTree(TestParser().Parse("('a' + #13 + 'b')", kFilterOptions).get()),
              "(+ (+ 'a' '\r') 'b')");

    // A constant made with only blanks as its text (the trim character of LTRIM) has no source text.
    ExpressionHolder blank = TextConstant(" ");
    blank->Text = " ";
    EXPECT_EQ(ExpressionToText(blank.get()), "' '");
    // A negative literal binds like a signed number.
    EXPECT_EQ(ExpressionToText(UnaryNode(opcode::Negate, Typed<int32_t>(fieldtype::Integer, -5)).get()),
              "-(-5)");
    // As the right operand of *, -5 needs no parentheses, unlike under the unary minus above,
    // where they keep the two signs apart.
    ExpressionHolder product =
        BinaryNode(opcode::Multiply, ColumnNode("x"), Typed<int32_t>(fieldtype::Integer, -5));
    // The node was not parsed, so its operator text is set by hand.
    product->Text = "*";
    EXPECT_EQ(ExpressionToText(product.get()), "x * -5");
}

}  // namespace
}  // namespace zeltra
