#pragma once
// The literal text of a constant's value, for constants that have no source
// text of their own (folded values, constants the engine made). Reading the
// literal back gives the same value: NULL, strings in quotes (line breaks as
// #13 and #10 joined by +, the empty non-NULL string as #0), the canonical
// texts of numbers and booleans, dates, times and timestamps as quoted
// canonical texts. Bytes and BLOBs have no literal form and are written as
// the CAST of their text to their type. A literal that is not a single
// primary is put in parentheses, except for a leading minus sign.
#include <string>

#include "engine/expr/expression_tree.h"

namespace zeltra {

std::string ConstantLiteral(const TExpToken& constant);

}  // namespace zeltra
