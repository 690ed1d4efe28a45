#pragma once
// Writes an expression tree back as text, for the names and plan lines of
// computed columns and conditions and for conditions the SQL engine rebuilds.
// Every leaf and operator is written with the text the parser kept, so
// constants appear as they were written; a constant without source text is
// written as its literal. The text reads back as the same tree: a child that
// binds more loosely than its place allows is put in parentheses, an
// IN (SELECT ...) keeps its parentheses and an ESCAPE its keyword, and the
// forms of TRIM and CASE are written in a syntax the parser reads.
#include <string>

#include "engine/expr/expression_tree.h"

namespace zeltra {

// The empty text for nullptr.
std::string ExpressionToText(const TExpToken* token);

}  // namespace zeltra
