#pragma once
// The operators of the expression language over every pair of value types
// the verifier lets through. The evaluator computes the operands first and
// then calls one of these, which reads the operands' values and NULL flags
// and writes the result node's value and NULL flag; the result's type, size
// and scale are the verifier's and stay as they are.
//
// Expressions are two-valued: a comparison never yields NULL. Two NULLs are
// equal, an ordering comparison with a NULL operand is FALSE except that >=
// and <= of two NULLs are TRUE, and arithmetic with a NULL operand is NULL.
// Two texts always compare by their texts, so a NULL text takes part as the
// empty text it holds.
//
// Whole-number arithmetic wraps in the width of its operands; division and
// MOD by zero give NULL. The operators allocate nothing: a concatenation
// writes into the result buffer the evaluator has sized for both texts.
// Failures the floating-point unit would trap on raise: a float result beyond
// the double range (EOverflow), an invalid operation or an unordered
// comparison (EInvalidOp), and a fixed-point result beyond the 64-bit raw
// range (EOverflow).
#include <cstdint>
#include <optional>

#include "engine/expr/expression_tree.h"

namespace zeltra {

// NOT, unary minus and unary plus.
void EvaluateUnaryOperator(uint8_t Opcode, const TExpToken& Operand, TExpToken& Result);

// The comparisons, AND, OR, +, -, *, / and MOD. Texts compare in full and
// case-sensitively in the order of Locale (0 is byte order).
void EvaluateBinaryOperator(uint8_t Opcode, const TExpToken& Operand1, const TExpToken& Operand2,
                            int32_t Locale, TExpToken& Result);

// A comparison of two values of one type, neither NULL, in their own type,
// as EvaluateBinaryOperator compares them, without looking for a rule for
// the pair: the comparison of most conditions, a column against a constant of
// its type. False, nothing written, for any other operator or pair.
bool EvaluateSameTypeComparison(uint8_t Opcode, const TExpToken& Operand1, const TExpToken& Operand2,
                                TExpToken& Result);

// Whether the comparison Opcode holds when its first operand orders before,
// with, or after its second (neither NULL), and when exactly one of two
// operands that are not texts is NULL; nothing for any other opcode.
struct TComparisonOutcomes {
    bool WhenLess = false;
    bool WhenEqual = false;
    bool WhenGreater = false;
    bool WhenOneNull = false;
};
std::optional<TComparisonOutcomes> ComparisonOutcomes(uint8_t Opcode);

// = and <> of a prepared text comparison: only the first PartialLength
// characters of each text count (0 counts all), and case counts unless
// CaseInsensitive.
void EvaluateStringComparison(uint8_t Opcode, uint16_t PartialLength, bool CaseInsensitive,
                              const TExpToken& Operand1, const TExpToken& Operand2, TExpToken& Result,
                              int32_t Locale);

}  // namespace zeltra
