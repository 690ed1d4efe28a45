/*
 * Answers yes-or-no questions about an expression tree through one recursive search. Each question
 * hands Search a test and a Descent that may close some branches; a node is tested before its
 * children, and the first match ends the walk. The tree is not changed, and a null tree gives
 * false.
 */
#include "engine/expr/expression_inspection.h"

namespace zeltra {

namespace {

// Where a search goes below a node, beyond binary operands and the arguments of ordinary functions.
struct Descent {
    bool unaryOperand = true;
    bool compareOperands = true;
    bool aggregateArguments = true;
};

template <typename Found>
bool Search(const TExpToken* token, const Found& found, Descent descent) {
    if (token == nullptr) return false;
    // The test comes before any closed branch is considered, so an aggregate whose arguments are
    // closed can still match itself.
    if (found(*token)) return true;
    switch (token->TokenClass) {
        case tokenclass::Unary:
            return descent.unaryOperand && Search(token->Operand1, found, descent);
        case tokenclass::Compare:
            if (!descent.compareOperands) return false;
            [[fallthrough]];
        case tokenclass::Binary:
            return Search(token->Operand1, found, descent) || Search(token->Operand2, found, descent);
        case tokenclass::Function:
            if (!descent.aggregateArguments && IsAggregateFunction(*token)) return false;
            [[fallthrough]];
        case tokenclass::Extended:
            for (std::size_t i = 0; i < token->ArgumentCount(); ++i)
                if (Search(token->GetArgument(i), found, descent)) return true;
            return false;
        default:
            return false;
    }
}

bool IsColumn(const TExpToken& token) {
    return token.TokenClass == tokenclass::Column;
}

}  // namespace

bool IsAggregateFunction(const TExpToken& Token) {
    const uint8_t code = Token.Opcode;
    // The class is checked too, so an opcode from 21 to 27 on a node of another class does not
    // count.
    return Token.TokenClass == tokenclass::Function &&
           ((code >= opcode::Sum && code <= opcode::StdDev) || code == opcode::List);
}

bool ExpressionHasNot(const TExpToken* Token) {
    // NOT (a = b) gives true at the top node. For -(NOT a) the negation does not match and its
    // operand is closed, so the answer is false.
    return Search(
        Token,
        [](const TExpToken& t) { return t.TokenClass == tokenclass::Unary && t.Opcode == opcode::Not; },
        {.unaryOperand = false});
}

bool ExpressionHasColumn(const TExpToken* Token) {
    return Search(Token, IsColumn, {});
}

bool ExpressionHasColumnOutsideAggregate(const TExpToken* Token) {
    // SUM(a) + b gives true because of b; SUM(a) alone gives false, as the search turns back at
    // the function node.
    return Search(Token, IsColumn, {.aggregateArguments = false});
}

bool ExpressionHasConstant(const TExpToken* Token) {
    return Search(Token, [](const TExpToken& t) { return t.TokenClass == tokenclass::Constant; }, {});
}

bool ExpressionHasTextSearch(const TExpToken* Token) {
    return Search(Token,
                  [](const TExpToken& t) {
                      return t.TokenClass == tokenclass::Function && t.Opcode == opcode::TextSearch;
                  },
                  {});
}

bool ExpressionHasAggregate(const TExpToken* Token) {
    return Search(Token, IsAggregateFunction, {.compareOperands = false});
}

}  // namespace zeltra
