/*
 * Folds column values into the running value of a group, both held as little-endian or stored BCD
 * bytes. ConvertAggregateValue brings a source value to the width its sum is kept in,
 * AccumulateAggregate merges it by the column's kind, and FinishAverage turns a finished sum into
 * a mean. Deviations take a separate path through TDeviationState, where partial states can be
 * merged before the root is taken. Integer and currency sums raise when they leave their range;
 * floating-point sums do not.
 */
#include "engine/sql/select/aggregate_arithmetic.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

#include "engine/foundation/core/raise_error.h"
#include "engine/foundation/values/bcd_conversion.h"
#include "engine/foundation/values/field_type_codes.h"
#include "engine/sql/statement_kinds.h"
#include "platform/rtl/endian.h"
#include "platform/rtl/rounding.h"

namespace zeltra {

namespace {

bool IsSumKind(uint8_t kind) {
    // An average is kept as a plain sum until FinishAverage divides it.
    return kind == aggregatekind::Sum || kind == aggregatekind::RunSum || kind == aggregatekind::Avg;
}

[[noreturn]] void RaiseSumOutOfRange(const TAggregateColumn& column) {
    TErrorContext context;
    context.FieldName = ShortString(column.Name);
    RaiseEngineError(ZELTRA_OUTOFRANGE, context);
}

// Adds in 64 bits; a sum outside [low, high] cannot be stored in the column.
int64_t CheckedAdd(const TAggregateColumn& column, int64_t a, int64_t b, int64_t low, int64_t high) {
    int64_t sum = 0;
    // The overflow test comes first because a wrapped sum could fall back inside the range. For a
    // 32-bit column, 2147483647 + 1 fits in 64 bits but exceeds high, so it raises.
    if (__builtin_add_overflow(a, b, &sum) || sum < low || sum > high) RaiseSumOutOfRange(column);
    return sum;
}

void AddInt32(const TAggregateColumn& column, uint8_t* group, const uint8_t* value) {
    constexpr int64_t kLow = std::numeric_limits<int32_t>::min();
    constexpr int64_t kHigh = std::numeric_limits<int32_t>::max();
    const int64_t sum =
        CheckedAdd(column, rtl::LoadLE<int32_t>(group), rtl::LoadLE<int32_t>(value), kLow, kHigh);
    // Reached only when the sum fits, so an error leaves the group's value as it was.
    rtl::StoreLE<int32_t>(group, static_cast<int32_t>(sum));
}

void AddInt64(const TAggregateColumn& column, uint8_t* group, const uint8_t* value) {
    constexpr int64_t kLow = std::numeric_limits<int64_t>::min();
    constexpr int64_t kHigh = std::numeric_limits<int64_t>::max();
    rtl::StoreLE<int64_t>(
        group, CheckedAdd(column, rtl::LoadLE<int64_t>(group), rtl::LoadLE<int64_t>(value), kLow, kHigh));
}

void AddFloat(uint8_t* group, const uint8_t* value) {
    rtl::StoreLE<double>(group, rtl::LoadLE<double>(group) + rtl::LoadLE<double>(value));
}

void AddCurrency(const TAggregateColumn& column, uint8_t* group, const uint8_t* value) {
    constexpr int64_t kLow = std::numeric_limits<int64_t>::min();
    constexpr int64_t kHigh = std::numeric_limits<int64_t>::max();
    // Adds the scaled integers behind the amounts, which keeps binary fractions out of the sum.
    const int64_t sum =
        CheckedAdd(column, StoredBcdToCurrency(group).raw, StoredBcdToCurrency(value).raw, kLow, kHigh);
    CurrencyToStoredBcd(column.Decimals, group, Currency::FromRaw(sum));
}

// Negative when a sorts before b, by the type's order.
template <typename T>
int CompareLoaded(const uint8_t* a, const uint8_t* b) {
    const T x = rtl::LoadLE<T>(a);
    const T y = rtl::LoadLE<T>(b);
    // Compares instead of subtracting, which could overflow. A NaN compares as equal, so it does
    // not replace a value the group already has.
    return x < y ? -1 : (y < x ? 1 : 0);
}

// The order of two values of the type; nullopt for types MIN and MAX leave alone.
std::optional<int> CompareValues(const TAggregateColumn& column, const TAggregateCollation& collation,
                                 const uint8_t* a, const uint8_t* b) {
    switch (column.Type) {
        case fieldtype::String: {
            const auto text = [&](const uint8_t* p) {
                const char* chars = reinterpret_cast<const char*>(p);
                // Text ends at the first zero byte, or at the column's size when it fills the
                // column without one.
                return std::string_view(chars, strnlen(chars, column.Size));
            };
            return collation.Compare(collation.Locale, text(a), text(b), 0, false);
        }
        case fieldtype::Date:
        case fieldtype::Integer:
        case fieldtype::Time:
            return CompareLoaded<int32_t>(a, b);
        case fieldtype::SmallInt:
            return CompareLoaded<int16_t>(a, b);
        case fieldtype::Word:
            return CompareLoaded<uint16_t>(a, b);
        case fieldtype::Float:
        case fieldtype::Timestamp:
            return CompareLoaded<double>(a, b);
        case fieldtype::BCD: {
            // Decoded first, so that the order follows the amounts and not the stored bytes.
            const Currency x = StoredBcdToCurrency(a);
            const Currency y = StoredBcdToCurrency(b);
            return x < y ? -1 : (y < x ? 1 : 0);
        }
        case fieldtype::LargeInt:
            return CompareLoaded<int64_t>(a, b);
        default:
            return std::nullopt;
    }
}

// SmallInt and Word have no case, since ConvertAggregateValue stores them as 32-bit integers for
// sums. A type without a case leaves the group untouched.
void AccumulateSum(const TAggregateColumn& column, uint8_t* group, const uint8_t* value) {
    switch (column.Type) {
        case fieldtype::Date:
        case fieldtype::Integer:
        case fieldtype::Time:
            AddInt32(column, group, value);
            break;
        case fieldtype::Float:
        case fieldtype::Timestamp:
            AddFloat(group, value);
            break;
        case fieldtype::BCD:
            AddCurrency(column, group, value);
            break;
        case fieldtype::LargeInt:
            AddInt64(column, group, value);
            break;
        default:
            break;
    }
}

void AccumulateExtreme(const TAggregateColumn& column, const TAggregateCollation& collation, bool groupIsNull,
                       uint8_t* group, const uint8_t* value) {
    // The new value is the left operand, so a negative order means it is smaller. The comparison
    // runs for a NULL group too, so the group's bytes must be readable even then; only its result
    // is ignored.
    const std::optional<int> order = CompareValues(column, collation, value, group);
    if (!order) return;
    // For MIN, a value of 3 against a group of 5 gives -1 and replaces it. A tie keeps the value
    // already there.
    const bool better = column.Kind == aggregatekind::Min ? *order < 0 : *order > 0;
    if (groupIsNull || better) std::memcpy(group, value, column.Size);
}

}  // namespace

void ConvertAggregateValue(uint8_t kind, uint8_t sourceType, const uint8_t* value, uint8_t* dest,
                           uint16_t size) {
    // Sums need more room than their source: two SmallInt values of 30000 make 60000, which only
    // the 32-bit form holds. These branches ignore size, so dest must have 4 bytes for SmallInt
    // and Word and 8 for Integer.
    if (IsSumKind(kind)) {
        switch (sourceType) {
            case fieldtype::SmallInt:
                rtl::StoreLE<int32_t>(dest, rtl::LoadLE<int16_t>(value));
                return;
            case fieldtype::Word:
                rtl::StoreLE<int32_t>(dest, rtl::LoadLE<uint16_t>(value));
                return;
            case fieldtype::Integer:
                rtl::StoreLE<int64_t>(dest, rtl::LoadLE<int32_t>(value));
                return;
            default:
                break;
        }
    }
    // Other kinds, and sums of the remaining types, keep the source's form.
    std::memcpy(dest, value, size);
}

double AggregateFloat(uint8_t type, const uint8_t* value) {
    switch (type) {
        case fieldtype::SmallInt:
            return rtl::LoadLE<int16_t>(value);
        case fieldtype::Integer:
            return rtl::LoadLE<int32_t>(value);
        case fieldtype::Word:
            return rtl::LoadLE<uint16_t>(value);
        case fieldtype::LargeInt:
            return static_cast<double>(rtl::LoadLE<int64_t>(value));
        case fieldtype::BCD:
            // The raw value is the amount times kScale, so the division gives back whole units
            // with their fraction.
            return static_cast<double>(StoredBcdToCurrency(value).raw) / Currency::kScale;
        default:
            // Any other type is read as an 8-byte double, so the caller must not pass one stored
            // differently.
            return rtl::LoadLE<double>(value);
    }
}

void AccumulateAggregate(const TAggregateColumn& column, const TAggregateCollation& collation,
                         bool groupIsNull, uint8_t* groupValue, const uint8_t* value) {
    switch (column.Kind) {
        case aggregatekind::Sum:
        case aggregatekind::RunSum:
        case aggregatekind::Avg:
            // The sum is added to the bytes already there without a look at groupIsNull, so a new
            // group must start from zero bytes.
            AccumulateSum(column, groupValue, value);
            break;
        case aggregatekind::Min:
        case aggregatekind::Max:
            AccumulateExtreme(column, collation, groupIsNull, groupValue, value);
            break;
        case aggregatekind::Count:
            // The value is itself a count and not a single row: a partial count of 3 joined to 4
            // gives 7.
            rtl::StoreLE<int32_t>(groupValue, rtl::LoadLE<int32_t>(groupValue) + rtl::LoadLE<int32_t>(value));
            break;
        default:
            break;
    }
}

// One value is its own mean and has no deviation yet.
TDeviationState DeviationOf(double value) {
    return TDeviationState{1, value, 0};
}

void MergeDeviation(TDeviationState& group, const TDeviationState& part) {
    // Also avoids dividing zero by zero when both sides are empty.
    if (part.Count == 0) return;
    const double count = static_cast<double>(group.Count) + part.Count;
    // Taken before the mean moves, and Count is raised last because the lines between need the old
    // one. Merging the single values 2 and 4 gives delta 2, mean 2 + 2 * 1 / 2 = 3 and squared
    // deviations 4 * 1 * 1 / 2 = 2.
    const double delta = part.Mean - group.Mean;
    group.Mean += delta * part.Count / count;
    group.SquaredDeviations += part.SquaredDeviations + delta * delta * group.Count * part.Count / count;
    group.Count += part.Count;
}

double FinishDeviation(const TDeviationState& state) {
    if (state.Count < 2) return 0;
    // Divides by one less than the count, as for a sample: the state from 2 and 4 gives sqrt(2 /
    // 1), about 1.41. The lower bound keeps a negative sum away from the root.
    return std::sqrt(std::max(state.SquaredDeviations, 0.0) / (state.Count - 1));
}

void FinishAverage(const TAggregateColumn& column, uint8_t* value, int32_t count) {
    switch (column.Type) {
        case fieldtype::Date:
        case fieldtype::Integer:
        case fieldtype::Time:
            // Integer division drops the fraction toward zero, so 7 / 2 gives 3 and -7 / 2 gives
            // -3. A count of 0 stores 0.
            rtl::StoreLE<int32_t>(value, count == 0 ? 0 : rtl::LoadLE<int32_t>(value) / count);
            break;
        case fieldtype::Float:
        case fieldtype::Timestamp:
            rtl::StoreLE<double>(value, count == 0 ? 0 : rtl::LoadLE<double>(value) / count);
            break;
        case fieldtype::BCD: {
            const int64_t raw = StoredBcdToCurrency(value).raw;
            // Unlike the integer cases, the mean is rounded to a raw currency unit and not cut
            // off.
            const int64_t mean = count == 0 ? 0 : rtl::RoundToInt64(static_cast<long double>(raw) / count);
            CurrencyToStoredBcd(column.Decimals, value, Currency::FromRaw(mean));
            break;
        }
        case fieldtype::LargeInt:
            rtl::StoreLE<int64_t>(value, count == 0 ? 0 : rtl::LoadLE<int64_t>(value) / count);
            break;
        default:
            break;
    }
}

// Accepts fewer types than AccumulateSum: dates, times and timestamps return false and leave sum
// unchanged. A true result means the value was added; an integer or currency sum out of range
// raises instead.
bool AddRunningSum(const TAggregateColumn& column, uint8_t* sum, const uint8_t* value) {
    switch (column.Type) {
        case fieldtype::Integer:
            AddInt32(column, sum, value);
            return true;
        case fieldtype::Float:
            AddFloat(sum, value);
            return true;
        case fieldtype::BCD:
            AddCurrency(column, sum, value);
            return true;
        case fieldtype::LargeInt:
            AddInt64(column, sum, value);
            return true;
        default:
            return false;
    }
}

}  // namespace zeltra
