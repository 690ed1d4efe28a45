#pragma once
// A compact one-line form of expression trees, so that tests can state the
// tree a text parses to as a short string:
//   columns       name, qualifier.name, * ; a sub-query column as {statement text}
//   constants     NULL, 'text', 5 (integer), 5L (large integer), 1.5D (float), TRUE, FALSE
//   operators     (OR a b), (= a b), (<> a b), (NOT a), (neg a), (pos a), (LIKE a b),
//                 (NOTLIKE a b), (IN a b c), (NOTIN a b), (INSELECT a {..}), (BETWEEN a b c)
//   functions     (#opcode arg ...), a missing argument as _
#include <string>

#include "engine/expr/expression_tree.h"

namespace zeltra::testing {

std::string PrintTree(const TExpToken* token);

}  // namespace zeltra::testing
