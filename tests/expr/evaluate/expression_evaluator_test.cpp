/*
 * Evaluates SQL expressions against a small in-memory record and compares the printed results.
 * Most tests are tables of texts for ExpectValues, run on a record where Qty is 7, Name is 'Smith'
 * and Note is NULL. The others keep the parsed tree or the TEvaluation in hand, to change a field
 * of it, evaluate one tree repeatedly or catch what it raises. A tree has to be typed before it is
 * evaluated: ParseTyped delivers it that way, while trees built from nodes go through TypeTree or
 * get their type set by hand. The record also counts column fetches, which shows what an
 * evaluation touched.
 */
#include "engine/expr/evaluate/expression_evaluator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/foundation/core/engine_error.h"
#include "engine/foundation/core/error_codes.h"
#include "engine/foundation/values/field_type_codes.h"
#include "expr/support/evaluation_fixture.h"
#include "expr/support/tree_builders.h"
#include "platform/rtl/clock.h"
#include "platform/rtl/exceptions.h"

namespace zeltra {
namespace {

using namespace zeltra::fixtures;
namespace ft = fieldtype;

struct Case {
    const char* text;
    const char* value;  // as Show writes it: NULL for a NULL result
};

// A fresh record per case keeps fetch counts and other record state from carrying over to the next
// text.
void ExpectValues(std::initializer_list<Case> cases) {
    for (const Case& c : cases) {
        FixtureRecord record = SmithRecord();
        EXPECT_EQ(Evaluated(c.text, record), c.value) << c.text;
    }
}

TEST(ExpressionEvaluator, OperatorsAndPredicatesAreTwoValued) {
    // Predicates answer TRUE or FALSE even with NULL operands, so NOT IN and NOT LIKE are exact
    // complements. NULL equals NULL here, hence NULL IN (1, NULL) and NULL BETWEEN NULL AND NULL
    // hold. Arithmetic does pass NULL on, but a NULL text joins as the empty text. The sub-query
    // yields no match because this record has no sub-query rows.
    ExpectValues({
        {"Note IS NULL", "TRUE"},
        {"Name IS NULL", "FALSE"},
        {"Note IS NOT NULL", "FALSE"},
        {"NULL IN (1, NULL)", "TRUE"},
        {"5 IN (NULL)", "FALSE"},
        {"Qty IN (1, 7, 9)", "TRUE"},
        {"Qty NOT IN (1, 2)", "TRUE"},
        {"Name IN ('smith')", "FALSE"},
        {"Name LIKE 'Sm%'", "TRUE"},
        {"Name LIKE 'sm%'", "FALSE"},
        {"Name LIKE 'S_ith'", "TRUE"},
        {"Note LIKE '%'", "FALSE"},
        {"Note NOT LIKE 'a%'", "TRUE"},
        {"'a%' LIKE 'a\\%' ESCAPE '\\'", "TRUE"},
        {"'ab' LIKE 'a\\%' ESCAPE '\\'", "FALSE"},
        {"NULL BETWEEN NULL AND NULL", "TRUE"},
        {"5 BETWEEN NULL AND 10", "FALSE"},
        {"Qty BETWEEN 1 AND 7", "TRUE"},
        {"Qty NOT BETWEEN 1 AND 7", "FALSE"},
        {"Name BETWEEN 'A' AND 'Z'", "TRUE"},
        {"Qty IN (SELECT Qty FROM Orders)", "FALSE"},
        {"Qty NOT IN (SELECT Qty FROM Orders)", "TRUE"},
        {"NOT (Qty = 7)", "FALSE"},
        // The NULL constant's truth value is 0, whatever size the verifier gave NOT from it.
        {"NOT NULL", "TRUE"},
        {"IF(NOT NULL, 'yes', 'no')", "'yes'"},
        {"Qty > 5 AND Name = 'Smith'", "TRUE"},
        {"Qty > 50 OR Note IS NULL", "TRUE"},
        {"-Qty", "-7"},
        {"Qty + 1", "8"},
        {"Qty / 2", "3.5"},
        {"Qty MOD 0", "NULL"},
        {"Qty + NULL", "NULL"},
        {"Name + '!'", "'Smith!'"},
        {"'ab' || 'cd'", "'abcd'"},
        {"Name || Note", "'Smith'"},
    });
}

TEST(ExpressionEvaluator, StringFunctions) {
    // An empty text result counts as NULL, as in LEFT('abc', 0), while LENGTH, POSITION and OCCURS
    // answer 0 for a NULL text. Positions start at 1. OCCURS skips past each match: 'aa' is found
    // twice in 'aaaa', not three times. The long texts check growth: 5 characters x 300 is 1500,
    // and joining Name once more gives 1505.
    ExpectValues({
        {"UPPER('abc')", "'ABC'"},
        {"UPPER(Note)", "NULL"},
        {"LOWER(Name)", "'smith'"},
        {"SUBSTRING('abcdef' FROM 2 FOR 3)", "'bcd'"},
        {"SUBSTRING('abc' FROM 0)", "'abc'"},
        {"SUBSTRING('abc' FROM 4)", "NULL"},
        {"SUBSTRING('abc' FROM 2 FOR -1)", "NULL"},
        {"SUBSTRING(Name, 2, 100)", "'mith'"},
        {"SUBSTRING(Note FROM 1)", "NULL"},
        {"LEFT('abc', 5)", "'abc'"},
        {"LEFT('abc', 0)", "NULL"},
        {"LEFT(Name FOR 2)", "'Sm'"},
        {"LEFT('abc', -3)", "NULL"},
        {"RIGHT('abc', 5)", "'abc'"},
        {"RIGHT('abc', 2)", "'bc'"},
        {"REPEAT('ab', 3)", "'ababab'"},
        {"REPEAT('ab', 0)", "NULL"},
        {"REPEAT('ab', -2)", "NULL"},
        {"REPEAT(Note, 5)", "NULL"},
        // Nothing repeated takes no time, however large the count.
        {"REPEAT(Note, 2147483647)", "NULL"},
        {"LENGTH(NULL)", "0"},
        {"LENGTH(Note)", "0"},
        {"LENGTH(Name)", "5"},
        {"POSITION('b' IN 'abc')", "2"},
        {"POSITION('x' IN NULL)", "0"},
        {"POS('x', 'abc')", "0"},
        {"OCCURS('aa' IN 'aaaa')", "2"},
        {"OCCURS('a' IN Note)", "0"},
        {"TRIM(BOTH '*' FROM '**a**')", "'a'"},
        {"TRIM(LEADING ' ' FROM '   ')", "NULL"},
        {"TRIM(TRAILING 'x' FROM 'axx')", "'a'"},
        {"LTRIM('  a ')", "'a '"},
        {"RTRIM('  a ')", "'  a'"},
        {"ALLTRIM('  a ')", "'a'"},
        {"REPLACE('a' WITH 'bb' IN 'banana')", "'bbbnbbnbb'"},
        {"REPLACE('banana' WITH '' IN 'banana')", "NULL"},
        {"REPLACE('x', 'y', Name)", "'Smith'"},
        {"CONCAT('ab', 'cd')", "'abcd'"},
        {"CONCAT(Name WITH Note)", "'Smith'"},
        // Texts beyond the usual room of a value get theirs when they are written.
        {"LENGTH(UPPER(REPEAT(Name, 300)))", "1500"},
        {"LENGTH(CAST(REPEAT(Name, 300) AS MEMO))", "1500"},
        {"LENGTH(REPEAT(Name, 300) || Name)", "1505"},
    });
}

TEST(ExpressionEvaluator, NumericFunctions) {
    // Arguments outside the domain of ACOS, ASIN, LOG, LOG10 or COT give NULL, as does
    // EXP(100000); SQRT(-1) and POWER(10, 400) raise instead, see FailuresRaise. Rounding a
    // DECIMAL keeps its scale, so 2.345 to two places prints as 2.350, and halves go away from
    // zero on both sides. A place count of 258 acts like 2, its low byte (258 - 256). RAND(1) can
    // give nothing but 0, as the range excludes its upper end.
    ExpectValues({
        {"ABS(-7)", "7"},
        {"ABS(-2.5)", "2.5"},
        {"ABS(NULL)", "NULL"},
        {"ABS(CAST(-1.25 AS DECIMAL(10,2)))", "1.25"},
        {"ROUND(CAST(2.345 AS DECIMAL(10,3)), 2)", "2.350"},
        {"ROUND(CAST(-2.345 AS DECIMAL(10,3)), 2)", "-2.350"},
        {"ROUND(7)", "7"},
        {"ROUND(2.5)", "3"},
        {"ROUND(3.14159, 258)", "3.14"},
        {"TRUNCATE(2.789, 1)", "2.7"},
        {"TRUNCATE(CAST(2.789 AS DECIMAL(10,3)) TO 1)", "2.700"},
        {"MOD(7, 2)", "1"},
        {"MOD(-7, 2)", "-1"},
        {"MOD(5, 0)", "NULL"},
        {"ACOS(1)", "0"},
        {"ACOS(2)", "NULL"},
        {"ASIN(-1.5)", "NULL"},
        {"ASIN(1)", "1.5707963267948966"},
        {"ATAN(0)", "0"},
        {"ATAN2(1, 0)", "1.5707963267948966"},
        {"ATAN2(NULL, 1)", "NULL"},
        {"CEILING(2.1)", "3"},
        {"CEIL(-2.1)", "-2"},
        {"FLOOR(-2.1)", "-3"},
        {"FLOOR(2.9)", "2"},
        {"CEILING(1e10 + 0.5)", "10000000001"},
        {"FLOOR(-5e12 - 0.5)", "-5000000000001"},
        {"COS(0)", "1"},
        {"COT(0)", "NULL"},
        {"SIN(0)", "0"},
        {"TAN(0)", "0"},
        {"DEGREES(PI)", "180"},
        {"RADIANS(180)", "3.141592653589793"},
        {"EXP(0)", "1"},
        {"EXP(100000)", "NULL"},
        {"LOG(0)", "NULL"},
        {"LOG(-1)", "NULL"},
        {"LOG(1)", "0"},
        {"LOG10(1000)", "3"},
        {"LOG10(0)", "NULL"},
        {"PI", "3.141592653589793"},
        {"PI()", "3.141592653589793"},
        {"POWER(2, 10)", "1024"},
        {"POWER(2 TO NULL)", "NULL"},
        {"SIGN(-0.5)", "-1"},
        {"SIGN(0)", "0"},
        {"SIGN(Qty)", "1"},
        {"SQRT(16)", "4"},
        {"SQRT(NULL)", "NULL"},
        {"SIN(NULL)", "NULL"},
        {"RAND(1)", "0"},
        {"RAND(0)", "0"},
    });
}

TEST(ExpressionEvaluator, DateTimeFunctions) {
    // 90061001 ms is one day, hour, minute, second and millisecond (86400000 + 3600000 + 60000 +
    // 1000 + 1), so each function must return its own part and not a total: one hour, not 25. Days
    // of the week count from Monday as 1. A part the type lacks is 0, such as the hour of a date.
    // 2010-01-03 is a Sunday that still belongs to week 53 of the year before.
    ExpectValues({
        {"EXTRACT(YEAR FROM CAST('2007-03-15' AS DATE))", "2007"},
        {"EXTRACT(DAY FROM CAST('2007-03-15' AS DATE))", "15"},
        {"EXTRACT(MINUTE FROM CAST('13:45:10' AS TIME))", "45"},
        {"EXTRACT(YEAR FROM CAST(NULL AS DATE))", "NULL"},
        // Every part of a Monday that opens ISO week 1 of the next year, in a leap year.
        {"EXTRACT(YEAR FROM CAST('2008-12-29 10:20:30.456' AS TIMESTAMP))", "2008"},
        {"EXTRACT(MONTH FROM CAST('2008-12-29 10:20:30.456' AS TIMESTAMP))", "12"},
        {"EXTRACT(WEEK FROM CAST('2008-12-29 10:20:30.456' AS TIMESTAMP))", "1"},
        {"EXTRACT(DAY FROM CAST('2008-12-29 10:20:30.456' AS TIMESTAMP))", "29"},
        {"EXTRACT(DAYOFWEEK FROM CAST('2008-12-29 10:20:30.456' AS TIMESTAMP))", "1"},
        {"EXTRACT(DAYOFYEAR FROM CAST('2008-12-29 10:20:30.456' AS TIMESTAMP))", "364"},
        {"EXTRACT(HOUR FROM CAST('2008-12-29 10:20:30.456' AS TIMESTAMP))", "10"},
        {"EXTRACT(MINUTE FROM CAST('2008-12-29 10:20:30.456' AS TIMESTAMP))", "20"},
        {"EXTRACT(SECOND FROM CAST('2008-12-29 10:20:30.456' AS TIMESTAMP))", "30"},
        {"EXTRACT(MSECOND FROM CAST('2008-12-29 10:20:30.456' AS TIMESTAMP))", "456"},
        {"EXTRACT(WEEK FROM CAST('2010-01-03' AS DATE))", "53"},
        {"EXTRACT(HOUR FROM CAST('2008-12-29' AS DATE))", "0"},
        {"EXTRACT(MONTH FROM CAST('10:20:30' AS TIME))", "0"},
        {"YEARSFROMMSECS(90061001)", "0"},
        {"DAYSFROMMSECS(90061001)", "1"},
        {"HOURSFROMMSECS(90061001)", "1"},
        {"MINSFROMMSECS(90061001)", "1"},
        {"SECSFROMMSECS(90061001)", "1"},
        {"MSECSFROMMSECS(90061001)", "1"},
        {"DAYSFROMMSECS(NULL)", "NULL"},
        {"CAST('2024-02-29' AS DATE) + 1", "2024-03-01"},
    });
}

TEST(ExpressionEvaluator, ConditionalFunctionsAndCasts) {
    // A NULL condition selects the ELSE branch. IFNULL takes three operands: the value tested, the
    // result if it is NULL and the result if it is not. A CASE without a match or an ELSE is NULL,
    // and so is a cast of text that is no number; a cast to a shorter VARCHAR cuts the text.
    ExpectValues({
        {"IF(NULL, 1, 2)", "2"},
        {"IF(Qty > 5, 'big', 'small')", "'big'"},
        {"IF(Qty > 5 THEN 1 ELSE 2.5)", "1"},
        {"IFNULL(NULL, 'a', 'b')", "'a'"},
        {"IFNULL(Note THEN 'none' ELSE Note)", "'none'"},
        {"IFNULL(Name, 'none', Name)", "'Smith'"},
        {"COALESCE(Note, NULL)", "NULL"},
        {"COALESCE(Note, Name)", "'Smith'"},
        {"COALESCE(NULL, 3, 2.5)", "3"},
        {"NULLIF(5, 5)", "NULL"},
        {"NULLIF(5, 6)", "5"},
        {"NULLIF(Note, NULL)", "NULL"},
        {"NULLIF(Name, NULL)", "'Smith'"},
        {"CASE Qty WHEN 1 THEN 'a' END", "NULL"},
        {"CASE Qty WHEN 7 THEN 'seven' ELSE 'other' END", "'seven'"},
        {"CASE WHEN Qty > 10 THEN 1 WHEN Qty > 5 THEN 2 ELSE 3 END", "2"},
        {"CASE WHEN Qty > 10 THEN 1 ELSE 3 END", "3"},
        {"CAST('12' AS INTEGER)", "12"},
        {"CAST('x' AS INTEGER)", "NULL"},
        {"CAST(NULL AS DATE)", "NULL"},
        {"CAST('abcdef' AS VARCHAR(3))", "'abc'"},
        {"CAST(2.5 AS DECIMAL(10,2))", "2.50"},
    });
}

TEST(ExpressionEvaluator, FunctionsAnsweredByTheOwner) {
    ExpectValues({
        {"TEXTSEARCH('mit' IN Name)", "TRUE"},
        {"TEXTSEARCH('xyz', Name)", "FALSE"},
        {"TEXTOCCURS('i' IN Name)", "1"},
        {"LASTAUTOINC('Orders')", "0"},
        {"IDENT_CURRENT('Orders')", "0"},
    });
    FixtureRecord record = SmithRecord();
    // With sub-query rows present the two predicates swap the answers they give in the operator
    // table.
    record.SubQueryRows = 3;
    EXPECT_EQ(Evaluated("Qty IN (SELECT Qty FROM Orders)", record), "TRUE");
    EXPECT_EQ(Evaluated("Qty NOT IN (SELECT Qty FROM Orders)", record), "FALSE");

    // Without an owner nothing is searched and nothing has an auto-increment value.
    ExpressionHolder search = ParseTyped("TEXTSEARCH('mit' IN Name)", record);
    TEvaluation evaluation = record.Evaluation();
    // Changes a local TEvaluation, so the record's later evaluations keep their owner.
    evaluation.Context = nullptr;
    EvaluateExpression(*search, evaluation);
    EXPECT_EQ(Show(*search), "FALSE");

    // Linked to an SQL source table, LASTAUTOINC asks it.
    record.LastAutoInc = 41;
    ExpressionHolder last = ParseTyped("LASTAUTOINC('Orders')", record);
    // This link is what makes the difference: the same text without a source table gave 0 above.
    last->SourceTable = reinterpret_cast<TSourceTable*>(&record);
    EvaluateExpression(*last, record.Evaluation());
    EXPECT_EQ(Show(*last), "41");
}

TEST(ExpressionEvaluator, ClockFunctionsReadTheInstalledClock) {
    // The fixed clock holds while this object lives, so it must be declared before the evaluations
    // and stay in scope through them.
    rtl::TScopedFixedClock clock(rtl::EncodeDate(2024, 7, 1) + rtl::EncodeTime(13, 45, 10, 250));
    ExpectValues({
        {"CURRENT_DATE", "2024-07-01"},
        {"CURRENT_TIME", "13:45:10.250"},
        {"CURRENT_TIMESTAMP()", "2024-07-01 13:45:10.250"},
    });
}

TEST(ExpressionEvaluator, AggregatesTakeTheRowsValue) {
    FixtureRecord record = SmithRecord();
    ExpressionHolder sum = CallNode(tokenclass::Function, opcode::Sum, Args(ColumnNode("Qty")));
    // Nodes assembled by hand carry no result types yet, so typing has to come before evaluation.
    TypeTree(*sum, record);
    EvaluateExpression(*sum, record.Evaluation());
    EXPECT_EQ(Show(*sum), "7");
    ExpressionHolder list =
        CallNode(tokenclass::Function, opcode::List, Args(ColumnNode("Name"), ColumnNode("Note")));
    TypeTree(*list, record);
    EvaluateExpression(*list, record.Evaluation());
    EXPECT_EQ(Show(*list), "'Smith'");
    // The second operand of LIST is evaluated even for a single row, where its NULL adds nothing
    // to the text.
    EXPECT_EQ(record.Fetches["Note"], 1);
}

// Every column fetched while evaluating, in the order of first fetch.
struct ShortCircuitCase {
    const char* text;
    const char* value;
    // Names joined by single spaces in the iteration order of Fetches, which is by name: Qty = 7
    // AND Name = 'Smith' reads Qty first and is still listed as "Name Qty". Empty if no column is
    // read.
    const char* fetched;
};

TEST(ExpressionEvaluator, WhatIsNotNeededIsNotEvaluated) {
    const ShortCircuitCase cases[] = {
        {"Qty > 10 AND Name = 'x'", "FALSE", "Qty"},
        {"Qty = 7 OR Name = 'x'", "TRUE", "Qty"},
        {"Qty = 7 AND Name = 'Smith'", "TRUE", "Name Qty"},
        {"Qty > 10 OR Name = 'x'", "FALSE", "Name Qty"},
        {"7 IN (Qty, LENGTH(Name))", "TRUE", "Qty"},
        {"8 IN (Qty, LENGTH(Name))", "FALSE", "Name Qty"},
        {"IF(Qty = 7, Name, Note)", "'Smith'", "Name Qty"},
        {"IFNULL(Note, 'none', UPPER(Name))", "'none'", "Note"},
        {"COALESCE(NULL, 3, Qty)", "3", ""},
        {"CASE WHEN TRUE THEN 1 WHEN Qty = 7 THEN 2 END", "1", ""},
        {"CASE WHEN Qty = 7 THEN 1 ELSE LENGTH(Name) END", "1", "Qty"},
        {"PI", "3.141592653589793", ""},
    };
    for (const ShortCircuitCase& c : cases) {
        FixtureRecord record = SmithRecord();
        EXPECT_EQ(Evaluated(c.text, record), c.value) << c.text;
        std::string fetched;
        for (const auto& [name, count] : record.Fetches) {
            // Fetching a column twice for one evaluation would also be a failure, even with the
            // right value.
            EXPECT_EQ(count, 1) << c.text << ": " << name;
            fetched += (fetched.empty() ? "" : " ") + name;
        }
        EXPECT_EQ(fetched, c.fetched) << c.text;
    }
}

// The code and detail of the engine error an evaluation raises.
std::pair<uint16_t, std::string> EngineErrorOf(TExpToken& tree, const TEvaluation& evaluation) {
    // Nothing but engine errors is caught; a floating-point exception passes through and fails the
    // calling test.
    try {
        EvaluateExpression(tree, evaluation);
    } catch (const EZELTRAEngineError& e) {
        return {e.ErrorCode, e.Detail};
    }
    // Code 0 with this text makes a missing error show up as a mismatch in the caller's
    // comparison.
    return {0, "nothing raised"};
}

std::pair<uint16_t, std::string> EngineErrorOf(std::string_view text, FixtureRecord& record,
                                               const TEvaluation& evaluation) {
    // Parsing happens before the other overload enters its try block, so a parse error is not
    // mistaken for an evaluation error. The temporary tree lives until that call returns.
    return EngineErrorOf(*ParseTyped(text, record), evaluation);
}

TEST(ExpressionEvaluator, FailuresRaise) {
    // The counts make lengths beyond signed 32 bits: 8 x 300,000,000 is 2,400,000,000, and 2 x
    // INT32_MAX is 4,294,967,294. 5 x INT32_MAX is 10,737,418,235, which would wrap in 32 bits to
    // 2,147,483,643 and look possible, so the length needs wider arithmetic.
    FixtureRecord record(
        {{"Qty", Int(7)}, {"Name", Str("Smith")}, {"Many", Int(300'000'000)}, {"Most", Int(INT32_MAX)}});
    TEvaluation withoutFetcher = record.Evaluation();
    withoutFetcher.FetchColumn = nullptr;
    EXPECT_EQ(EngineErrorOf("Qty + 1", record, withoutFetcher),
              std::pair(ZELTRA_SQLPARSE, std::string("Internal error: Column \"Qty\" specified illegally")));

    // A repetition beyond the longest text is refused before anything is built.
    // (The verifier bounds a constant count; a count from a column is bounded here.)
    EXPECT_EQ(EngineErrorOf("REPEAT('abcdefgh', Many)", record, record.Evaluation()).first, ZELTRA_SQLEXEC);
    EXPECT_EQ(EngineErrorOf("REPEAT('ab', Most)", record, record.Evaluation()).first, ZELTRA_SQLEXEC);
    // The error must also come through when the repetition is an operand of another operator.
    EXPECT_EQ(EngineErrorOf("REPEAT(Name, Most) || 'x'", record, record.Evaluation()).first, ZELTRA_SQLEXEC);

    const char* floatingPointFailures[] = {"SQRT(-1)", "CEILING(1e19)", "FLOOR(-1e300)", "POWER(10, 400)",
                                           "DAYSFROMMSECS(1e30)"};
    for (const char* text : floatingPointFailures) {
        // Parsed outside EXPECT_THROW, so an exception from the parser cannot satisfy the check.
        ExpressionHolder tree = ParseTyped(text, record);
        EXPECT_THROW(EvaluateExpression(*tree, record.Evaluation()), rtl::EMathError) << text;
    }

    // A tree that lacks an operand its node needs is damaged input, not a crash.
    ExpressionHolder damaged = BinaryNode(opcode::And, IntegerNode(1), nullptr);
    // This tree skips TypeTree, so type and size are set by hand: a Boolean of two bytes.
    damaged->DataType = ft::Boolean;
    damaged->SetDataSize(2);
    // The left operand is 1, so AND cannot stop early and has to reach for the missing right one.
    EXPECT_EQ(EngineErrorOf(*damaged, record.Evaluation()).first, ZELTRA_SQLPARSE);
}

TEST(ExpressionEvaluator, RandomValuesLieInTheirRange) {
    FixtureRecord record = SmithRecord();
    ExpressionHolder fraction = ParseTyped("RAND()", record);
    ExpressionHolder tens = ParseTyped("RAND(RANGE 10)", record);
    std::vector<bool> seen(10, false);
    // Evaluating the same two trees again must draw anew. With 2000 even draws from ten values,
    // the chance of missing one is negligible.
    for (int i = 0; i < 2000; ++i) {
        EvaluateExpression(*fraction, record.Evaluation());
        const double value = std::stod(Show(*fraction));
        EXPECT_GE(value, 0.0);
        EXPECT_LT(value, 1.0);
        EvaluateExpression(*tens, record.Evaluation());
        const double whole = std::stod(Show(*tens));
        ASSERT_EQ(whole, static_cast<int>(whole));
        // These checks use ASSERT because a value outside 0 to 9 would index past the end of seen
        // below.
        ASSERT_GE(whole, 0);
        ASSERT_LT(whole, 10);
        seen[static_cast<std::size_t>(whole)] = true;
    }
    EXPECT_EQ(std::count(seen.begin(), seen.end(), true), 10);
}

// Each thread evaluates trees of its own, all drawing on the one generator
// and the system's random source at once; the sanitizers watch for races.
TEST(ExpressionEvaluator, ThreadsEvaluateTheirOwnTreesAtOnce) {
    constexpr int kThreads = 8;
    constexpr int kRounds = 300;
    std::vector<std::vector<std::string>> guids(kThreads);
    // One element per thread, sized before the threads start, so no lock is needed. It has to be
    // int: the packed bits of a vector<bool> would share bytes between threads.
    std::vector<int> failures(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is copied because the loop goes on changing it; the vectors are shared by reference
        // and outlive the threads through the join below.
        threads.emplace_back([t, &guids, &failures] {
            FixtureRecord record({{"Name", Str("Smith" + std::to_string(t))}, {"Qty", Int(t)}});
            // Thread t may see values from t * 1000 up to, but not including, t * 1000 + 100.
            // Thread 3 expects 3000 to 3099, so a result leaking over from another thread falls
            // outside.
            ExpressionHolder random = ParseTyped("RAND(100) + Qty * 1000", record);
            ExpressionHolder guid = ParseTyped("CURRENT_GUID", record);
            ExpressionHolder text =
                ParseTyped("UPPER(REPEAT(Name, 3)) || LOWER(SUBSTRING(Name FROM 2))", record);
            const std::string name = "Smith" + std::to_string(t);
            std::string upper = name;
            for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
            // For thread 3 this is 'SMITH3SMITH3SMITH3mith3'.
            const std::string expectedText = "'" + upper + upper + upper + "mith" + std::to_string(t) + "'";
            for (int i = 0; i < kRounds; ++i) {
                EvaluateExpression(*random, record.Evaluation());
                const double value = std::stod(Show(*random));
                // Threads count their failures and the main thread asserts on them after the join.
                if (value < t * 1000 || value >= t * 1000 + 100) ++failures[t];
                EvaluateExpression(*guid, record.Evaluation());
                guids[t].push_back(Show(*guid));
                EvaluateExpression(*text, record.Evaluation());
                if (Show(*text) != expectedText) ++failures[t];
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    std::set<std::string> distinct;
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(failures[t], 0) << "thread " << t;
        for (const std::string& guid : guids[t]) {
            EXPECT_EQ(guid.size(), 40u) << guid;  // 38 characters in quotes
            distinct.insert(guid);
        }
    }
    // 8 x 300 = 2400 GUIDs; a duplicate within or between threads would make the set smaller.
    EXPECT_EQ(distinct.size(), static_cast<std::size_t>(kThreads * kRounds));
}

}  // namespace
}  // namespace zeltra
