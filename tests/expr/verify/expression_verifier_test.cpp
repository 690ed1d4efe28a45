/*
 * Checks what the expression verifier makes of a tree: the type, size and scale it gives, the
 * operands it refuses and with which message and position, and the conditions it rewrites. Table
 * cases pass through ExpectTypes, which compares either the type text or the error detail. Cases
 * that look inside the tree keep a TestVerifier and read the nodes it returns. Trees built by hand
 * or read from a buffer go directly to TExpressionVerifier::Verify. The fixture at the end
 * registers custom functions in the data engine and removes them again after its test.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/expr/expression_buffer.h"
#include "engine/expr/verify/expression_verifier.h"
#include "engine/foundation/core/custom_function_declaration.h"
#include "engine/foundation/core/data_engine.h"
#include "engine/foundation/values/field_type_codes.h"
#include "expr/support/test_verifier.h"
#include "expr/support/tree_builders.h"
#include "expr/support/tree_printer.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/endian.h"

namespace zeltra {
namespace {

using namespace testing;

// A result "type/subtype size.scale", or the detail of the error raised.
struct TypeCase {
    std::string text;
    // Sizes are in bytes and those of texts include the terminating zero, so 'ab' is "1/0 3.0";
    // "8/0 34.2" is a BCD of 34 bytes with scale 2.
    std::string expected;
};

// A failing case is reported with its text and the remaining cases still run. With allowNull false
// the same texts are verified for an owner that refuses NULL operands.
void ExpectTypes(std::initializer_list<TypeCase> cases, bool allowNull = true) {
    for (const TypeCase& c : cases) EXPECT_EQ(VerifiedType(c.text, allowNull), c.expected) << c.text;
}

// The texts of the type errors, by the set they expect.
const std::string kAnyValue =
    "NULL, FixedChar, GUID, String, Bytes, VarBytes, Boolean, SmallInt, Word, AutoInc, Integer, LargeInt, "
    "Currency, Float, BCD, Date, Time, Timestamp, Memo, Graphic, or BLOB expression";
// The messages are compared letter for letter, so the order of the type names and the "or" before
// the last one matter in these sets.
const std::string kNumeric =
    "NULL, SmallInt, Word, AutoInc, Integer, LargeInt, Currency, Float, or BCD expression";
const std::string kInteger = "NULL, SmallInt, Word, AutoInc, Integer, or LargeInt expression";
const std::string kNumberOrBoolean =
    "NULL, Boolean, SmallInt, Word, AutoInc, Integer, LargeInt, Currency, Float, or BCD expression";
const std::string kDateTime = "NULL, Date, Time, or Timestamp expression";

// Builds the whole detail as it reads for a SQL statement. An error of a filter ends in "in filter
// expression" and has to be spelled out where it is expected.
std::string Expected(const std::string& set, const std::string& found) {
    return "Expected " + set + " but instead found " + found + " in SQL statement";
}

// Small integers widen to Integer (6), a LargeInt (18) carries over, and Float (7) wins over BCD
// (8), while BCD with an integer keeps its scale. Dividing two integers gives a Float. The subtype
// 21 of Price survives its arithmetic, and a NULL operand leaves the result untyped. Joined texts
// share one terminating zero: 'ab' has 3 bytes and 'cde' 4, so the result has 3 + 4 - 1 = 6.
TEST(ExpressionVerifier, ArithmeticResultTypesFollowTheOperandTypes) {
    ExpectTypes({
        {"Qty + Qty", "6/0 4.0"},
        {"Small + Units", "6/0 4.0"},
        {"Qty + Rate", "7/0 8.0"},
        {"Qty + Amount", "8/0 34.2"},
        {"Qty + Big", "18/0 8.0"},
        {"Big + Small", "18/0 8.0"},
        {"Big + Rate", "7/0 8.0"},
        {"Amount + Rate", "7/0 8.0"},
        {"Amount + Amount", "8/0 34.2"},
        {"Rate + Amount", "7/0 8.0"},
        {"Price + Qty", "7/21 8.0"},
        {"Price * 2", "7/21 8.0"},
        {"Price / Rate", "7/21 8.0"},
        {"Qty * Amount", "8/0 34.2"},
        {"Qty / Qty", "7/0 8.0"},
        {"Qty / Amount", "8/0 34.2"},
        {"Amount / Rate", "7/0 8.0"},
        {"Qty MOD Small", "6/0 4.0"},
        {"Big MOD Qty", "18/0 8.0"},
        {"Qty MOD Big", "18/0 8.0"},
        {"-Price", "7/21 8.0"},
        {"+Amount", "8/0 34.2"},
        {"Qty + NULL", "0/0 0.0"},
        // Dates, times and timestamps move by whole numbers; differences are numbers.
        {"Hired + 1", "2/0 4.0"},
        {"1 + Hired", "2/0 4.0"},
        {"Start + 1000", "10/0 4.0"},
        {"Big + Stamp", "11/0 8.0"},
        {"Stamp + 1", "11/0 8.0"},
        {"Hired - Hired", "6/0 4.0"},
        {"Hired - 1", "2/0 4.0"},
        {"Start - Start", "6/0 4.0"},
        {"Start - Small", "10/0 4.0"},
        {"Stamp - Hired", "7/0 8.0"},
        {"Stamp - Start", "7/0 8.0"},
        {"Stamp - 1", "11/0 8.0"},
        // Texts join into one text as long as both.
        {"'ab' + 'cde'", "1/0 6.0"},
        {"Name + Notes", "3/22 28.0"},
        {"Notes + Name", "3/22 28.0"},
        {"Code + Name", "1/0 26.0"},
        {"Name || Code", "1/0 26.0"},
    });
}

// The accepted set depends on the operator and on the operand already checked, and the message
// names the operand that failed. For example "Active = 'x'" still offers the integer types for its
// right side, whereas "Active > Active" fails on the left, because Booleans have no order here.
// "Start + Start" fails on the second Start, since a time moves only by a whole number.
TEST(ExpressionVerifier, OperandsOutsideTheOperatorsRulesRaiseTheTypeError) {
    ExpectTypes({
        {"1 + 'a'",
         Expected("NULL, SmallInt, Word, AutoInc, Integer, LargeInt, Currency, Float, BCD, Date, Time, or "
                  "Timestamp expression",
                  "'a'")},
        {"Wide = 'x'", Expected(kAnyValue, "Wide")},
        {"Data = Data", Expected("NULL expression", "Data")},
        {"Active = 'x'",
         Expected("NULL, Boolean, SmallInt, Word, AutoInc, Integer, or LargeInt expression", "'x'")},
        {"Active > Active",
         Expected(
             "NULL, FixedChar, GUID, String, Bytes, VarBytes, SmallInt, Word, AutoInc, Integer, LargeInt, "
             "Currency, Float, BCD, Date, Time, Timestamp, Memo, or BLOB expression",
             "Active")},
        {"Hired > 5", Expected("NULL, Date, or Timestamp expression", "5")},
        {"Hired - Start",
         Expected("NULL, SmallInt, Word, AutoInc, Integer, LargeInt, or Date expression", "Start")},
        {"Start + Start", Expected(kInteger, "Start")},
        {"Qty MOD Rate", Expected(kInteger, "Rate")},
        {"Active AND Qty", Expected("NULL, Boolean expression", "Qty")},
        {"NOT Name", Expected("NULL, Boolean expression", "Name")},
        {"-Name", Expected(kNumeric, "Name")},
        {"Name * 2", Expected(kNumeric, "Name")},
        {"Notes + Photo", Expected("NULL, FixedChar, GUID, String, Memo, or BLOB expression", "Photo")},
        {"Qty = 'x'", Expected(kNumberOrBoolean, "'x'")},
        {"Missing = 1", Expected("column name", "Missing")},
    });
}

// A comparison gives a Boolean of two bytes whatever its operands are. The left operand sets what
// may stand on the right, and members of an IN list are checked against it one by one: in "Qty NOT
// IN (1, 'a')" the 1 passes and 'a' is refused. LIKE names only Memo in its message, yet it
// accepts the text column Name as well.
TEST(ExpressionVerifier, ComparisonsAreBooleanWhereTheRightOperandSuitsTheLeft) {
    ExpectTypes({
        {"Code = 'x'", "4/0 2.0"},
        {"Guid <> Name", "4/0 2.0"},
        {"Name = Notes", "4/0 2.0"},
        {"Notes = 'x'", "4/0 2.0"},
        {"Data = NULL", "4/0 2.0"},
        {"Active = 1", "4/0 2.0"},
        {"Qty = Active", "4/0 2.0"},
        {"Qty >= Rate", "4/0 2.0"},
        {"Raw > 5", "4/0 2.0"},
        {"Raw = Var", "4/0 2.0"},
        {"Stamp < Hired", "4/0 2.0"},
        {"Active AND NOT Active OR Qty = 1", "4/0 2.0"},
        {"Name LIKE 'a%'", "4/0 2.0"},
        {"Notes NOT LIKE 'a!%' ESCAPE '!'", "4/0 2.0"},
        {"Qty LIKE 'a%'", Expected("NULL, Memo expression", "Qty")},
        {"Name LIKE 'a' ESCAPE 5", Expected("NULL, Memo expression", "5")},
        {"Qty IN (1, 2.5, Active)", "4/0 2.0"},
        {"Qty NOT IN (1, 'a')", Expected(kNumberOrBoolean, "'a'")},
        {"Qty BETWEEN 1 AND Big", "4/0 2.0"},
        {"Hired NOT BETWEEN '2024-01-01' AND Stamp", "4/0 2.0"},
        {"Name BETWEEN 'a' AND 1", Expected("NULL, FixedChar, GUID, String, Memo, or BLOB expression", "1")},
        {"Name IS NULL", "4/0 2.0"},
    });
}

// A text literal is converted on whichever side of the comparison it stands, and also within
// BETWEEN and IN. A literal of the right form but with an impossible value, such as February 30 or
// 25:00, is refused with the set of date and time types.
TEST(ExpressionVerifier, DateAndTimeLiteralsBecomeValuesOfTheTypeTheyMeet) {
    ExpectTypes({
        {"Hired = '2024-02-29'", "4/0 2.0"},
        {"'10:30' < Start", "4/0 2.0"},
        {"Stamp BETWEEN '2024-01-01' AND '2024-12-31 23:59'", "4/0 2.0"},
        {"Hired = '2024-02-30'", Expected(kDateTime, "'2024-02-30'")},
        {"Start IN ('10:30', '25:00')", Expected(kDateTime, "'25:00'")},
    });

    TestVerifier verifier;
    const ExpressionHolder tree = verifier.Verify("Hired = '2024-02-29'");
    // The literal's own node is changed: it takes the four-byte date type and value but keeps its
    // source text, which error messages quote.
    const TExpToken& literal = *tree->Operand2;
    EXPECT_EQ(TypeOf(literal), "2/0 4.0");
    EXPECT_EQ(literal.Text, "'2024-02-29'");
    const rtl::TTimeStamp expected = rtl::DateTimeToTimeStamp(rtl::EncodeDate(2024, 2, 29));
    EXPECT_EQ(rtl::LoadLE<int32_t>(literal.Value()), expected.Date);

    const ExpressionHolder stamp = verifier.Verify("'2024-02-29 06:00' = Stamp");
    EXPECT_EQ(TypeOf(*stamp->Operand1), "11/0 8.0");
    // Adding 0.25 to the encoded date means a quarter of a day, which is 06:00. A timestamp is
    // stored as a double of milliseconds, so the expected value is converted the same way.
    EXPECT_EQ(rtl::LoadLE<double>(stamp->Operand1->Value()),
              rtl::TimeStampToMSecs(rtl::DateTimeToTimeStamp(rtl::EncodeDate(2024, 2, 29) + 0.25)));
}

// The set in the message tells which side failed. For "Qty = NULL" the left operand has already
// narrowed it to numbers and Boolean, whereas in "NULL = Qty" nothing is known yet and the full
// set of values is listed.
TEST(ExpressionVerifier, NullPassesTypeChecksOnlyWhereTheOwnerAllowsIt) {
    ExpectTypes({{"Qty = NULL", "4/0 2.0"}, {"NULL = Qty", "4/0 2.0"}, {"UPPER(?)", "0/0 0.0"}});
    ExpectTypes(
        {
            {"Qty = NULL", Expected(kNumberOrBoolean, "NULL")},
            {"NULL = Qty", Expected(kAnyValue, "NULL")},
            {"UPPER(?)", Expected("NULL, Memo expression", "?")},
            // A NULL constant may be cast to anything; its type comes from the type name.
            {"CAST(NULL AS INTEGER)", "6/0 4.0"},
            // Common types compare their arguments allowing NULL whatever the owner says.
            {"COALESCE(Qty, NULL)", "6/0 4.0"},
        },
        false);
}

// SUM widens its argument: Small and Units give an Integer, and Qty, itself an Integer, gives a
// LargeInt. SUM and MAX of a bare NULL are typed as Float. Text functions keep the size of the
// text they work on even when the result must be shorter, so SUBSTRING of three characters of Name
// is still 21. REPLACE takes its type from the third argument, the text searched.
TEST(ExpressionVerifier, AggregatesAndTextFunctionsTypeTheirResults) {
    ExpectTypes({
        {"SUM(Small)", "6/0 4.0"},
        {"SUM(Units)", "6/0 4.0"},
        {"SUM(Qty)", "18/0 8.0"},
        {"RUNSUM(Rate)", "7/0 8.0"},
        {"SUM(Amount)", "8/0 34.2"},
        {"SUM(NULL)", "7/0 8.0"},
        {"SUM(Name)", Expected(kNumeric, "Name")},
        {"AVG(Hired)", "2/0 4.0"},
        {"AVG(Qty)", "18/0 8.0"},
        {"COUNT(*)", "6/0 4.0"},
        {"MIN(Id)", "6/0 4.0"},
        {"MAX(Name)", "1/0 21.0"},
        {"MAX(NULL)", "7/0 8.0"},
        {"MAX(Active)", Expected("NULL, FixedChar, GUID, String, SmallInt, Word, AutoInc, Integer, LargeInt, "
                                 "Currency, Float, BCD, "
                                 "Date, Time, or Timestamp expression",
                                 "Active")},
        {"STDDEV(Qty)", "7/0 8.0"},
        {"LIST(Name, ',')", "3/22 0.0"},
        {"UPPER(Name)", "1/0 21.0"},
        {"UPPER(Code)", "1/31 6.0"},
        {"LOWER(Notes)", "3/22 8.0"},
        {"LOWER(Data)", Expected("NULL, Memo expression", "Data")},
        {"UPPER(Qty)", Expected("NULL, Memo expression", "Qty")},
        {"SUBSTRING(Name FROM 2 FOR 3)", "1/0 21.0"},
        {"SUBSTRING(Name, 'x')", Expected(kInteger, "'x'")},
        {"REPLACE('a' WITH 'bb' IN Notes)", "3/22 8.0"},
        {"REPLACE('a', 'b', Code)", "1/31 6.0"},
        {"POSITION('a' IN Name)", "6/0 4.0"},
        {"OCCURS('a', Notes)", "6/0 4.0"},
        {"TRIM(BOTH '-' FROM Code)", "1/31 6.0"},
        {"LTRIM(Notes)", "3/22 8.0"},
        {"LENGTH(Name)", "6/0 4.0"},
        {"LEFT(Name, 3)", "1/0 21.0"},
        {"RIGHT(Name, Rate)", Expected(kInteger, "Rate")},
        {"CONCAT('ab' WITH 'cde')", "1/0 6.0"},
        {"CONCAT(Name, Notes)", "3/22 28.0"},
    });
}

// The size is the text without its terminating zero times the count, plus one: 'ab' three times is
// 2 * 3 + 1 = 7, and zero times is 1. A count that is not a constant leaves the size of the text
// itself. 4294967297 is 2^32 + 1 and would look like a count of 1 if cut to 32 bits, so it must
// raise the error instead of giving a size of 3.
TEST(ExpressionVerifier, RepeatOfAConstantCountSizesItsTextWithoutWrapping) {
    const std::string tooLong = "Result size must not exceed 2147483647 bytes in SQL statement";
    ExpectTypes({
        {"REPEAT('ab', 3)", "1/0 7.0"},
        {"REPEAT(Name, Qty)", "1/0 21.0"},
        {"REPEAT('ab', 0)", "1/0 1.0"},
        // A signed count is an expression, not a constant: the text's own size.
        {"REPEAT('ab', -5)", "1/0 3.0"},
        {"REPEAT(Notes, 2)", "3/22 15.0"},
        // Counts whose low 32 bits are small, and products beyond 64 bits.
        {"REPEAT('ab', 4294967297)", tooLong},
        {"REPEAT('abc', 1073741824)", tooLong},
        {"REPEAT('ab', 9223372036854775807)", tooLong},
        {"REPEAT('ab', 1000000) + REPEAT('ab', 1000000)", "1/0 4000001.0"},
    });
}

// A repetition count is a constant's bytes, so a peer's tree types texts of
// any size up to the text result bound; verifying them must not cost the
// memory their values would (Name repeated 35401030 times is 708020601 bytes).
TEST(ExpressionVerifier, LongTextsAreTypedWithoutTheRoomOfTheirValues) {
    // Name has 21 bytes, 20 of them characters, and 20 * 35401030 + 1 = 708020601. Joining Name
    // once more adds 20, which gives 708020621.
    const struct {
        const char* text;
        const char* type;
    } cases[] = {
        {"REPEAT(Name, 35401030)", "1/0 708020601.0"},
        {"UPPER(REPEAT(Name, 35401030))", "1/0 708020601.0"},
        {"SUBSTRING(REPEAT(Name, 35401030) FROM 2)", "1/0 708020601.0"},
        {"REPEAT(Name, 35401030) || Name", "1/0 708020621.0"},
        {"CONCAT(Name, REPEAT(Name, 35401030))", "1/0 708020621.0"},
        {"COALESCE(REPEAT(Name, 35401030), Name)", "1/0 708020601.0"},
        {"CAST(REPEAT(Name, 35401030) AS MEMO)", "3/22 708020601.0"},
        {"CASE WHEN Qty > 0 THEN REPEAT(Name, 35401030) ELSE Name END", "1/0 708020601.0"},
    };
    for (const auto& c : cases) {
        TestVerifier verifier;
        const ExpressionHolder tree = verifier.Verify(c.text);
        EXPECT_EQ(TypeOf(*tree), c.type) << c.text;
        // The limit covers the value buffers of the whole tree. It leaves room for small constants
        // such as the count, while a single buffer of the typed size would exceed it many times
        // over.
        EXPECT_LE(fixtures::ValueBufferBytes(tree.get()), 16u * 1024) << c.text;
    }
}

// The same tree as a peer sends it: written, read back, then verified.
TEST(ExpressionVerifier, LongTextOfAPeersTreeIsTypedWithoutItsRoom) {
    using namespace fixtures;
    ExpressionHolder sent =
        CallNode(tokenclass::Function, opcode::Repeat, Args(ColumnNode("Name"), IntegerNode(35401030)));
    std::vector<uint8_t> buffer;
    WriteExpressionToBuffer(sent.get(), buffer);
    TExpToken* read = nullptr;
    ReadExpressionFromBuffer(buffer, read);
    // The reader hands back a raw pointer, so the holder takes it over at once to free the tree
    // however the test ends.
    ExpressionHolder tree(read);
    TestVerifier verifier;
    // The qualified name is needed because the Verify of TestVerifier that takes a text hides the
    // base method that takes a tree.
    verifier.TExpressionVerifier::Verify(*tree, false, true);
    EXPECT_EQ(TypeOf(*tree), "1/0 708020601.0");
    EXPECT_LE(ValueBufferBytes(tree.get()), 16u * 1024);
}

// Character types add one byte for the terminating zero, so VARCHAR(20) has size 21, while
// BYTES(4) stays at 4. The length 4294967297 must be refused and not wrap to 1. A length that is a
// text fails the type check before its range is looked at. DECIMAL without a scale takes 0, and 4
// is the largest scale accepted.
TEST(ExpressionVerifier, CastTakesTheTypeNameWithItsLengthOrScale) {
    // WIDECHAR(257) fails with this same text although it is below 512: its own limit is 256.
    const std::string length =
        "Length argument must be greater than 0 and less than or equal to 512 in SQL statement";
    ExpectTypes({
        {"CAST(Qty AS VARCHAR(20))", "1/0 21.0"},
        {"CAST(Qty AS VARCHAR(512))", "1/0 513.0"},
        {"CAST(Qty AS VARCHAR(0))", length},
        {"CAST(Qty AS VARCHAR(513))", length},
        {"CAST(Qty AS CHAR(5))", "1/31 6.0"},
        {"CAST(Qty AS VARCHAR(4294967297))", length},
        {"CAST(Qty AS VARCHAR(Qty))", length},
        {"CAST(Qty AS VARCHAR('5'))", "Expected " + kInteger + " but instead found '5' in SQL statement"},
        {"CAST(NULL AS WIDECHAR(256))", "1/32 257.0"},
        {"CAST(NULL AS WIDECHAR(257))", length},
        {"CAST(Name AS WIDECHAR(10))", Expected(kAnyValue, "CAST")},
        {"CAST(Name AS GUID)", "1/50 39.0"},
        {"CAST(Qty AS DECIMAL(10,4))", "8/0 34.4"},
        {"CAST(Qty AS DECIMAL)", "8/0 34.0"},
        {"CAST(Qty AS DECIMAL(10,5))",
         "Scale argument must be an integer less than or equal to 4 but greater than or equal to 0 in SQL "
         "statement"},
        {"CAST(Qty AS BYTES(4))", "9/0 4.0"},
        {"CAST(Qty AS BYTES(513))", length},
        {"CAST(Rate AS BLOB)", "3/0 8.0"},
        {"CAST(Rate AS MEMO)", "3/22 8.0"},
        {"CAST(Name AS DATE)", "2/0 4.0"},
        {"CAST(Stamp AS TIME)", "10/0 4.0"},
        {"CAST(Hired AS TIMESTAMP)", "11/0 8.0"},
        {"CAST(Price AS BOOLEAN)", "4/0 2.0"},
        {"CAST(Active AS LARGEINT)", "18/0 8.0"},
        {"CAST(Active AS DATE)",
         Expected("NULL, FixedChar, String, Bytes, VarBytes, Date, or Timestamp expression", "Active")},
        {"CAST(Notes AS INTEGER)",
         Expected(
             "NULL, FixedChar, String, Bytes, VarBytes, Boolean, SmallInt, Word, AutoInc, Integer, LargeInt, "
             "Currency, Float, or BCD expression",
             "Notes")},
    });
}

// ABS, ROUND and TRUNCATE keep the type of their argument, so ROUND(Amount, 1) still has scale 2.
// MOD gives a LargeInt as soon as one side is one, and CEILING and FLOOR give a LargeInt even for
// a Float. EXTRACT accepts a literal that reads as a date, time or timestamp. TEXTSEARCH insists
// on a column for the searched text, and IDENT_CURRENT on a constant.
TEST(ExpressionVerifier, OtherFunctionsTypeTheirResults) {
    ExpectTypes({
        {"EXTRACT(YEAR FROM Hired)", "6/0 4.0"},
        {"EXTRACT(HOUR FROM '10:30')", "6/0 4.0"},
        {"EXTRACT(DAY FROM '2024-01-02 10:30')", "6/0 4.0"},
        {"EXTRACT(DAY FROM 'x')", Expected(kDateTime, "'x'")},
        {"EXTRACT(YEAR FROM Qty)", Expected(kDateTime, "Qty")},
        {"YEARSFROMMSECS(Big)", "6/0 4.0"},
        {"ABS(Price)", "7/21 8.0"},
        {"ROUND(Amount, 1)", "8/0 34.2"},
        {"TRUNCATE(Rate)", "7/0 8.0"},
        {"ROUND(Rate TO 1.5)", Expected(kInteger, "1.5")},
        {"MOD(Qty, Big)", "18/0 8.0"},
        {"MOD(Small, Units)", "6/0 4.0"},
        {"MOD(Qty, Rate)", Expected(kInteger, "Rate")},
        {"SQRT(Qty)", "7/0 8.0"},
        {"COS(Name)", Expected(kNumeric, "Name")},
        {"POWER(2 TO 10)", "7/0 8.0"},
        {"ATAN2(Qty, Rate)", "7/0 8.0"},
        {"CEILING(Rate)", "18/0 8.0"},
        {"FLOOR(Amount)", "18/0 8.0"},
        {"PI", "7/0 8.0"},
        {"RAND(10)", "7/0 8.0"},
        {"RAND", "7/0 8.0"},
        {"SIGN(Rate)", "6/0 4.0"},
        {"TEXTSEARCH('x' IN Notes)", "4/0 2.0"},
        {"TEXTSEARCH('x' IN 'y')", Expected("column name", "'y'")},
        {"TEXTOCCURS('x' IN Name)", "6/0 4.0"},
        {"LASTAUTOINC('Employee')", "6/0 4.0"},
        {"IDENT_CURRENT(Name)", Expected("constant value", "Name")},
        {"CURRENT_DATE", "2/0 4.0"},
        {"CURRENT_TIME", "10/0 4.0"},
        {"CURRENT_TIMESTAMP", "11/0 8.0"},
        {"CURRENT_GUID", "1/0 39.0"},
    });
}

// The values of a choice are brought to one type: 1 and 2.5 give a Float, 'a' and Name give a text
// of the larger size, 21. A literal next to a date is converted as in a comparison. NULL values
// are passed over, but at least one value needs a type, or there is nothing to take the result
// from. Conditions accept Booleans and integers and refuse texts.
TEST(ExpressionVerifier, ChoicesTakeTheCommonTypeOfTheirValues) {
    ExpectTypes({
        {"IF(Active, 1, 2.5)", "7/0 8.0"},
        {"IF(Qty, 'a', Name)", "1/0 21.0"},
        {"IF(Active THEN Amount ELSE 1)", "8/0 34.2"},
        {"IF(Active, Hired, '2024-01-01')", "2/0 4.0"},
        {"IF(Name, 1, 2)",
         Expected("NULL, Boolean, SmallInt, Word, AutoInc, Integer, or LargeInt expression", "Name")},
        {"IF(Active, 1, 'a')", Expected(kNumberOrBoolean, "'a'")},
        {"IF(Active, NULL, NULL)",
         "At least one of the IF expression arguments must be a non-NULL value in SQL statement"},
        {"COALESCE(NULL, 1, 2.5)", "7/0 8.0"},
        {"COALESCE(Amount, 1.5)", "8/0 34.2"},
        {"COALESCE(NULL, NULL)",
         "At least one of the COALESCE expression arguments must be a non-NULL value in SQL statement"},
        {"COALESCE(Name, Notes)", "1/0 21.0"},
        {"COALESCE(Notes, Qty)", Expected("NULL, Memo expression", "Qty")},
        {"IFNULL(Qty, 0, Big)", "18/0 8.0"},
        {"NULLIF(Qty, 0)", "6/0 4.0"},
        {"NULLIF(NULL, NULL)",
         "At least one of the NULLIF expression arguments must be a non-NULL value in SQL statement"},
        {"CASE WHEN Active THEN 1 ELSE 2.5 END", "7/0 8.0"},
        {"CASE Qty WHEN 1 THEN 'a' END", "1/0 2.0"},
        {"CASE WHEN Qty THEN Hired WHEN Active THEN '2024-02-29' END", "2/0 4.0"},
        {"CASE WHEN Name THEN 1 END",
         Expected("NULL, Boolean, SmallInt, Word, AutoInc, Integer, or LargeInt expression", "Name")},
        {"CASE WHEN Active THEN NULL END",
         "At least one of the CASE..THEN expression arguments must be a non-NULL value in SQL statement"},
    });

    TestVerifier verifier;
    const ExpressionHolder nullIf = verifier.Verify("NULLIF(Qty, 0)");
    // Verification gives NULLIF a third argument, a Boolean test, beside the two that were
    // written. Its parent link has to be set like that of a parsed argument.
    ASSERT_EQ(nullIf->ArgumentCount(), 3u);
    EXPECT_EQ(TypeOf(*nullIf->GetArgument(2)), "4/0 2.0");
    EXPECT_EQ(nullIf->GetArgument(2)->Parent, nullIf.get());
    // A second pass must find the added argument and not append another.
    verifier.TExpressionVerifier::Verify(*nullIf, false, true);
    EXPECT_EQ(nullIf->ArgumentCount(), 3u);
}

// Operands of AND, OR and NOT are rewritten as well as the root, if they are Boolean or integer
// columns, Boolean constants or functions with a Boolean or integer result. Comparisons stay as
// they are, and so do arithmetic like "Qty + 1" and the Float column Rate. The condition inside IF
// is an argument, so Active there is left alone; only the IF as a whole is compared with TRUE.
TEST(ExpressionVerifier, ConditionsStandingAloneAreComparedWithTrue) {
    struct Case {
        std::string text;
        std::string tree;
    };
    const Case cases[] = {
        {"Active", "(= Active TRUE)"},
        {"Qty", "(= Qty TRUE)"},
        {"Active AND Qty", "(AND (= Active TRUE) (= Qty TRUE))"},
        {"NOT Active OR TRUE", "(OR (NOT (= Active TRUE)) (= TRUE TRUE))"},
        {"IF(Active, 1, 2)", "(= (#67 Active 1 2) TRUE)"},
        {"COALESCE(Active, FALSE) AND CAST(Qty AS BOOLEAN)",
         "(AND (= (#68 Active FALSE) TRUE) (= (#50 Qty) TRUE))"},
        {"TEXTSEARCH('x' IN Notes)", "(= (#94 'x' Notes) TRUE)"},
        {"Name = 'x'", "(= Name 'x')"},
        {"Qty + 1", "(+ Qty 1)"},
        {"Rate", "Rate"},
    };
    for (const Case& c : cases) {
        TestVerifier verifier(ParserOwner::Filter);
        ExpressionHolder tree = verifier.Verify(c.text, true);
        EXPECT_EQ(PrintTree(tree.get()), c.tree) << c.text;
        // A second verification finds nothing more to rewrite.
        verifier.TExpressionVerifier::Verify(*tree, true, true);
        EXPECT_EQ(PrintTree(tree.get()), c.tree) << c.text;
    }

    // With the condition flag off, a lone Boolean column is an ordinary value and is not wrapped.
    TestVerifier verifier;
    EXPECT_EQ(PrintTree(verifier.Verify("Active", false).get()), "Active");
}

// Every child points at its parent, the root at nothing.
void ExpectParentLinks(const TExpToken& node, const TExpToken* parent) {
    // Parents are compared by address, so a link to a copy or to the node's former parent fails
    // too.
    EXPECT_EQ(node.Parent, parent) << node.Text;
    for (const TExpToken* child : {node.Operand1, node.Operand2})
        if (child != nullptr) ExpectParentLinks(*child, &node);
    for (std::size_t i = 0; i < node.ArgumentCount(); ++i)
        if (node.GetArgument(i) != nullptr) ExpectParentLinks(*node.GetArgument(i), &node);
}

// The rewritten node itself becomes the "=", and what it held moves into a new left operand. Each
// property therefore has to be cleared on the outer node and present on the inner one: name, field
// number and type for a column, the argument list for a function.
TEST(ExpressionVerifier, TheRewrittenConditionKeepsItsColumnAndTheTreeItsParentLinks) {
    TestVerifier verifier(ParserOwner::Filter);
    const ExpressionHolder tree =
        verifier.Verify("Qty AND CAST(UPPER(Name) AS INTEGER) OR CASE WHEN Active THEN TRUE END", true);
    ExpectParentLinks(*tree, nullptr);
    // AND binds tighter than OR, so the first Operand1 is the AND and the second is the test made
    // from Qty; Operand2 of the AND is the test made from the CAST.
    const TExpToken& qtyTest = *tree->Operand1->Operand1;
    EXPECT_EQ(qtyTest.Text, "=");
    EXPECT_EQ(qtyTest.ColumnName, "");
    EXPECT_EQ(qtyTest.FieldNo, 0);
    EXPECT_EQ(TypeOf(qtyTest), "4/0 2.0");
    EXPECT_EQ(qtyTest.Operand1->ColumnName, "Qty");
    EXPECT_NE(qtyTest.Operand1->FieldNo, 0);
    EXPECT_EQ(TypeOf(*qtyTest.Operand1), "6/0 4.0");
    const TExpToken& castTest = *tree->Operand1->Operand2;
    EXPECT_EQ(castTest.ArgumentCount(), 0u);
    EXPECT_EQ(castTest.Operand1->Opcode, opcode::Cast);
    EXPECT_EQ(castTest.Operand1->GetArgument(0)->Opcode, opcode::Upper);
    EXPECT_EQ(castTest.Operand2->Text, "TRUE");
}

// The caller's node turns into the comparison in place, so FoldedFrom has to move to the operand
// that now holds the constant. Left on the outer node, it would describe the "=" instead.
TEST(ExpressionVerifier, AFoldedConstantComparedWithTrueKeepsWhatItWasFoldedFrom) {
    using namespace fixtures;
    const ExpressionHolder join = ColumnNode("Active");
    ExpressionHolder folded = ConstantNode(fieldtype::Boolean, BytesOf<uint16_t>(1));
    // FoldedFrom is a plain pointer to the node that join holds. Since join is declared first, it
    // outlives folded.
    folded->FoldedFrom = join.get();
    TestVerifier verifier(ParserOwner::Filter);
    verifier.TExpressionVerifier::Verify(*folded, true, true);
    EXPECT_EQ(folded->Opcode, opcode::Equal);
    EXPECT_EQ(folded->FoldedFrom, nullptr);
    EXPECT_EQ(folded->Operand1->FoldedFrom, join.get());
}

// Lines and columns count from 1. On the second line two spaces precede Name, which puts the
// refused 1 at column 16.
TEST(ExpressionVerifier, ErrorsCarryTheOwnersCodeContextAndTheTokensPosition) {
    const EZELTRAEngineError filter = VerifyError("Qty = 1 AND\n  Name + 'a' > 1", ParserOwner::Filter);
    EXPECT_EQ(filter.ErrorCode, ZELTRA_INVALIDFILTER);
    EXPECT_EQ(filter.TableName, "Emp");
    EXPECT_EQ(filter.Detail,
              "Expected NULL, FixedChar, GUID, String, Memo, or BLOB expression but instead found 1 "
              "in filter expression");
    EXPECT_EQ(std::make_pair(filter.Line, filter.Column), std::make_pair(2, 16));

    const EZELTRAEngineError sql = VerifyError("COALESCE(NULL,\n (NULL))");
    EXPECT_EQ(sql.ErrorCode, ZELTRA_SQLPARSE);
    // When no value has a type, the error stands at the first NULL, right after the nine
    // characters of "COALESCE(".
    EXPECT_EQ(std::make_pair(sql.Line, sql.Column), std::make_pair(1, 10));

    // Messages reported at a subtree stand at its last token.
    const EZELTRAEngineError cast = VerifyError("CAST(Qty AS DECIMAL(10,\n 7))");
    // This is the scale 7, one space into the second line.
    EXPECT_EQ(std::make_pair(cast.Line, cast.Column), std::make_pair(2, 2));
    const EZELTRAEngineError repeat = VerifyError("1 + REPEAT('ab', 4294967297)");
    // Column 5 is where the word REPEAT begins, not the place of the oversized count.
    EXPECT_EQ(std::make_pair(repeat.Line, repeat.Column), std::make_pair(1, 5));
}

// The two functions read a table that the statement does not name elsewhere, so verification adds
// it to the query and stores it in the node's SourceTable.
TEST(ExpressionVerifier, AutoIncrementFunctionsOfAStatementAddTheirTableToTheQuery) {
    TestVerifier verifier;
    const ExpressionHolder tree = verifier.Verify("LASTAUTOINC('Employee') + IDENT_CURRENT('Dept')");
    // Held by reference, so the count after the second verification shows whether tables were
    // added again.
    const auto& tables = verifier.Parser.Fake.SourceTables;
    ASSERT_EQ(tables.size(), 2u);
    EXPECT_EQ(tables[0].Name, "Employee");
    EXPECT_EQ(tables[0].Query, verifier.Query);
    EXPECT_EQ(tree->Operand1->SourceTable, tables[0].Table);
    EXPECT_EQ(tables[1].Name, "Dept");
    EXPECT_EQ(tree->Operand2->SourceTable, tables[1].Table);
    // Verified again, the nodes keep the tables they have.
    verifier.TExpressionVerifier::Verify(*tree, false, true);
    EXPECT_EQ(tables.size(), 2u);

    // A filter has no query to add a table to, and the node's SourceTable stays null.
    TestVerifier filter(ParserOwner::Filter);
    EXPECT_EQ(filter.Verify("LASTAUTOINC('Employee') > 1", true)->Operand1->SourceTable, nullptr);
}

TEST(ExpressionVerifier, WithoutALookupColumnsStayAsParsed) {
    TestVerifier verifier;
    // With a lookup set, an unknown name raises the "column name" error, as "Missing = 1" does
    // above. Without one the column passes and remains untyped.
    verifier.SetColumnLookup(nullptr);
    const ExpressionHolder tree = verifier.Verify("Unknown");
    EXPECT_EQ(TypeOf(*tree), "0/0 0.0");
}

// The trees are built by hand, each with a different gap: no argument at all, a null right
// operand, a null only operand, two arguments where BETWEEN takes three, and a null between two
// good arguments. The last one shows that a valid first argument is not enough.
TEST(ExpressionVerifier, NodesMissingAnOperandOrArgumentAreRefused) {
    using namespace fixtures;
    ExpressionHolder trees[] = {
        CallNode(tokenclass::Function, opcode::Upper, {}),
        BinaryNode(opcode::Add, IntegerNode(1), nullptr),
        UnaryNode(opcode::Not, nullptr),
        CallNode(tokenclass::Extended, opcode::Between, Args(IntegerNode(1), IntegerNode(2))),
        CallNode(tokenclass::Function, opcode::Coalesce,
                 Args(IntegerNode(1), ExpressionHolder(), IntegerNode(2))),
    };
    for (ExpressionHolder& tree : trees) {
        TestVerifier verifier;
        try {
            verifier.TExpressionVerifier::Verify(*tree, false, true);
            // Reached only if no error was raised. PrintTree copes with null operands and
            // arguments, so it can show the incomplete tree.
            ADD_FAILURE() << "verified an incomplete " << PrintTree(tree.get());
        } catch (const EZELTRAEngineError& e) {
            // The message names the incomplete node, since the missing child has no text to quote.
            EXPECT_EQ(e.Detail, "Expected expression but instead found " + tree->Text + " in SQL statement");
        }
    }
}

// The literal has no bytes to parse, so the conversion has to treat it as text that is no date and
// raise the usual type error.
TEST(ExpressionVerifier, ATextWithoutBytesMetByADateIsNoDate) {
    // A peer's tree may carry a text constant with no value bytes at all.
    using namespace fixtures;
    ExpressionHolder literal = ConstantNode(fieldtype::String, {});
    // Set by hand because the error message quotes it.
    literal->Text = "''";
    ExpressionHolder tree = BinaryNode(opcode::Equal, ColumnNode("Hired"), std::move(literal));
    TestVerifier verifier;
    try {
        verifier.TExpressionVerifier::Verify(*tree, false, true);
        ADD_FAILURE() << "verified " << PrintTree(tree.get());
    } catch (const EZELTRAEngineError& e) {
        EXPECT_EQ(e.Detail, Expected(kDateTime, "''"));
    }
}

// Declares two functions through the data engine's list hook: AddDays with two arguments and a
// Date result, and IsWeekend with one argument and a Boolean result. The hook is installed before
// LoadCustomFunctions so that the list is filled when loading asks for it. TearDown removes both
// the hook and the loaded functions, as the engine outlives the test.
class CustomFunctionArguments : public ::testing::Test {
protected:
    void SetUp() override {
        GetDataEngine().SetFunctionListHook([](TCustomFunctionList& list, std::size_t) {
            auto addDays = std::make_unique<TCustomFunctionDeclaration>();
            addDays->Name = "AddDays";
            addDays->ResultType = fieldtype::Date;
            // The count has to agree with the ArgumentTypes entries filled in below, which are
            // indexed from 0.
            addDays->ArgumentCount = 2;
            addDays->ArgumentTypes[0] = {fieldtype::Date, 0};
            addDays->ArgumentTypes[1] = {fieldtype::Integer, 0};
            list.push_back(std::move(addDays));
            auto isWeekend = std::make_unique<TCustomFunctionDeclaration>();
            isWeekend->Name = "IsWeekend";
            isWeekend->ResultType = fieldtype::Boolean;
            isWeekend->ArgumentCount = 1;
            isWeekend->ArgumentTypes[0] = {fieldtype::Date, 0};
            list.push_back(std::move(isWeekend));
        });
        GetDataEngine().LoadCustomFunctions();
    }
    void TearDown() override {
        GetDataEngine().SetFunctionListHook({});
        GetDataEngine().FreeCustomFunctions();
    }
};

// An argument need not have the declared type, only one that compares with it: a timestamp passes
// for a Date and a Boolean for an Integer. The messages are the ones a comparison with the
// declared type would give.
TEST_F(CustomFunctionArguments, EachArgumentMustCompareWithItsDeclaredType) {
    ExpectTypes({
        {"AddDays(Hired, 5)", "2/0 4.0"},
        {"AddDays(Stamp, Active)", "2/0 4.0"},
        {"AddDays(Qty, 5)", Expected("NULL, Date, or Timestamp expression", "Qty")},
        {"AddDays(Hired, 'x')", Expected(kNumberOrBoolean, "'x'")},
    });
    // IsWeekend returns a Boolean, so standing alone in a filter it is compared with TRUE like a
    // Boolean column. Its call prints by opcode number, without the function's name.
    TestVerifier verifier(ParserOwner::Filter);
    EXPECT_EQ(PrintTree(verifier.Verify("IsWeekend(Hired)", true).get()), "(= (#98 Hired) TRUE)");
}

}  // namespace
}  // namespace zeltra
