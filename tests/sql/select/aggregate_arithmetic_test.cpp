/*
 * Exercises the arithmetic behind grouped queries on raw little-endian column buffers, without a
 * table or a statement. A source value is first widened to the result column by
 * ConvertAggregateValue, then folded into the group by AccumulateAggregate, and an average is
 * divided at the end by FinishAverage. Standard deviation goes its own way, through a state that
 * is merged value by value and then finished. The tests fix the results at the edges: overflow,
 * NULL groups, no rows and equal values.
 */
#include "engine/sql/select/aggregate_arithmetic.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "engine/foundation/core/engine_error.h"
#include "engine/foundation/core/error_codes.h"
#include "engine/foundation/values/bcd_conversion.h"
#include "engine/foundation/values/field_type_codes.h"
#include "engine/sql/statement_kinds.h"
#include "platform/rtl/endian.h"

namespace zeltra {
namespace {

using Bytes = std::array<uint8_t, 34>;

// The buffer is zeroed before the value goes in at its start, so two buffers holding the same
// value compare equal over all 34 bytes.
template <typename T>
Bytes Stored(T value) {
    Bytes bytes{};
    rtl::StoreLE<T>(bytes.data(), value);
    return bytes;
}

// The raw amount counts ten-thousandths: 25000 is 2.5.
Bytes StoredMoney(int64_t raw, uint8_t decimals) {
    Bytes bytes{};
    CurrencyToStoredBcd(decimals, bytes.data(), Currency::FromRaw(raw));
    return bytes;
}

// Each value becomes a state of its own and is merged into the group, so an empty list finishes a
// state that was never merged into.
double DeviationOfAll(const std::vector<double>& values) {
    TDeviationState group;
    for (double v : values) MergeDeviation(group, DeviationOf(v));
    return FinishDeviation(group);
}

TEST(AggregateArithmetic, StandardDeviationIsTheSampleDeviation) {
    // The mean is 5 and the squared deviations add up to 32; divided by 7, one less than the
    // count, that is 4.571, whose root is 2.13809. Dividing by 8 would give exactly 2.
    EXPECT_NEAR(DeviationOfAll({2, 4, 4, 4, 5, 5, 7, 9}), 2.13809, 1e-5);
}

// Compared without a tolerance: equal values must leave no rounding residue, even for 0.1, which a
// double cannot hold exactly. One value and no values also give zero, although a count less one is
// then no usable divisor.
TEST(AggregateArithmetic, StandardDeviationOfEqualValuesIsExactlyZero) {
    EXPECT_EQ(DeviationOfAll({7.5}), 0.0);
    EXPECT_EQ(DeviationOfAll({0.1, 0.1, 0.1}), 0.0);
    EXPECT_EQ(DeviationOfAll(std::vector<double>(5, 100000000.1)), 0.0);
    EXPECT_EQ(DeviationOfAll({}), 0.0);
}

TEST(AggregateArithmetic, StandardDeviationFromAGroupStillEmptyStartsAtTheFirstValue) {
    // A group whose first candidate was NULL holds zeros in its hidden columns.
    TDeviationState group;
    // The mean is 1e9 + 4 and each value lies 1 away, so the result is the root of 2 / 1. Squares
    // near 1e18 are beyond the 53 bits of a double, so a method subtracting sums of squares would
    // lose this difference.
    MergeDeviation(group, DeviationOf(1e9 + 3));
    MergeDeviation(group, DeviationOf(1e9 + 5));
    EXPECT_NEAR(FinishDeviation(group), 1.41421356, 1e-6);
}

TEST(AggregateArithmetic, SumOfWordsBeyondTheIntegerColumnRaisesInsteadOfWrapping) {
    const TAggregateColumn column{aggregatekind::Sum, fieldtype::Integer, 0, 4, "Total"};
    Bytes group{};
    const Bytes word = Stored<uint16_t>(65535);
    // The first word is converted straight into the group, so the loop starts at row 1 and the
    // group holds row + 1 words after each pass.
    ConvertAggregateValue(column.Kind, fieldtype::Word, word.data(), group.data(), column.Size);
    try {
        for (int row = 1; row < 33000; ++row) {
            Bytes value{};
            ConvertAggregateValue(column.Kind, fieldtype::Word, word.data(), value.data(), column.Size);
            AccumulateAggregate(column, {}, false, group.data(), value.data());
        }
        FAIL() << "the sum wrapped to " << rtl::LoadLE<int32_t>(group.data());
    } catch (const EZELTRAEngineError& e) {
        EXPECT_EQ(e.ErrorCode, ZELTRA_OUTOFRANGE);
        EXPECT_EQ(e.FieldName, "Total");
    }
    // The last sum the column could hold stays.
    EXPECT_EQ(rtl::LoadLE<int32_t>(group.data()), 32768LL * 65535);
}

TEST(AggregateArithmetic, SumsOfEachTypeAndTheirLimits) {
    struct Case {
        uint8_t type;
        Bytes group, value;
        Bytes expected;
    };
    // The boolean case shows that true plus true stays 1 and does not become 2.
    const std::vector<Case> cases = {
        {fieldtype::Integer, Stored<int32_t>(-5), Stored<int32_t>(12), Stored<int32_t>(7)},
        {fieldtype::Date, Stored<int32_t>(730000), Stored<int32_t>(10), Stored<int32_t>(730010)},
        {fieldtype::Float, Stored<double>(1.5), Stored<double>(2.25), Stored<double>(3.75)},
        {fieldtype::LargeInt, Stored<int64_t>(1LL << 40), Stored<int64_t>(1),
         Stored<int64_t>((1LL << 40) + 1)},
        {fieldtype::BCD, StoredMoney(12345, 2), StoredMoney(10000, 2), StoredMoney(22345, 2)},
        {fieldtype::Boolean, Stored<int16_t>(1), Stored<int16_t>(1), Stored<int16_t>(1)},
    };
    for (const Case& c : cases) {
        const TAggregateColumn column{aggregatekind::Sum, c.type, 2, 34, "v"};
        Bytes group = c.group;
        AccumulateAggregate(column, {}, false, group.data(), c.value.data());
        // Comparing the whole buffer also catches a sum that writes past the width of its type.
        EXPECT_EQ(group, c.expected) << "type " << int(c.type);
    }
    const TAggregateColumn large{aggregatekind::Sum, fieldtype::LargeInt, 0, 8, "v"};
    Bytes group = Stored<int64_t>(INT64_MAX);
    const Bytes one = Stored<int64_t>(1);
    EXPECT_THROW(AccumulateAggregate(large, {}, false, group.data(), one.data()), EZELTRAEngineError);
    // The lower limit is checked as well: a negative step from INT32_MIN must raise and not wrap
    // to a positive number.
    const TAggregateColumn date{aggregatekind::Sum, fieldtype::Date, 0, 4, "v"};
    group = Stored<int32_t>(INT32_MIN);
    const Bytes minusOne = Stored<int32_t>(-1);
    EXPECT_THROW(AccumulateAggregate(date, {}, false, group.data(), minusOne.data()), EZELTRAEngineError);
}

TEST(AggregateArithmetic, MinAndMaxTakeTheFirstValueIntoANullGroupThenCompareByType) {
    // MAX over NULL, -7, -3, -9: the NULL group reads zero but is replaced.
    const TAggregateColumn max{aggregatekind::Max, fieldtype::Integer, 0, 4, "v"};
    Bytes group{};
    // Without this flag the zero in the buffer would beat all three negative values and remain as
    // the maximum.
    bool groupIsNull = true;
    for (int32_t v : {-7, -3, -9}) {
        const Bytes value = Stored<int32_t>(v);
        AccumulateAggregate(max, {}, groupIsNull, group.data(), value.data());
        groupIsNull = false;
    }
    EXPECT_EQ(rtl::LoadLE<int32_t>(group.data()), -3);

    const TAggregateColumn min{aggregatekind::Min, fieldtype::String, 0, 8, "v"};
    Bytes text{};
    // Six bytes take in the terminating zero.
    std::memcpy(text.data(), "Baker", 6);
    const Bytes adams = [] {
        Bytes b{};
        std::memcpy(b.data(), "Adams", 6);
        return b;
    }();
    AccumulateAggregate(min, {}, false, text.data(), adams.data());
    EXPECT_STREQ(reinterpret_cast<const char*>(text.data()), "Adams");

    // Words must compare unsigned: read as a signed 16-bit number, 40000 is -25536 and would
    // wrongly stay the minimum against 2.
    const TAggregateColumn word{aggregatekind::Min, fieldtype::Word, 0, 2, "v"};
    group = Stored<uint16_t>(40000);
    const Bytes small = Stored<uint16_t>(2);
    AccumulateAggregate(word, {}, false, group.data(), small.data());
    EXPECT_EQ(rtl::LoadLE<uint16_t>(group.data()), 2);
}

// Integer averages truncate toward zero, so 7 / 2 gives 3 and -7 / 2 gives -3, not -4. A count of
// zero yields 0 and no division takes place.
TEST(AggregateArithmetic, AveragesTruncateIntegersRoundMoneyAndGiveZeroForNoRows) {
    const TAggregateColumn large{aggregatekind::Avg, fieldtype::LargeInt, 0, 8, "v"};
    Bytes sum = Stored<int64_t>(7);  // 3 + 4
    FinishAverage(large, sum.data(), 2);
    EXPECT_EQ(rtl::LoadLE<int64_t>(sum.data()), 3);
    sum = Stored<int64_t>(-7);
    FinishAverage(large, sum.data(), 2);
    EXPECT_EQ(rtl::LoadLE<int64_t>(sum.data()), -3);
    sum = Stored<int64_t>(7);
    FinishAverage(large, sum.data(), 0);
    EXPECT_EQ(rtl::LoadLE<int64_t>(sum.data()), 0);

    const TAggregateColumn money{aggregatekind::Avg, fieldtype::BCD, 4, 34, "v"};
    Bytes total = StoredMoney(10000, 4);  // 1.0000 / 3
    FinishAverage(money, total.data(), 3);
    EXPECT_EQ(StoredBcdToCurrency(total.data()).raw, 3333);
}

TEST(AggregateArithmetic, WideningOfSumsAndCountSteps) {
    Bytes dest{};
    // A negative value shows that widening extends the sign; filling the upper bytes with zeros
    // would give 65534.
    const Bytes small = Stored<int16_t>(-2);
    ConvertAggregateValue(aggregatekind::Avg, fieldtype::SmallInt, small.data(), dest.data(), 4);
    EXPECT_EQ(rtl::LoadLE<int32_t>(dest.data()), -2);
    const Bytes integer = Stored<int32_t>(INT32_MAX);
    ConvertAggregateValue(aggregatekind::Sum, fieldtype::Integer, integer.data(), dest.data(), 8);
    EXPECT_EQ(rtl::LoadLE<int64_t>(dest.data()), INT32_MAX);
    EXPECT_DOUBLE_EQ(AggregateFloat(fieldtype::BCD, StoredMoney(25000, 2).data()), 2.5);

    // A count adds the step it is given, so the row with step 0 leaves it alone: 1 + 1 + 0 + 1 is
    // 3.
    const TAggregateColumn count{aggregatekind::Count, fieldtype::Integer, 0, 4, "v"};
    Bytes group = Stored<int32_t>(1);
    for (int32_t rowCount : {1, 0, 1}) {
        const Bytes value = Stored<int32_t>(rowCount);
        AccumulateAggregate(count, {}, false, group.data(), value.data());
    }
    EXPECT_EQ(rtl::LoadLE<int32_t>(group.data()), 3);
}

TEST(AggregateArithmetic, RunningSumsAddOnlyTheirTypes) {
    const TAggregateColumn integer{aggregatekind::RunSum, fieldtype::Integer, 0, 4, "v"};
    Bytes sum = Stored<int32_t>(5);
    const Bytes three = Stored<int32_t>(3);
    EXPECT_TRUE(AddRunningSum(integer, sum.data(), three.data()));
    EXPECT_EQ(rtl::LoadLE<int32_t>(sum.data()), 8);
    const TAggregateColumn date{aggregatekind::RunSum, fieldtype::Date, 0, 4, "v"};
    // A plain Sum does add dates, but a running sum refuses them: it returns false and leaves the
    // buffer at 8.
    EXPECT_FALSE(AddRunningSum(date, sum.data(), three.data()));
    EXPECT_EQ(rtl::LoadLE<int32_t>(sum.data()), 8);
}

}  // namespace
}  // namespace zeltra
