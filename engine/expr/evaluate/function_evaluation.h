#pragma once
// The pieces the evaluator's function groups share: reaching a node's
// children, reading counts, and writing results in the node's own form. Each
// group computes the functions of its opcodes and answers false for others.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/expr/evaluate/expression_evaluator.h"
#include "engine/expr/evaluate/operand_values.h"

namespace zeltra {

// A child the node needs; a missing one is a damaged tree and raises.
TExpToken& RequiredNode(const TExpToken& node, TExpToken* child);
TExpToken& Argument(const TExpToken& node, std::size_t index);
// Argument index, evaluated.
TExpToken& EvaluatedArgument(const TExpToken& node, std::size_t index, const TEvaluation& evaluation);
// A truth value is TRUE when its 16 bits are not 0, whatever its NULL flag.
inline bool IsTrue(const TExpToken& value) {
    return ReadValue<uint16_t>(value) != 0;
}
// A count taken from a value: the 32-bit value of an integer type, 0 for other types.
int32_t CountOf(const TExpToken& value);

// Raises the SQL execution error when a computed text of dataSize bytes is
// beyond kMaxTextResultSize; what is named in the message is the node's text.
uint32_t CheckedTextSize(const TExpToken& node, uint64_t dataSize);
// The text and its terminator as the node's value, sized to fit; an empty text makes the node NULL.
void WriteTextResult(TExpToken& node, std::string_view text);
// The two texts joined into the node, sized for both with one terminator.
void JoinTexts(TExpToken& node, const TExpToken& first, const TExpToken& second,
               const TEvaluation& evaluation);
// A whole number in the node's own integer type.
void WriteWholeResult(TExpToken& node, int64_t value);
// NULL with the value zero-filled.
void MakeNull(TExpToken& node);

bool EvaluateStringFunction(TExpToken& node, const TEvaluation& evaluation);
bool EvaluateNumericFunction(TExpToken& node, const TEvaluation& evaluation);
bool EvaluateDateTimeFunction(TExpToken& node, const TEvaluation& evaluation);
bool EvaluateConditionalFunction(TExpToken& node, const TEvaluation& evaluation);
bool EvaluateTableFunction(TExpToken& node, const TEvaluation& evaluation);
void EvaluateCustomFunction(TExpToken& node, const TEvaluation& evaluation);

}  // namespace zeltra
