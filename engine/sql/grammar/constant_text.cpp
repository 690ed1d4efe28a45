/*
 * Verifies, evaluates and then copies out a constant expression, in that order, because evaluation
 * needs a typed tree.
 */
#include "engine/sql/grammar/constant_text.h"

#include <algorithm>
#include <cstring>

#include "engine/expr/evaluate/expression_evaluator.h"
#include "engine/expr/verify/expression_verifier.h"

namespace zeltra {

rtl::ShortString EvaluateConstantText(TExpressionVerifier& verifier, TExpToken& tree) {
    verifier.Verify(tree, false, true);
    EvaluateExpression(tree, TEvaluation{});
    if (tree.IsNull || tree.Value() == nullptr) return {};
    const auto* text = reinterpret_cast<const char*>(tree.Value());
    // Bounds the search by the value's own size, so a value without a zero byte is not read past
    // its end.
    const std::size_t limit = std::min<std::size_t>(tree.DataSize(), rtl::ShortString::kMaxLength);
    return rtl::ShortString(std::string_view(text, strnlen(text, limit)));
}

}  // namespace zeltra
