#pragma once
// The order of two operand values, chosen by the kinds of the pair. NULL
// flags are the caller's business: these compare whatever the buffers hold.
#include <cmath>
#include <cstdint>
#include <optional>
#include <type_traits>

#include "engine/expr/evaluate/operand_values.h"
#include "engine/expr/expression_tree.h"

namespace zeltra {

// How texts compare: under Locale, the first MaxLength characters of each (0
// for all), case significant unless IgnoreCase.
struct TextOrder {
    int32_t Locale = 0;
    uint32_t MaxLength = 0;
    bool IgnoreCase = false;
};

// Booleans and an untyped operand only compare for equality.
enum class CompareScope : uint8_t { Equality, Order };

// -1, 0 or 1 for A against B; nothing when the pair has no comparison in the scope.
std::optional<int> CompareValues(const TExpToken& A, const TExpToken& B, const TextOrder& Text,
                                 CompareScope Scope);

namespace detail {
// The floating-point unit traps on an ordered comparison with a NaN.
[[noreturn]] void RaiseUnorderedComparison();
}  // namespace detail

template <typename Number>
int OrderOf(Number a, Number b) {
    if constexpr (std::is_floating_point_v<Number>) {
        if (std::isunordered(a, b)) detail::RaiseUnorderedComparison();
    }
    return a < b ? -1 : (a > b ? 1 : 0);
}

// Two values of one type, the pairs a condition tests row by row, in their
// own type: what CompareValues gives them (numbers, dates, times, timestamps
// and any two whole numbers), without its conversions; nothing for a pair of
// other types. Inline: every record a condition tests comes here first.
inline std::optional<int> CompareSameTypeValues(const TExpToken& A, const TExpToken& B) {
    const ValueKind kind = KindOf(A);
    if (kind == ValueKind::Whole && KindOf(B) == ValueKind::Whole)
        return OrderOf(WholeValue(A), WholeValue(B));
    if (A.DataType != B.DataType) return std::nullopt;
    switch (kind) {
        case ValueKind::Float:
        case ValueKind::Timestamp:
            return OrderOf(ReadValue<double>(A), ReadValue<double>(B));
        case ValueKind::Date:
        case ValueKind::Time:
            return OrderOf(ReadValue<int32_t>(A), ReadValue<int32_t>(B));
        case ValueKind::Bcd:
            return OrderOf(BcdValue(A).raw, BcdValue(B).raw);
        default:
            return std::nullopt;
    }
}

// The texts of the two nodes, whatever their types.
int CompareTextValues(const TExpToken& A, const TExpToken& B, const TextOrder& Text);

}  // namespace zeltra
