#pragma once
// The arithmetic of the aggregates over stored value bytes: how a candidate's
// value enters an aggregate column, how one value is folded into a group's,
// how averages and standard deviations are finished and how running sums
// grow. Values are the fixed-size little-endian bytes a record holds (BCD in
// its stored form, strings up to their terminating zero).
//
// Invariants:
// - No sum wraps. Date, integer and time sums add in 64 bits and a sum
//   outside the column's 32-bit range raises an engine error; large integer
//   and currency sums raise on 64-bit overflow. A wrapped sum would be a
//   plainly wrong result shown as a right one.
// - A standard deviation is kept by Welford's method in the same hidden
//   columns the item owns: its own column holds the sum of squared
//   deviations from the mean, the sum column the mean, the count column the
//   count. Equal values give exactly 0 and no root of a negative is taken,
//   where the sum-of-squares formula cancels badly on large values.
#include <cstdint>
#include <string_view>

#include "engine/foundation/text/locale_compare.h"

namespace zeltra {

// How the aggregate column of one select item is folded.
struct TAggregateColumn {
    uint8_t Kind = 0;       // aggregatekind
    uint8_t Type = 0;       // the result column's type
    uint8_t Decimals = 0;   // BCD: the column's decimals
    uint16_t Size = 0;      // the bytes of a value (strings: with the terminating zero)
    std::string_view Name;  // for the error of a sum the column cannot hold
};

// The statement's collation, for MIN and MAX of strings.
struct TAggregateCollation {
    int32_t Locale = 0;
    TLocaleCompareStrings Compare = kDefaultLocaleCompare;
};

// A candidate's value as it enters a SUM, RUNSUM or AVG column: small
// integer and word widened to integer, integer to large integer; other types
// copied. dest holds the result column's bytes.
void ConvertAggregateValue(uint8_t kind, uint8_t sourceType, const uint8_t* value, uint8_t* dest,
                           uint16_t size);

// A value of a numeric type as a float: BCD by its currency value.
double AggregateFloat(uint8_t type, const uint8_t* value);

// Adds a non-NULL value into the group's value by the column's kind and type;
// types with no step leave the group value as it is. A COUNT value is the
// row's count (1, or 0 for a NULL argument), so a count is never NULL.
void AccumulateAggregate(const TAggregateColumn& column, const TAggregateCollation& collation,
                         bool groupIsNull, uint8_t* groupValue, const uint8_t* value);

// The running state of one standard deviation.
struct TDeviationState {
    int32_t Count = 0;
    double Mean = 0;
    double SquaredDeviations = 0;
};
// The state of one value.
TDeviationState DeviationOf(double value);
// Folds part into group (Chan's combination of two Welford states).
void MergeDeviation(TDeviationState& group, const TDeviationState& part);
// The sample standard deviation; 0 for fewer than two values.
double FinishDeviation(const TDeviationState& state);

// An AVG column's sum divided by count, in place: integer types truncated
// towards zero, BCD rounded to the currency unit; count 0 gives 0.
void FinishAverage(const TAggregateColumn& column, uint8_t* value, int32_t count);

// Grows a running sum by a row's value: integer, float, BCD and large
// integer; false for types that are not added.
bool AddRunningSum(const TAggregateColumn& column, uint8_t* sum, const uint8_t* value);

}  // namespace zeltra
