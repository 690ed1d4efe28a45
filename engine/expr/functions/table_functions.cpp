// The functions that ask the expression's owner: the full-text searches and
// the last auto-increment value. Without an owner that can answer, a search
// is FALSE (no occurrences) and the auto-increment value 0.
#include <algorithm>

#include "engine/expr/evaluate/function_evaluation.h"
#include "engine/expr/evaluate/operand_values.h"

namespace zeltra {

namespace {

void TextSearch(TExpToken& node, const TEvaluation& evaluation) {
    std::string_view searchText = TextValue(EvaluatedArgument(node, 0, evaluation));
    const TExpToken& column = EvaluatedArgument(node, 1, evaluation);
    std::optional<bool> found;
    if (evaluation.Context != nullptr) {
        // The column's whole value but its terminator, not only the text before it.
        std::span<const uint8_t> bytes = column.ValueBytes();
        std::string_view columnText(reinterpret_cast<const char*>(bytes.data()),
                                    bytes.empty() ? 0 : bytes.size() - 1);
        found = evaluation.Context->TextSearch(column, columnText, searchText);
    }
    WriteTruth(node, found.value_or(false));
    NormalizeBooleanResult(node);
}

void TextOccurs(TExpToken& node, const TEvaluation& evaluation) {
    std::string_view searchText = TextValue(EvaluatedArgument(node, 0, evaluation));
    const TExpToken& column = EvaluatedArgument(node, 1, evaluation);
    std::optional<int32_t> count;
    if (evaluation.Context != nullptr)
        count = evaluation.Context->TextOccurs(column, TextValue(column), searchText);
    WriteWholeResult(node, count.value_or(0));
}

}  // namespace

bool EvaluateTableFunction(TExpToken& node, const TEvaluation& evaluation) {
    switch (node.Opcode) {
        case opcode::TextSearch:
            TextSearch(node, evaluation);
            return true;
        case opcode::TextOccurs:
            TextOccurs(node, evaluation);
            return true;
        case opcode::LastAutoInc:
        case opcode::IdentCurrent: {
            std::optional<int32_t> value;
            if (evaluation.Context != nullptr) value = evaluation.Context->LastAutoIncValue(node);
            WriteWholeResult(node, value.value_or(0));
            return true;
        }
        default:
            return false;
    }
}

}  // namespace zeltra
