/*
 * Drives the operator functions directly with operand nodes, without parser or column fetches.
 * Binary and CheckArithmetic build the operands from Val descriptions, let the operator write into
 * a result node the test has typed and sized, and compare the printed node. That makes the
 * result's type, size and prior contents part of the input, and several tests vary just those. The
 * tables cover comparisons, prepared text comparisons, truth operators, arithmetic by type family
 * and unary operators; the last test collects the failures that raise. Cases are independent, as
 * nodes are built anew for each.
 */
#include "engine/expr/evaluate/expression_operators.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "engine/foundation/values/field_type_codes.h"
#include "expr/support/value_nodes.h"
#include "platform/rtl/exceptions.h"

namespace zeltra {
namespace {

using namespace zeltra::fixtures;
namespace op = opcode;
namespace ft = fieldtype;

// Locale 0 compares texts byte by byte, which is also the default for the cases below.
constexpr int32_t kBytes = 0;
constexpr int32_t kEnglishUS = 0x0409;

// Serves the failure messages alone. Unary plus has no case of its own and falls to the default.
std::string OperatorText(uint8_t code) {
    switch (code) {
        case op::Equal:
            return "=";
        case op::NotEqual:
            return "<>";
        case op::Greater:
            return ">";
        case op::Less:
            return "<";
        case op::GreaterOrEqual:
            return ">=";
        case op::LessOrEqual:
            return "<=";
        case op::And:
            return "AND";
        case op::Or:
            return "OR";
        case op::Add:
            return "+";
        case op::Subtract:
            return "-";
        case op::Multiply:
            return "*";
        case op::Divide:
            return "/";
        case op::Mod:
            return "MOD";
        case op::Not:
            return "NOT";
        case op::Negate:
            return "-";
        default:
            return "+";
    }
}

// The type number is needed because Small(5) and Int(5) print alike but take different paths.
std::string Operand(const Val& v) {
    return "[type " + std::to_string(v.type) + "] " + Show(*MakeNode(v));
}

std::string Describe(uint8_t code, const Val& a, const Val& b) {
    return Operand(a) + " " + OperatorText(code) + " " + Operand(b);
}

// The result node is passed in by value, so a caller can prepare its buffer and hand it over. It
// is gone on return and its text is what remains.
std::string Binary(uint8_t code, const Val& a, const Val& b, ExpressionHolder result,
                   int32_t locale = kBytes) {
    EvaluateBinaryOperator(code, *MakeNode(a), *MakeNode(b), locale, *result);
    return Show(*result);
}

// Truth values take 16 bits here, hence two bytes.
ExpressionHolder Truth() {
    return ResultNode(ft::Boolean, 2);
}

struct ComparisonCase {
    uint8_t code;
    Val a, b;
    const char* expected;
    int32_t locale = kBytes;
};

TEST(ExpressionOperators, ComparisonsAcrossTypePairsAndNullRules) {
    // Small(-1) and Word(65535) share their 16 bits but widen to -1 and 65535, so they differ. The
    // two largest LargeInt values would both round to 2^63 as doubles, so they must be compared as
    // integers. 0.1 + 1e-18 is the same double as 0.1, whose neighbours are about 1.4e-17 away.
    // English ignores accents but not case. Bytes({2}) against Bytes({1, 0xFF}) looks at one byte,
    // and 2 > 1.
    const ComparisonCase cases[] = {
        // Two NULLs are equal; an ordering with a NULL is FALSE but >= and <= of two NULLs.
        {op::Equal, NullConstant(), NullConstant(), "TRUE"},
        {op::NotEqual, NullConstant(), NullConstant(), "FALSE"},
        {op::Equal, Int(5), NullConstant(), "FALSE"},
        {op::NotEqual, Int(5), NullConstant(), "TRUE"},
        {op::Greater, Int(5), NullConstant(), "FALSE"},
        {op::Less, NullConstant(), Int(5), "FALSE"},
        {op::Greater, NullConstant(), NullConstant(), "FALSE"},
        {op::GreaterOrEqual, NullConstant(), NullConstant(), "TRUE"},
        {op::LessOrEqual, NullConstant(), NullConstant(), "TRUE"},
        {op::GreaterOrEqual, Null(ft::Integer), Int(0), "FALSE"},
        {op::LessOrEqual, Null(ft::Integer), Null(ft::Integer), "TRUE"},
        // A value of no type that is not NULL equals nothing.
        {op::Equal, Untyped(), Int(5), "FALSE"},
        {op::NotEqual, Int(5), Untyped(), "TRUE"},
        {op::Equal, Untyped(), Untyped(), "FALSE"},
        // Texts in full and with case; a NULL text orders as the empty text it holds.
        {op::Equal, Str("abc"), Str("ABC"), "FALSE"},
        {op::Less, Str("abc"), Str("abd"), "TRUE"},
        {op::Greater, Str("ab"), Str("a"), "TRUE"},
        {op::Greater, Str("a"), Null(ft::String), "TRUE"},
        {op::Less, Null(ft::String), Str("a"), "TRUE"},
        {op::GreaterOrEqual, Str("abc"), NullConstant(), "TRUE"},
        {op::LessOrEqual, Str("abc"), NullConstant(), "FALSE"},
        {op::LessOrEqual, Null(ft::String), NullConstant(), "TRUE"},
        // '' is a NULL text: x = '' holds exactly for a NULL x.
        {op::Equal, Null(ft::String), Null(ft::String), "TRUE"},
        {op::Equal, Str("a"), Null(ft::String), "FALSE"},
        {op::NotEqual, Str("a"), Null(ft::String), "TRUE"},
        {op::Equal, Memo("long text"), Str("long text"), "TRUE"},
        // The locale orders texts: bytes put upper case first, English puts z last.
        {op::Less, Str("Zebra"), Str("apple"), "TRUE", kBytes},
        {op::Less, Str("Zebra"), Str("apple"), "FALSE", kEnglishUS},
        {op::Equal, Str("\xE9t\xE9"), Str("ete"), "TRUE", kEnglishUS},
        {op::Equal, Str("abc"), Str("ABC"), "FALSE", kEnglishUS},
        // Whole numbers widen to 64 bits, words without sign.
        {op::Equal, Word(65535), Small(-1), "FALSE"},
        {op::Greater, Word(65535), Small(-1), "TRUE"},
        {op::Less, Small(-2), Word(1), "TRUE"},
        {op::Greater, Large(5'000'000'000), Int(2'147'483'647), "TRUE"},
        {op::Equal, Large(std::numeric_limits<int64_t>::max()),
         Large(std::numeric_limits<int64_t>::max() - 1), "FALSE"},
        {op::Less, Int(2), Flt(2.5), "TRUE"},
        {op::Less, Flt(-0.5), Flt(0.25), "TRUE"},
        {op::Equal, Flt(-0.0), Flt(0.0), "TRUE"},
        {op::Greater, Flt(1e308), Flt(-1e308), "TRUE"},
        {op::LessOrEqual, Flt(2.5), Flt(2.5), "TRUE"},
        {op::Equal, Flt(3.0), Large(3), "TRUE"},
        // BCD against numbers through its raw value.
        {op::Equal, Bcd("1.50"), Flt(1.5), "TRUE"},
        {op::Equal, Int(2), Bcd("2.00"), "TRUE"},
        {op::Greater, Int(2), Bcd("1.9999"), "TRUE"},
        {op::Less, Bcd("1.25"), Bcd("1.3"), "TRUE"},
        // A date is its midnight against a timestamp.
        {op::Equal, Date(2007, 3, 15), Stamp(2007, 3, 15), "TRUE"},
        {op::Less, Date(2007, 3, 15), Stamp(2007, 3, 15, 0, 0, 0, 1), "TRUE"},
        {op::Greater, Stamp(2007, 3, 15, 0, 0, 0, 1), Date(2007, 3, 15), "TRUE"},
        {op::Less, Date(2007, 3, 15), Date(2007, 3, 16), "TRUE"},
        {op::GreaterOrEqual, Stamp(2007, 3, 15, 12), Stamp(2007, 3, 15, 12), "TRUE"},
        {op::Greater, Time(13, 0), Time(12, 59, 59, 999), "TRUE"},
        // Booleans compare their truth with booleans and whole numbers, either way round.
        {op::Equal, Bool(1), Int(5), "TRUE"},
        {op::Equal, Bool(0), Int(0), "TRUE"},
        {op::Equal, Large(-1), Bool(1), "TRUE"},
        {op::Equal, Bool(2), Bool(1), "TRUE"},
        {op::NotEqual, Bool(1), Bool(0), "TRUE"},
        // Two values of one type, as a column against a constant: in that type, NULL rules first.
        {op::Less, Large(std::numeric_limits<int64_t>::min()), Large(std::numeric_limits<int64_t>::max()),
         "TRUE"},
        {op::Greater, Word(65535), Word(1), "TRUE"},
        {op::GreaterOrEqual, Small(-3), Small(-3), "TRUE"},
        {op::Less, Flt(-1e-300), Flt(0.0), "TRUE"},
        {op::Equal, Flt(0.1), Flt(0.1 + 1e-18), "TRUE"},
        {op::Less, Date(1850, 1, 1), Date(1899, 12, 30), "TRUE"},
        {op::GreaterOrEqual, Date(2024, 2, 29), Date(2024, 3, 1), "FALSE"},
        {op::Equal, Time(13, 0), Time(13, 0), "TRUE"},
        {op::Less, Stamp(1800, 1, 1), Stamp(1800, 1, 1, 0, 0, 0, 1), "TRUE"},
        {op::Greater, Bcd("-1.5"), Bcd("-2"), "TRUE"},
        {op::Equal, Bcd("2.5"), Bcd("2.5000"), "TRUE"},
        {op::LessOrEqual, Bcd("-0.0001"), Bcd("0"), "TRUE"},
        {op::Equal, Null(ft::Float), Flt(0.0), "FALSE"},
        {op::NotEqual, Null(ft::Date), Date(2007, 3, 15), "TRUE"},
        {op::LessOrEqual, Null(ft::Float), Null(ft::Float), "TRUE"},
        {op::Less, Null(ft::BCD), Bcd("1"), "FALSE"},
        {op::Greater, Large(0), Null(ft::LargeInt), "FALSE"},
        {op::GreaterOrEqual, Null(ft::Timestamp), Null(ft::Timestamp), "TRUE"},
        // Bytes compare over the first operand's size.
        {op::Equal, Bytes({1, 2}), Bytes({1, 2}), "TRUE"},
        {op::NotEqual, Bytes({1, 2}), Bytes({1, 3}), "TRUE"},
        {op::Less, Bytes({1, 2}), Bytes({1, 3}), "TRUE"},
        {op::Greater, Bytes({2}), Bytes({1, 0xFF}), "TRUE"},
    };
    for (const ComparisonCase& c : cases) {
        SCOPED_TRACE(Describe(c.code, c.a, c.b) + " locale " + std::to_string(c.locale));
        // Truth() gives every row a new result node, so no answer is left over from the row
        // before.
        EXPECT_EQ(Binary(c.code, c.a, c.b, Truth(), c.locale), c.expected);
    }
}

TEST(ExpressionOperators, PairsWithoutAComparisonLeaveTheResultAsItWas) {
    struct Case {
        uint8_t code;
        Val a, b;
    };
    // Having = does not mean having an order: Booleans compare equal or not in the table above,
    // yet > between them is undefined. In the same way a value of no type has an answer for = but
    // none for <.
    const Case cases[] = {
        {op::Equal, Time(1, 0), Date(2007, 3, 15)},
        {op::Greater, Bool(1), Bool(0)},
        {op::Less, Untyped(), Int(5)},
        {op::Equal, Str("5"), Int(5)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Describe(c.code, c.a, c.b));
        // Both prior values are tried, because an operator that wrote a fixed FALSE would pass
        // with a buffer of 0 alone.
        for (uint16_t before : {0, 1}) {
            ExpressionHolder result = Truth();
            *result->Value() = static_cast<uint8_t>(before);
            EXPECT_EQ(Binary(c.code, c.a, c.b, std::move(result)), before ? "TRUE" : "FALSE");
        }
    }
}

TEST(ExpressionOperators, PreparedTextComparisonsCompareAPrefixAndIgnoreCaseOnRequest) {
    struct Case {
        uint8_t code;
        // 0 compares the whole texts; otherwise both are cut to this many characters first.
        uint16_t partialLength;
        bool caseInsensitive;
        Val a, b;
        const char* expected;
        int32_t locale = kBytes;
    };
    // With length 2, "ab" equals "abc" since both shorten to "ab", but "a" does not equal "ab".
    // Length 3 makes "abcdef" equal "abc" and turns <> FALSE accordingly. In the last row "b" >
    // "a" would hold as an ordering, so FALSE shows that this function does not order.
    const Case cases[] = {
        {op::Equal, 0, false, Str("abc"), Str("ABC"), "FALSE"},
        {op::Equal, 0, true, Str("abc"), Str("ABC"), "TRUE"},
        {op::NotEqual, 0, true, Str("abc"), Str("ABD"), "TRUE"},
        {op::Equal, 3, false, Str("abcdef"), Str("abc"), "TRUE"},
        {op::Equal, 0, false, Str("abcdef"), Str("abc"), "FALSE"},
        {op::NotEqual, 3, false, Str("abcdef"), Str("abc"), "FALSE"},
        {op::Equal, 2, true, Str("SMITH"), Str("sm"), "TRUE"},
        {op::Equal, 2, false, Str("ab"), Str("abc"), "TRUE"},
        {op::Equal, 2, false, Str("a"), Str("ab"), "FALSE"},
        {op::Equal, 0, true, Memo("Memo"), Str("MEMO"), "TRUE"},
        {op::Equal, 0, true, Str("\xC9T\xC9"), Str("ete"), "TRUE", kEnglishUS},
        {op::Equal, 2, false, Str("Ab"), Str("ab"), "FALSE", kEnglishUS},
        // The NULL rules of = and <> still decide first.
        {op::Equal, 2, false, Null(ft::String), Str("Sm"), "FALSE"},
        {op::NotEqual, 2, false, Null(ft::String), Str("Sm"), "TRUE"},
        {op::Equal, 0, true, Null(ft::String), Null(ft::String), "TRUE"},
        {op::Equal, 0, false, Str("a"), Untyped(), "FALSE"},
        {op::NotEqual, 0, false, Str("a"), Untyped(), "TRUE"},
        // Only = and <> are prepared comparisons.
        {op::Greater, 0, false, Str("b"), Str("a"), "FALSE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Describe(c.code, c.a, c.b) + " partial " + std::to_string(c.partialLength) +
                     (c.caseInsensitive ? " ignoring case" : ""));
        ExpressionHolder result = Truth();
        // Mind the argument order: the locale comes last here, after the result, while
        // EvaluateBinaryOperator takes it before the result.
        EvaluateStringComparison(c.code, c.partialLength, c.caseInsensitive, *MakeNode(c.a), *MakeNode(c.b),
                                 *result, c.locale);
        EXPECT_EQ(Show(*result), c.expected);
    }
}

TEST(ExpressionOperators, AndOrAndNotWorkOnSixteenBitTruthAndNormaliseBooleans) {
    // 2 AND 4 have no bit in common, so a bitwise AND would give FALSE; the operands must be
    // reduced to truth first.
    EXPECT_EQ(Binary(op::And, Bool(2), Bool(4), Truth()), "TRUE");
    EXPECT_EQ(Binary(op::And, Bool(2), Bool(0), Truth()), "FALSE");
    // 0x8000 is zero in its low byte, so reading a Boolean as a single byte would miss it.
    EXPECT_EQ(Binary(op::Or, Bool(0), Bool(0x8000), Truth()), "TRUE");
    EXPECT_EQ(Binary(op::Or, Bool(0), Bool(0), Truth()), "FALSE");
    // NOT ignores the NULL flag and reads the value its buffer holds.
    const std::pair<Val, const char*> nots[] = {
        {Bool(0), "TRUE"}, {Bool(1), "FALSE"}, {Bool(2), "FALSE"}, {Null(ft::Boolean), "TRUE"}};
    for (const auto& [operand, expected] : nots) {
        SCOPED_TRACE("NOT " + Operand(operand));
        ExpressionHolder result = Truth();
        EvaluateUnaryOperator(op::Not, *MakeNode(operand), *result);
        EXPECT_EQ(Show(*result), expected);
        // The NULL operand yields a plain TRUE, so the flag must not be carried over to the
        // result.
        EXPECT_FALSE(result->IsNull);
    }
}

struct ArithmeticCase {
    uint8_t code;
    Val a, b;
    // The caller fixes the result type, as the operator fills the node it is given.
    uint8_t resultType;
    const char* expected;
    uint32_t resultSize = 0;  // 0: the size of one value of the type
};

// Runs one row in a result node of the wanted type. No scale is passed, so the decimals printed
// for a BCD result come from the evaluation and not from this set-up.
void CheckArithmetic(const ArithmeticCase& c) {
    SCOPED_TRACE(Describe(c.code, c.a, c.b));
    // A NULL node of the type supplies the default size; text rows give their own, since a text's
    // size depends on its content.
    uint32_t size = c.resultSize != 0 ? c.resultSize : MakeNode(Null(c.resultType))->DataSize();
    EXPECT_EQ(Binary(c.code, c.a, c.b, ResultNode(c.resultType, size)), c.expected);
}

TEST(ExpressionOperators, WholeNumberArithmeticWrapsInItsWidth) {
    constexpr int32_t kMinInt = std::numeric_limits<int32_t>::min();
    constexpr int64_t kMinLarge = std::numeric_limits<int64_t>::min();
    constexpr int64_t kMaxLarge = std::numeric_limits<int64_t>::max();
    // Sums, differences and products keep the low bits of the result type: 65536 x 65536 is 2^32,
    // whose low 32 bits are 0, and the smallest Integer times -1 comes back as itself. Sixteen-bit
    // operands are widened first, so 32767 + 1 is 32768. Division avoids the wrap by giving a
    // float: the smallest Integer divided by -1 is 2147483648.
    const ArithmeticCase cases[] = {
        {op::Add, Small(32767), Small(1), ft::Integer, "32768"},
        {op::Add, Int(2'147'483'647), Int(1), ft::Integer, "-2147483648"},
        {op::Subtract, Int(kMinInt), Int(1), ft::Integer, "2147483647"},
        {op::Multiply, Int(65536), Int(65536), ft::Integer, "0"},
        {op::Multiply, Int(kMinInt), Small(-1), ft::Integer, "-2147483648"},
        {op::Add, Word(65535), Word(1), ft::Integer, "65536"},
        {op::Subtract, Word(1), Word(2), ft::Integer, "-1"},
        {op::Add, Large(kMaxLarge), Int(1), ft::LargeInt, "-9223372036854775808"},
        {op::Multiply, Large(kMinLarge), Int(-1), ft::LargeInt, "-9223372036854775808"},
        {op::Add, Int(2'147'483'647), Large(1), ft::LargeInt, "2147483648"},
        // MOD keeps the dividend's sign; the smallest value MOD -1 is 0 rather than a trap.
        {op::Mod, Int(7), Int(2), ft::Integer, "1"},
        {op::Mod, Int(-7), Int(2), ft::Integer, "-1"},
        {op::Mod, Int(7), Int(-2), ft::Integer, "1"},
        {op::Mod, Word(65535), Word(7), ft::Integer, "1"},
        {op::Mod, Word(65535), Small(-2), ft::Integer, "1"},
        {op::Mod, Int(kMinInt), Int(-1), ft::Integer, "0"},
        {op::Mod, Large(kMinLarge), Small(-1), ft::LargeInt, "0"},
        {op::Mod, Large(10'000'000'000), Int(7), ft::LargeInt, "4"},
        // Division of whole numbers is a float.
        {op::Divide, Int(7), Int(2), ft::Float, "3.5"},
        {op::Divide, Int(kMinInt), Int(-1), ft::Float, "2147483648"},
        {op::Divide, Large(kMinLarge), Large(-1), ft::Float, "9223372036854775808"},
    };
    for (const ArithmeticCase& c : cases) CheckArithmetic(c);
}

TEST(ExpressionOperators, NullOperandsAndZeroDivisorsGiveNull) {
    // A NULL operand is decisive in arithmetic, and a zero divisor counts in any type, negative
    // zero and a BCD 0.00 included. Joining texts is exempt; the sizes 4 and 1 there are the
    // characters plus a terminating byte.
    const ArithmeticCase cases[] = {
        {op::Add, Int(5), NullConstant(), ft::Integer, "NULL"},
        {op::Subtract, Null(ft::Integer), Int(1), ft::Integer, "NULL"},
        {op::Multiply, Flt(2), Null(ft::Float), ft::Float, "NULL"},
        {op::Add, Null(ft::Date), Int(1), ft::Date, "NULL"},
        {op::Divide, Int(5), Int(0), ft::Float, "NULL"},
        {op::Mod, Int(5), Int(0), ft::Integer, "NULL"},
        {op::Mod, Large(5), Word(0), ft::LargeInt, "NULL"},
        {op::Divide, Flt(1), Flt(0.0), ft::Float, "NULL"},
        {op::Divide, Flt(1), Flt(-0.0), ft::Float, "NULL"},
        {op::Divide, Bcd("1.00"), Bcd("0.00"), ft::BCD, "NULL"},
        {op::Divide, Int(1), Bcd("0.0"), ft::BCD, "NULL"},
        {op::Divide, Null(ft::Integer), Int(0), ft::Float, "NULL"},
        // Texts join whatever their NULL flags: '' is a NULL text holding nothing.
        {op::Add, Str("abc"), Null(ft::String), ft::String, "'abc'", 4},
        {op::Add, Null(ft::String), Null(ft::String), ft::String, "''", 1},
    };
    for (const ArithmeticCase& c : cases) CheckArithmetic(c);

    // A NULL operand zeroes the result; a zero divisor leaves its buffer alone.
    ExpressionHolder nulled = ResultNode(ft::Integer, 4);
    *nulled->Value() = 9;
    // The buffer was set to 9 beforehand, so a 0 afterwards can only come from the operator.
    EvaluateBinaryOperator(op::Add, *MakeNode(Int(5)), *MakeNode(NullConstant()), kBytes, *nulled);
    EXPECT_TRUE(nulled->IsNull);
    EXPECT_EQ(*nulled->Value(), 0);
    ExpressionHolder divided = ResultNode(ft::Integer, 4);
    *divided->Value() = 9;
    EvaluateBinaryOperator(op::Mod, *MakeNode(Int(5)), *MakeNode(Int(0)), kBytes, *divided);
    EXPECT_TRUE(divided->IsNull);
    // MOD by zero sets the flag and leaves the 9, so a reader must test IsNull before using the
    // value.
    EXPECT_EQ(*divided->Value(), 9);
}

TEST(ExpressionOperators, FloatAndFixedPointArithmetic) {
    // Operand order matters for the scale: 1.25 + 0.5 prints 1.75, but 0.5 + 1.25 has scale 1 and
    // prints 1.7, the last digit cut and not rounded. Products round at the fourth decimal with
    // halves to the even digit: 0.0001 x 0.5 is 0.00005 and becomes 0.0000, while 0.0003 x 0.5 is
    // 0.00015 and becomes 0.0002. A quotient rounds to nearest, so 2 / 3 is 0.6667.
    const ArithmeticCase cases[] = {
        {op::Add, Flt(1.5), Int(2), ft::Float, "3.5"},
        {op::Subtract, Int(2), Flt(0.5), ft::Float, "1.5"},
        {op::Multiply, Flt(2), Flt(3), ft::Float, "6"},
        {op::Divide, Flt(1), Int(4), ft::Float, "0.25"},
        // Fixed point is stored at the BCD operand's scale, or operand 1's for two BCDs.
        {op::Add, Bcd("1.25"), Bcd("0.5"), ft::BCD, "1.75"},
        {op::Add, Bcd("0.5"), Bcd("1.25"), ft::BCD, "1.7"},
        {op::Subtract, Int(3), Bcd("0.25"), ft::BCD, "2.75"},
        {op::Subtract, Bcd("0.25"), Int(3), ft::BCD, "-2.75"},
        {op::Multiply, Bcd("2.50"), Bcd("2.50"), ft::BCD, "6.25"},
        {op::Multiply, Int(4), Bcd("0.0001"), ft::BCD, "0.0004"},
        {op::Multiply, Bcd("0.0001"), Bcd("0.5000"), ft::BCD, "0.0000"},
        {op::Multiply, Bcd("0.0003"), Bcd("0.5000"), ft::BCD, "0.0002"},
        {op::Divide, Int(3), Bcd("2.00"), ft::BCD, "1.50"},
        {op::Divide, Bcd("7.00"), Int(2), ft::BCD, "3.50"},
        {op::Divide, Bcd("1.0000"), Bcd("3.0000"), ft::BCD, "0.3333"},
        {op::Divide, Bcd("2.0000"), Bcd("3.0000"), ft::BCD, "0.6667"},
        {op::Add, Large(900'000'000'000'000), Bcd("0.5"), ft::BCD, "900000000000000.5"},
        // A float with a BCD is a float.
        {op::Add, Flt(0.5), Bcd("1.25"), ft::Float, "1.75"},
        {op::Subtract, Bcd("1.25"), Flt(0.25), ft::Float, "1"},
        {op::Multiply, Bcd("3.00"), Flt(0.5), ft::Float, "1.5"},
        {op::Divide, Flt(3), Bcd("2.00"), ft::Float, "1.5"},
        {op::Divide, Bcd("3.00"), Flt(2), ft::Float, "1.5"},
    };
    for (const ArithmeticCase& c : cases) CheckArithmetic(c);
}

TEST(ExpressionOperators, TextsJoinIntoTheResultBuffer) {
    // The size counts the terminating byte: 'abcd' needs 5, and a size of 4 leaves room for 'abc'.
    // The result may be a String or a Blob, and the two kinds mix as operands.
    const ArithmeticCase cases[] = {
        {op::Add, Str("ab"), Str("cd"), ft::String, "'abcd'", 5},
        {op::Add, Str("ab"), Memo("cd"), ft::Blob, "'abcd'", 5},
        // A result sized too small cuts the text rather than writing past its size.
        {op::Add, Str("ab"), Str("cd"), ft::String, "'abc'", 4},
        // A text without a buffer (an empty value fetched with no size) joins as the empty text.
        {op::Add, Val{.type = ft::Blob}, Str("cd"), ft::Blob, "'cd'", 3},
        {op::Add, Str("ab"), Val{.type = ft::String}, ft::String, "'ab'", 3},
    };
    for (const ArithmeticCase& c : cases) CheckArithmetic(c);

    std::string longText(1500, 'x');
    // 1500 + 1500 characters and the terminating byte make 3001, so nothing may be cut.
    ExpressionHolder joined = ResultNode(ft::String, 3001);
    EvaluateBinaryOperator(op::Add, *MakeNode(Str(longText)), *MakeNode(Str(longText)), kBytes, *joined);
    EXPECT_EQ(Show(*joined), "'" + longText + longText + "'");
}

TEST(ExpressionOperators, DatesTimesAndTimestampsWithWholeNumbers) {
    // Dates count in days, times and timestamps in milliseconds. 4,294,967,297 is 2^32 + 1, and
    // the date moves by its low 32 bits, one day. A time does not wrap at midnight: 23:30 plus an
    // hour is 24:30, and 1:00 less 3,600,001 ms is one millisecond below zero. Differences are
    // Integer for two dates or two times, and Float once a timestamp takes part, since
    // 63309643200000 would not fit 32 bits.
    const ArithmeticCase cases[] = {
        {op::Add, Date(2007, 3, 15), Int(1), ft::Date, "2007-03-16"},
        {op::Add, Small(-15), Date(2007, 3, 15), ft::Date, "2007-02-28"},
        {op::Add, Date(2007, 3, 15), Large(4'294'967'297), ft::Date, "2007-03-16"},
        {op::Subtract, Date(2007, 3, 15), Date(2007, 3, 1), ft::Integer, "14"},
        {op::Subtract, Date(2007, 3, 1), Date(2007, 3, 15), ft::Integer, "-14"},
        {op::Subtract, Date(2008, 3, 1), Word(1), ft::Date, "2008-02-29"},
        {op::Add, Time(10, 0), Int(3'600'000), ft::Time, "11:00:00.000"},
        {op::Add, Int(3'600'000), Time(23, 30), ft::Time, "24:30:00.000"},
        {op::Subtract, Time(12, 0), Time(11, 30), ft::Integer, "1800000"},
        {op::Subtract, Time(1, 0), Int(3'600'001), ft::Time, "-00:00:00.001"},
        {op::Add, Stamp(2007, 3, 15, 23, 59, 59), Int(1000), ft::Timestamp, "2007-03-16 00:00:00.000"},
        {op::Add, Large(-86'400'000), Stamp(2007, 3, 15, 12), ft::Timestamp, "2007-03-14 12:00:00.000"},
        {op::Subtract, Stamp(2007, 3, 15, 12), Int(500), ft::Timestamp, "2007-03-15 11:59:59.500"},
        {op::Subtract, Stamp(2007, 3, 15, 13, 0, 0, 5), Date(2007, 3, 15), ft::Float, "46800005"},
        // 2007-03-15 is day 732,750: noon is 732,750 x 86,400,000 + 43,200,000 milliseconds.
        {op::Subtract, Stamp(2007, 3, 15, 13), Time(1, 0), ft::Float, "63309643200000"},
        {op::Subtract, Stamp(2007, 3, 15), Stamp(2007, 3, 16, 0, 0, 1), ft::Float, "-86401000"},
    };
    for (const ArithmeticCase& c : cases) CheckArithmetic(c);
}

TEST(ExpressionOperators, UnaryMinusAndPlusKeepTheOperandsForm) {
    struct Case {
        uint8_t code;
        Val operand;
        const char* expected;
    };
    // Negation wraps in the operand's own width: Word(1) becomes 65535 and the smallest signed
    // values stay what they are. On a float it flips the sign, so 0.0 prints as -0.
    const Case cases[] = {
        {op::Negate, Small(-32768), "-32768"},
        {op::Negate, Word(1), "65535"},
        {op::Negate, Int(std::numeric_limits<int32_t>::min()), "-2147483648"},
        {op::Negate, Large(std::numeric_limits<int64_t>::min()), "-9223372036854775808"},
        {op::Negate, Large(5), "-5"},
        {op::Negate, Flt(2.5), "-2.5"},
        {op::Negate, Flt(0.0), "-0"},
        {op::Negate, Time(1, 0), "-01:00:00.000"},
        {op::Negate, Bcd("1.25"), "-1.25"},
        {op::UnaryPlus, Bcd("-1.25"), "-1.25"},
        {op::UnaryPlus, Int(5), "5"},
        {op::UnaryPlus, Stamp(2007, 3, 15, 12), "2007-03-15 12:00:00.000"},
        {op::Negate, Null(ft::Integer), "NULL"},
        {op::UnaryPlus, Null(ft::Float), "NULL"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(OperatorText(c.code) + " " + Operand(c.operand));
        ExpressionHolder operand = MakeNode(c.operand);
        // The result takes type, size and scale from the operand, because unary operators do not
        // convert.
        ExpressionHolder result = ResultNode(operand->DataType, operand->DataSize(), operand->Scale);
        EvaluateUnaryOperator(c.code, *operand, *result);
        EXPECT_EQ(Show(*result), c.expected);
    }
}

TEST(ExpressionOperators, FailuresTheFloatingPointUnitWouldTrapRaise) {
    // Returns nothing, as the exception is what counts. 34 bytes hold a BCD, and 8 are enough for
    // the Float and Boolean results used here.
    auto binary = [](uint8_t code, const Val& a, const Val& b, uint8_t type) {
        ExpressionHolder result = ResultNode(type, type == ft::BCD ? 34 : 8);
        EvaluateBinaryOperator(code, *MakeNode(a), *MakeNode(b), kBytes, *result);
    };
    const double infinity = std::numeric_limits<double>::infinity();
    // 1e309 lies beyond the largest double, about 1.8e308.
    EXPECT_THROW(binary(op::Multiply, Flt(1e308), Flt(10), ft::Float), rtl::EOverflow);
    // The divisor is tiny but not zero, so the rule that gives NULL does not apply and the
    // quotient of 1e320 overflows.
    EXPECT_THROW(binary(op::Divide, Int(1), Flt(1e-320), ft::Float), rtl::EOverflow);
    EXPECT_THROW(binary(op::Subtract, Flt(infinity), Flt(infinity), ft::Float), rtl::EInvalidOp);
    // A NaN raises on either side and for equality as well as ordering, where plain C++
    // comparisons would quietly yield false.
    EXPECT_THROW(binary(op::Less, Flt(std::nan("")), Int(1), ft::Boolean), rtl::EInvalidOp);
    EXPECT_THROW(binary(op::Equal, Flt(1), Flt(std::nan("")), ft::Boolean), rtl::EInvalidOp);
    // Timestamps hold their milliseconds as a double, so a NaN can reach them too.
    EXPECT_THROW(binary(op::Greater, StampMSecs(std::nan("")), StampMSecs(0), ft::Boolean), rtl::EInvalidOp);
    // Fixed point raises instead of wrapping into another value.
    EXPECT_THROW(binary(op::Multiply, Bcd("900000000000000"), Int(100), ft::BCD), rtl::EOverflow);
    // Adding zero is enough to fail: the largest LargeInt is already too big for fixed point
    // before the sum is made.
    EXPECT_THROW(binary(op::Add, Large(std::numeric_limits<int64_t>::max()), Bcd("0"), ft::BCD),
                 rtl::EOverflow);
    // The quotient would be 9 x 10^18, while fixed point ends near 9.2 x 10^14.
    EXPECT_THROW(binary(op::Divide, Bcd("900000000000000"), Bcd("0.0001"), ft::BCD), rtl::EOverflow);
    // This is -2^63 / 10,000, the lowest fixed-point value. Its positive counterpart lies one step
    // of 0.0001 above the highest, so negating it raises, whereas the smallest whole numbers wrap
    // to themselves.
    ExpressionHolder smallest = MakeNode(Bcd("-922337203685477.5808"));
    ExpressionHolder negated = ResultNode(ft::BCD, 34, 4);
    EXPECT_THROW(EvaluateUnaryOperator(op::Negate, *smallest, *negated), rtl::EOverflow);
    // An infinity that was already there passes on.
    ExpressionHolder result = ResultNode(ft::Float, 8);
    // Infinity plus 1 is exactly infinity, so the sum has not overflowed. An overflow means finite
    // operands with an infinite result, as in 1e308 x 10 above.
    EvaluateBinaryOperator(op::Add, *MakeNode(Flt(infinity)), *MakeNode(Int(1)), kBytes, *result);
    EXPECT_EQ(Show(*result), "inf");
}

}  // namespace
}  // namespace zeltra
