// A condition's comparison of a column with a constant, either way round,
// evaluated as a tree for each record, or by the plan a filter makes for the
// node once and applies to each record's stored value, answers what the
// comparison operator answers for the same two values: for every value type,
// NULLs of the type and the NULL constant, NaNs, signed zeros, pairs of two
// types, and every comparison operator; a comparison the operator refuses
// raises the same failure. Such comparisons joined by AND and OR answer as
// their tree does, the plan asking only for the comparisons it reaches.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <exception>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <typeinfo>
#include <utility>
#include <vector>

#include "engine/expr/evaluate/column_comparison_plan.h"
#include "engine/expr/evaluate/condition_plan.h"
#include "engine/expr/evaluate/expression_evaluator.h"
#include "engine/expr/evaluate/expression_operators.h"
#include "engine/expr/evaluate/operand_values.h"
#include "engine/foundation/values/field_type_codes.h"
#include "expr/support/evaluation_fixture.h"
#include "expr/support/tree_builders.h"
#include "expr/support/value_nodes.h"

namespace zeltra {
namespace {

using namespace zeltra::fixtures;
namespace ft = fieldtype;

constexpr uint8_t kComparisons[] = {opcode::Equal, opcode::NotEqual,       opcode::Greater,
                                    opcode::Less,  opcode::GreaterOrEqual, opcode::LessOrEqual};

// The truth a comparison wrote, or the kind of failure it raised.
template <typename Compare>
std::string Outcome(Compare compare) {
    ExpressionHolder result = ResultNode(ft::Boolean, 2);
    try {
        compare(*result);
    } catch (const std::exception& failure) {
        return std::string("raises ") + typeid(failure).name() + ": " + failure.what();
    }
    return Show(*result);
}

// The column's node and the constant's, the constant first or second.
ExpressionHolder ComparisonNode(uint8_t code, ExpressionHolder column, const Val& constant,
                                bool constantFirst, uint8_t tokenClass = tokenclass::Binary) {
    if (constantFirst) return BinaryNode(code, MakeNode(constant), std::move(column), tokenClass);
    return BinaryNode(code, std::move(column), MakeNode(constant), tokenClass);
}

// The column C holding Column, compared with the constant as a condition's tree.
std::string AsCondition(uint8_t code, const Val& column, const Val& constant, bool constantFirst) {
    FixtureRecord record({{"C", column}});
    ExpressionHolder tree =
        ComparisonNode(code, ColumnNode("C"), constant, constantFirst, tokenclass::Compare);
    return Outcome([&](TExpToken& result) {
        tree->DataType = result.DataType;
        tree->SetDataSize(result.DataSize());
        // Evaluated twice, as for two records: a second record goes the same way as the first.
        EvaluateExpression(*tree, record.Evaluation());
        EvaluateExpression(*tree, record.Evaluation());
        result.AssignValue(*tree);
    });
}

// The same comparison as a filter tests a record: by the node's plan from
// the column's stored value, where the plan answers (counted in Planned), and
// else by evaluating the tree.
std::string ByThePlan(uint8_t code, const Val& column, const Val& constant, bool constantFirst,
                      int& planned) {
    ExpressionHolder columnNode = ColumnNode("C");
    columnNode->DataType = column.type;  // as the verifier types it
    ExpressionHolder tree = ComparisonNode(code, std::move(columnNode), constant, constantFirst);
    const std::optional<TColumnComparisonPlan> plan = TColumnComparisonPlan::For(*tree);
    if (!plan || column.bytes.size() < plan->ValueWidth())
        return AsCondition(code, column, constant, constantFirst);
    return Outcome([&](TExpToken& result) {
        const std::optional<bool> truth =
            column.isNull ? std::optional<bool>(plan->NullHolds()) : plan->Test(column.bytes.data());
        if (!truth) {
            FixtureRecord record({{"C", column}});
            EvaluateExpression(*tree, record.Evaluation());
            return result.AssignValue(*tree);
        }
        ++planned;
        WriteValue<uint16_t>(result, *truth ? 1 : 0);
    });
}

std::string ByTheOperator(uint8_t code, const Val& column, const Val& constant, bool constantFirst) {
    return Outcome([&](TExpToken& result) {
        const ExpressionHolder columnNode = MakeNode(column);
        const ExpressionHolder constantNode = MakeNode(constant);
        if (constantFirst) return EvaluateBinaryOperator(code, *constantNode, *columnNode, 0, result);
        EvaluateBinaryOperator(code, *columnNode, *constantNode, 0, result);
    });
}

struct Pair {
    Val column;
    Val constant;
};

// Below, equal to and above the constant, a NULL of the type, against the
// constant, a NULL of its type and the NULL constant.
std::vector<Pair> PairsOfOneType(const Val& low, const Val& middle, const Val& high) {
    std::vector<Pair> pairs;
    for (const Val& column : {low, middle, high, Null(middle.type)})
        for (const Val& constant : {middle, Null(middle.type), NullConstant()})
            pairs.push_back({column, constant});
    return pairs;
}

TEST(ColumnComparison, AColumnAgainstAConstantAnswersAsTheComparisonOperator) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<Pair> pairs;
    const auto add = [&](std::vector<Pair> more) { pairs.insert(pairs.end(), more.begin(), more.end()); };
    add(PairsOfOneType(Small(-5), Small(3), Small(INT16_MAX)));
    add(PairsOfOneType(Int(INT32_MIN), Int(0), Int(7)));
    add(PairsOfOneType(Word(1), Word(40000), Word(UINT16_MAX)));
    add(PairsOfOneType(Large(INT64_MIN), Large(int64_t{1} << 40), Large(INT64_MAX)));
    add(PairsOfOneType(Flt(-1e300), Flt(7.5), Flt(std::numeric_limits<double>::infinity())));
    add(PairsOfOneType(Bcd("-12.5"), Bcd("3.25"), Bcd("922337203685477.5807")));
    add(PairsOfOneType(Date(1899, 12, 29), Date(2024, 2, 29), Date(9999, 12, 31)));
    add(PairsOfOneType(Time(0, 0), Time(12, 30, 15, 250), Time(25, 0)));
    add(PairsOfOneType(Stamp(1600, 1, 1), Stamp(2024, 2, 29, 8, 15), Stamp(9999, 12, 31, 23, 59, 59, 999)));
    add(PairsOfOneType(Bool(0), Bool(1), Bool(0xFFFF)));
    add(PairsOfOneType(Bytes({0x00, 0x01}), Bytes({0x10, 0x00}), Bytes({0xFF, 0xFF})));
    add(PairsOfOneType(Str("Adams"), Str("Baker"), Str("baker")));
    add({
        // NaNs and signed zeros of floats and timestamps.
        {Flt(nan), Flt(1.0)},
        {Flt(1.0), Flt(nan)},
        {Flt(nan), Flt(nan)},
        {Flt(-0.0), Flt(0.0)},
        {Flt(0.0), Flt(-0.0)},
        {StampMSecs(nan), Stamp(2024, 1, 1)},
        {StampMSecs(-0.0), StampMSecs(0.0)},
        // Two types: whole numbers of different widths, a number against a
        // float or a BCD, BCDs of two scales, a date against a timestamp, a
        // Boolean against a whole number, a value without a type.
        {Small(-1), Word(UINT16_MAX)},
        {Int(-1), Large(-1)},
        {Word(7), Int(7)},
        {Int(7), Flt(7.0)},
        {Flt(7.5), Int(7)},
        {Flt(nan), Int(7)},
        {Int(3), Bcd("3.0000")},
        {Bcd("3.5"), Bcd("3.50")},
        {Flt(3.25), Bcd("3.25")},
        {Date(2024, 2, 29), Stamp(2024, 2, 29)},
        {Date(2024, 2, 29), Stamp(2024, 2, 29, 0, 0, 0, 1)},
        {Bool(1), Int(5)},
        {Bool(0), Int(0)},
        {Int(7), Untyped()},
        {Untyped(), Untyped()},
        {Time(1, 0), Date(2024, 1, 1)},
    });
    int planned = 0;
    for (const Pair& pair : pairs) {
        for (const uint8_t code : kComparisons) {
            // Text columns compare as conditions only by = and <>.
            if (pair.column.type == ft::String && code != opcode::Equal && code != opcode::NotEqual) continue;
            for (const bool constantFirst : {false, true}) {
                SCOPED_TRACE("type " + std::to_string(pair.column.type) + " " + Show(*MakeNode(pair.column)) +
                             ", operator " + std::to_string(code) + ", type " +
                             std::to_string(pair.constant.type) + " " + Show(*MakeNode(pair.constant)) +
                             (constantFirst ? ", the constant first" : ""));
                const std::string expected = ByTheOperator(code, pair.column, pair.constant, constantFirst);
                EXPECT_EQ(AsCondition(code, pair.column, pair.constant, constantFirst), expected);
                EXPECT_EQ(ByThePlan(code, pair.column, pair.constant, constantFirst, planned), expected);
            }
        }
    }
    // The plan answers every column the operator compares with the constant
    // in their own type, NaNs aside, whichever comes first: the three values
    // and the NULL of each type above, the signed zeros, the three pairs of
    // whole numbers and the two BCDs, by each operator.
    EXPECT_EQ(planned, 2 * (9 * 4 + 3 + 3 + 1) * static_cast<int>(std::size(kComparisons)));
}

// A condition joining comparisons of columns with constants by AND and OR,
// tested by its plan where the plan answers, and else by evaluating the
// tree, as a filter tests a record.
std::string ByTheConditionPlan(std::string_view text, FixtureRecord& record, int& planned) {
    ExpressionHolder tree = ParseTyped(text, record);
    const std::optional<TConditionPlan> plan = TConditionPlan::For(*tree);
    const std::optional<bool> truth =
        !plan ? std::nullopt : plan->Test([&](uint16_t n) -> std::optional<bool> {
            const TColumnComparisonPlan& comparison = plan->Comparisons()[n];
            const Val& value = record.Find(comparison.Column().ColumnName)->value;
            if (value.isNull) return comparison.NullHolds();
            if (value.bytes.size() < comparison.ValueWidth()) return std::nullopt;
            return comparison.Test(value.bytes.data());
        });
    if (truth) ++planned;
    return Outcome([&](TExpToken& result) {
        if (truth) return WriteValue<uint16_t>(result, *truth ? 1 : 0);
        EvaluateExpression(*tree, record.Evaluation());
        result.AssignValue(*tree);
    });
}

std::string AsTree(std::string_view text, FixtureRecord& record) {
    ExpressionHolder tree = ParseTyped(text, record);
    return Outcome([&](TExpToken& result) {
        EvaluateExpression(*tree, record.Evaluation());
        result.AssignValue(*tree);
    });
}

TEST(ColumnComparison, AndAndOrOfComparisonsAnswerAsTheirTree) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A float and a whole number, each also NULL, and a NaN that a
    // comparison raises for wherever the evaluation reaches it.
    struct Row {
        Val a;
        Val b;
        bool nan = false;
    };
    const std::vector<Row> rows{
        {Flt(1.5), Int(3)},        {Flt(3.0), Int(3)},
        {Flt(1.5), Int(-4)},       {Flt(3.0), Int(-4)},
        {Flt(nan), Int(3), true},  {Flt(nan), Int(-4), true},
        {Null(ft::Float), Int(3)}, {Flt(1.5), Null(ft::Integer)},
    };
    // Each condition, and for how many of the two NaN records the
    // evaluation reaches A's comparison: an AND stops at a false first
    // operand, an OR at a true one.
    const std::vector<std::pair<std::string_view, int>> conditions{
        {"A < 2.5 AND B = 3", 2},
        {"A < 2.5 OR B = 3", 2},
        {"B = 3 AND A < 2.5", 1},
        {"B = 3 OR A < 2.5", 1},
        {"(A >= 1.0 OR B < 0) AND 3 > B", 2},
        {"2.5 <= A OR (B <> 3 AND A > 0.5)", 2},
        {"B > 0 AND (A = 1.5 OR A = 3.0) AND B <= 3", 1},
    };
    int planned = 0;
    int expected = 0;
    for (const Row& row : rows) {
        FixtureRecord record({{"A", row.a}, {"B", row.b}});
        for (const auto& [condition, reachesNan] : conditions) {
            SCOPED_TRACE(std::string(condition) + " with A " + Show(*MakeNode(row.a)) + ", B " +
                         Show(*MakeNode(row.b)));
            EXPECT_EQ(ByTheConditionPlan(condition, record, planned), AsTree(condition, record));
            if (!row.nan) ++expected;
        }
    }
    // Only where the evaluation reaches a NaN does the plan leave the answer to it.
    for (const auto& [condition, reachesNan] : conditions) expected += 2 - reachesNan;
    EXPECT_EQ(planned, expected);
}

}  // namespace
}  // namespace zeltra
