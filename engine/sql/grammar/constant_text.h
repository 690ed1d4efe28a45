#pragma once
// The value of a constant expression as a text: the options of the
// definition statements and the separator of LIST are expressions without
// columns, evaluated once while the statement is parsed.
#include "engine/expr/expression_tree.h"
#include "platform/rtl/short_string.h"

namespace zeltra {

class TExpressionVerifier;

// Types and evaluates tree with no row; a column raises the engine's
// parsing error. The text ends at the value's first zero byte, at most 255
// characters; NULL gives the empty text.
rtl::ShortString EvaluateConstantText(TExpressionVerifier& verifier, TExpToken& tree);

}  // namespace zeltra
