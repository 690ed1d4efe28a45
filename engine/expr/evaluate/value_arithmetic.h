#pragma once
// +, -, *, / and MOD of two operand values, chosen by the kinds of the pair.
// NULL operands and zero divisors are the caller's business.
#include <cstdint>

#include "engine/expr/expression_tree.h"

namespace zeltra {

// Writes the result's value in the form the pair computes; a pair without a
// computation writes nothing.
void ComputeArithmetic(uint8_t Opcode, const TExpToken& A, const TExpToken& B, TExpToken& Result);

// An integer 0, a float 0.0 or a BCD whose raw value is 0.
bool IsZeroDivisor(const TExpToken& Divisor);

}  // namespace zeltra
