#pragma once
// The two value routines of the evaluator that go beyond one operator:
// taking one part of a date, time or timestamp (EXTRACT), and moving a value
// into a node of another type (CAST, and the branch that IF, IFNULL,
// COALESCE and CASE deliver into their node).
#include "engine/expr/expression_tree.h"

namespace zeltra {

// Writes the part that Node's opcode names as a 32-bit integer, or makes Node
// NULL for a NULL Source. Dates have no time parts and times no date parts
// (both read 0); a time past midnight decodes as the time it reaches on the
// next day. A day number before 1 January of year 1 or a negative time of day
// raises the run-time's EConvertError.
void EvaluateExtract(const TExpToken& Source, TExpToken& Node);

// Writes Source's value into Target converted to Target's type, size and
// scale. A NULL Source or a value that does not convert (a text that is no
// literal of the target type) makes Target NULL with its value zeroed; the
// NULL flag is never cleared here. A BLOB on either side is copied without
// conversion, cut to a string Target's size. Texts convert through a work
// area of 512 characters, so only that many characters of a longer text
// take part.
void AssignConvertedValue(TExpToken& Target, const TExpToken& Source);

}  // namespace zeltra
