/*
 * Gives function results their final form in the node. Text results pass CheckedTextSize before
 * the node is resized, so an oversized text raises while the node still has its old value. Whole
 * numbers are narrowed to the node's type.
 */
#include <algorithm>

#include "engine/expr/evaluate/evaluator_messages.h"
#include "engine/expr/evaluate/expression_operators.h"
#include "engine/expr/evaluate/function_evaluation.h"
#include "engine/expr/evaluate/operand_values.h"
#include "engine/expr/text_result_size.h"
#include "engine/foundation/core/data_engine.h"
#include "engine/foundation/values/field_type_codes.h"

namespace zeltra {

int32_t CountOf(const TExpToken& value) {
    return ExpressionValueAsInteger(value.DataType, value.Value());
}

// The size arrives in 64 bits so that a sum of two 32-bit sizes cannot wrap before it is checked.
uint32_t CheckedTextSize(const TExpToken& node, uint64_t dataSize) {
    if (!FitsTextResult(dataSize))
        GetDataEngine().RaiseError(ZELTRA_SQLEXEC, TErrorContext{.Detail = evalmsg::TextTooLong(node.Text)});
    return static_cast<uint32_t>(dataSize);
}

// The text must not be a view into this node, whose buffer is resized first. A non-empty text
// leaves the NULL flag as it was.
void WriteTextResult(TExpToken& node, std::string_view text) {
    node.SetDataSize(CheckedTextSize(node, uint64_t{text.size()} + 1));
    std::span<uint8_t> bytes = WritableBytes(node);
    if (bytes.empty()) return;
    std::copy(text.begin(), text.end(), bytes.begin());
    bytes[text.size()] = 0;
    if (text.empty()) node.IsNull = true;
}

void JoinTexts(TExpToken& node, const TExpToken& first, const TExpToken& second,
               const TEvaluation& evaluation) {
    // A NULL constant text may have no size; it still joins as the empty text.
    const uint64_t joined = uint64_t{std::max(first.DataSize(), 1u)} + std::max(second.DataSize(), 1u) - 1;
    node.SetDataSize(CheckedTextSize(node, joined));
    node.Scale = 0;
    EvaluateBinaryOperator(opcode::Add, first, second, evaluation.Locale, node);
}

// Narrowing keeps the low bits: 70000 written to a SmallInt or Word is stored as 4464.
void WriteWholeResult(TExpToken& node, int64_t value) {
    switch (node.DataType) {
        case fieldtype::SmallInt:
        case fieldtype::Word:
            return WriteValue<uint16_t>(node, static_cast<uint16_t>(value));
        case fieldtype::LargeInt:
            return WriteValue<int64_t>(node, value);
        default:
            return WriteValue<int32_t>(node, static_cast<int32_t>(value));
    }
}

void MakeNull(TExpToken& node) {
    node.IsNull = true;
    // IsTrue ignores the NULL flag, so the zeroed bytes are what make a NULL truth value read as
    // FALSE.
    ZeroValue(node);
}

}  // namespace zeltra
