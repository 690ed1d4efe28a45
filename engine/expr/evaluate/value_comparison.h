#pragma once
// The order of two operand values, chosen by the kinds of the pair. NULL
// flags are the caller's business: these compare whatever the buffers hold.
#include <cstdint>
#include <optional>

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

// Two values of one type, the pairs a condition tests row by row, in their
// own type: what CompareValues gives them (numbers, dates, times, timestamps
// and any two whole numbers), without its conversions; nothing for a pair of
// other types.
std::optional<int> CompareSameTypeValues(const TExpToken& A, const TExpToken& B);

// The texts of the two nodes, whatever their types.
int CompareTextValues(const TExpToken& A, const TExpToken& B, const TextOrder& Text);

}  // namespace zeltra
