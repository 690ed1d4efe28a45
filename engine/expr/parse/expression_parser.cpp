// The precedence levels of the expression grammar, from OR down to the sign
// before a primary, with the predicates and IN sub-queries of the comparison level.
#include <algorithm>

#include "engine/expr/expression_buffer.h"
#include "engine/expr/parse/expression_parser.h"
#include "engine/expr/parse/statement_parse_host.h"
#include "engine/foundation/values/field_type_codes.h"

namespace zeltra {

namespace {

using parseoption::Predicates;
using parseoption::Star;

// The matchers only look at the current token and leave it in place. ParseBinaryLevel uses their
// result as its loop condition, so None has to be zero.
uint8_t OrOperator(const TExpressionParser& parser) {
    return parser.TokenIsKeyword("OR") ? opcode::Or : opcode::None;
}

uint8_t AndOperator(const TExpressionParser& parser) {
    return parser.TokenIsKeyword("AND") ? opcode::And : opcode::None;
}

// One bar is enough to match here; ParseBinaryLevel demands the second one.
uint8_t AdditiveOperator(const TExpressionParser& parser) {
    if (parser.TokenIs('+') || parser.TokenIs('|')) return opcode::Add;
    return parser.TokenIs('-') ? opcode::Subtract : opcode::None;
}

uint8_t MultiplicativeOperator(const TExpressionParser& parser) {
    if (parser.TokenIs('*')) return opcode::Multiply;
    if (parser.TokenIs('/')) return opcode::Divide;
    return parser.TokenIsKeyword("MOD") ? opcode::Mod : opcode::None;
}

bool IsPredicateKeyword(const TExpressionParser& parser) {
    return parser.TokenIsKeyword("LIKE") || parser.TokenIsKeyword("BETWEEN") || parser.TokenIsKeyword("IN");
}

void MakeBoolean(TExpToken& node, uint8_t tokenClass, uint8_t code) {
    node.TokenClass = tokenClass;
    node.Opcode = code;
    node.DataType = fieldtype::Boolean;
}

}  // namespace

// The check comes before the increment because a constructor that throws gets no destructor call,
// and the count would then stay one too high.
TExpressionParser::NestingScope::NestingScope(TExpressionParser& parser) : parser_(parser) {
    if (parser_.nesting_ >= kMaxParseNesting) parser_.NestedTooDeep();
    ++parser_.nesting_;
}

// Called once per child, starting from height 0: children of heights 3 and 1 make a node of height
// 4. A child already at kMaxExpressionDepth raises, so no node passes the limit.
void TExpressionParser::Grow(int32_t& height, int32_t childHeight) {
    if (childHeight >= kMaxExpressionDepth) NestedTooDeep();
    height = std::max(height, childHeight + 1);
}

// Relies on height_ still being that of argument, so nothing else may be parsed in between.
// Growing comes before release, so that an error still frees the argument through its holder.
void TExpressionParser::PutArgument(TExpToken& node, std::size_t index, int32_t& height,
                                    ExpressionHolder argument) {
    Grow(height, height_);
    node.SetArgument(index, argument.release());
}

// Text, line and column all come from the saved position, so SaveTokenPosition must have been
// called at the token where the node is to start.
ExpressionHolder TExpressionParser::NewToken() {
    ExpressionHolder token(new TExpToken);
    token->Text = GetSavedTokenText();
    token->Line = savedLine_;
    token->Column = SavedTokenColumn();
    token->Query = Query;
    return token;
}

// The current token is already the operator by now, so the error is placed at the previous one,
// the star.
void TExpressionParser::CheckNotStar(const TExpToken& token) {
    if (token.TokenClass == tokenclass::Column && token.ColumnName == "*") InvalidExpressionError(true);
}

ExpressionHolder TExpressionParser::NewOperator(const TExpToken& leftOperand) {
    CheckNotStar(leftOperand);
    SaveTokenPosition();
    return NewToken();
}

ExpressionHolder TExpressionParser::ParseExpression(uint8_t options) {
    return ParseBinaryLevel(options, &TExpressionParser::ParseAnd, OrOperator);
}

ExpressionHolder TExpressionParser::ParseAnd(uint8_t options) {
    return ParseBinaryLevel(options, &TExpressionParser::ParseNot, AndOperator);
}

ExpressionHolder TExpressionParser::ParseAdditive(uint8_t options) {
    return ParseBinaryLevel(options, &TExpressionParser::ParseMultiplicative, AdditiveOperator);
}

ExpressionHolder TExpressionParser::ParseMultiplicative(uint8_t options) {
    return ParseBinaryLevel(options, &TExpressionParser::ParseUnary, MultiplicativeOperator);
}

// Looping instead of recursing makes operators of one level group to the left: a - b - c becomes
// (a - b) - c. Each round makes the tree so far the left operand of a new node, so a long chain
// also grows in height and meets the depth limit.
ExpressionHolder TExpressionParser::ParseBinaryLevel(uint8_t options, LevelParser operand,
                                                     OperatorMatcher operatorAt) {
    ExpressionHolder left = (this->*operand)(options);
    // Kept in a local because parsing the next operand overwrites height_.
    int32_t height = height_;
    while (const uint8_t code = operatorAt(*this)) {
        ExpressionHolder node = NewOperator(*left);
        node->TokenClass = tokenclass::Binary;
        node->Opcode = code;
        const bool logical = code == opcode::And || code == opcode::Or;
        node->DataType = logical ? fieldtype::Boolean : left->DataType;
        // Punctuation is scanned one character at a time, so the two bars arrive as two tokens.
        if (TokenIs('|')) {
            NextToken();
            CheckToken('|');
        }
        NextToken();
        // The node owns the left tree before the right operand is parsed, so an error there frees
        // both.
        node->Operand1 = left.release();
        node->Operand2 = (this->*operand)(options & ~Star).release();
        int32_t nodeHeight = 0;
        Grow(nodeHeight, height);
        Grow(nodeHeight, height_);
        height = nodeHeight;
        left = std::move(node);
    }
    return Finish(std::move(left), height);
}

// The operand is a whole comparison, so NOT a = b means NOT (a = b), while NOT a AND b negates
// only a.
ExpressionHolder TExpressionParser::ParseNot(uint8_t options) {
    if (!TokenIsKeyword("NOT")) return ParseComparison(options);
    SaveTokenPosition();
    ExpressionHolder node = NewToken();
    MakeBoolean(*node, tokenclass::Unary, opcode::Not);
    NextToken();
    node->Operand1 = ParseComparison(options & ~Star).release();
    int32_t height = 0;
    Grow(height, height_);
    return Finish(std::move(node), height);
}

// There is no loop: after a = b, a second = is left as the current token for the caller to deal
// with.
ExpressionHolder TExpressionParser::ParseComparison(uint8_t options) {
    ExpressionHolder left = ParseAdditive(options);
    // height_ holds the left operand's height for the routines below.
    if (TokenIs('=') || TokenIs('<') || TokenIs('>')) return ParseCompareOperator(std::move(left), options);
    if (TokenIsKeyword("IS")) return ParseIsNull(std::move(left), options);
    const bool negated = TokenIsKeyword("NOT");
    if (!negated && !IsPredicateKeyword(*this)) return left;
    CheckNotStar(*left);
    // Saved at NOT, when there is one, before moving on to the keyword that must follow it.
    SaveTokenPosition();
    if (negated) {
        NextToken();
        if (!IsPredicateKeyword(*this)) ExpectedError("expression", false);
    }
    return ParsePredicate(std::move(left), options, negated);
}

ExpressionHolder TExpressionParser::ParseCompareOperator(ExpressionHolder left, uint8_t options) {
    int32_t height = 0;
    Grow(height, height_);
    ExpressionHolder node = NewOperator(*left);
    const uint8_t first = TokenKind();
    NextToken();
    uint8_t code = opcode::Equal;
    if (first != '=') {
        // "<>" may also be written "><"; blanks may stand between the two characters.
        const bool notEqual = TokenIs(first == '<' ? '>' : '<');
        const bool orEqual = TokenIs('=');
        if (notEqual) {
            code = opcode::NotEqual;
        } else if (orEqual) {
            code = first == '<' ? opcode::LessOrEqual : opcode::GreaterOrEqual;
        } else {
            code = first == '<' ? opcode::Less : opcode::Greater;
        }
        if (notEqual || orEqual) {
            // The text is taken again now that the scan has reached the second character, turning
            // "<" into "<=". After NextToken it would take in the following token too.
            node->Text = GetSavedTokenText();
            NextToken();
        }
    }
    MakeBoolean(*node, tokenclass::Binary, code);
    node->Operand1 = left.release();
    node->Operand2 = ParseAdditive(options & ~Star).release();
    Grow(height, height_);
    return Finish(std::move(node), height);
}

// At LIKE, BETWEEN or IN; the saved position is at NOT for the negated forms,
// so the node and its errors start there.
ExpressionHolder TExpressionParser::ParsePredicate(ExpressionHolder left, uint8_t options, bool negated) {
    int32_t height = 0;
    Grow(height, height_);
    // In the negated forms NOT is already the previous token, so the error goes there; otherwise
    // it goes to the keyword itself.
    if ((options & Predicates) == 0) InvalidExpressionError(negated);
    ExpressionHolder node = NewToken();
    node->SetArgument(0, left.release());
    const uint8_t argumentOptions = options & ~Star;
    if (TokenIsKeyword("LIKE")) {
        MakeBoolean(*node, tokenclass::Extended, negated ? opcode::NotLike : opcode::Like);
        NextToken();
        AppendArgument(*node, height, ParseAdditive(argumentOptions));
        if (TokenIsKeyword("ESCAPE")) {
            NextToken();
            AppendArgument(*node, height, ParsePrimary(argumentOptions));
        }
    } else if (TokenIsKeyword("BETWEEN")) {
        MakeBoolean(*node, tokenclass::Extended, negated ? opcode::NotBetween : opcode::Between);
        NextToken();
        // The bounds are parsed below the AND level, so in a BETWEEN 1 AND 2 AND b the first AND
        // separates the bounds and the second is left for ParseAnd.
        AppendArgument(*node, height, ParseAdditive(argumentOptions));
        CheckKeyword("AND");
        NextToken();
        AppendArgument(*node, height, ParseAdditive(argumentOptions));
    } else {
        // This opcode stands for a written list; ParseSubQuery replaces it when SELECT follows the
        // parenthesis.
        MakeBoolean(*node, tokenclass::Extended, negated ? opcode::NotInList : opcode::InList);
        NextToken();
        ExpectToken('(');
        if (TokenIsKeyword("SELECT")) {
            ParseSubQuery(*node, height, options, negated);
        } else {
            // Items follow the tested operand, so a IN (1, 2, 3) has four arguments. They sit side
            // by side, so a long list adds no height.
            do {
                AppendArgument(*node, height, ParseAdditive(argumentOptions));
            } while (AcceptToken(','));
        }
        ExpectToken(')');
    }
    return Finish(std::move(node), height);
}

// Entered with SELECT as the current token. The sub-query becomes argument 1 of the IN node, as a
// column node whose Query is the sub-query and whose text is what the statement returns.
void TExpressionParser::ParseSubQuery(TExpToken& inNode, int32_t& height, uint8_t options, bool negated) {
    if ((options & parseoption::SubQueries) == 0 || Statement == nullptr) InvalidExpressionError(false);
    const NestingScope nesting(*this);
    SaveTokenPosition();
    inNode.Opcode = negated ? opcode::NotInSubQuery : opcode::InSubQuery;
    ExpressionHolder column = NewToken();
    column->TokenClass = tokenclass::Column;
    TDataQuery* const outer = Query;
    TDataQuery* const subQuery = Statement->CreateSubQuery(outer);
    column->Query = subQuery;
    // A destructor puts the outer query back even when the sub-query raises; otherwise later nodes
    // would be tied to the sub-query.
    struct RestoreQuery {
        TExpressionParser& parser;
        TDataQuery* outer;
        ~RestoreQuery() { parser.Query = outer; }
    } restore{*this, outer};
    Query = subQuery;
    column->Text = Statement->ParseSubQuery(*this, *subQuery, outer);
    // Leaf sets height_ to 1, since parsing the sub-query may have left the height of one of its
    // own expressions there.
    AppendArgument(inNode, height, Leaf(std::move(column)));
}

// IS NULL is built as Equal, and IS NOT NULL as NotEqual, with a NULL constant as the right
// operand.
ExpressionHolder TExpressionParser::ParseIsNull(ExpressionHolder left, uint8_t options) {
    int32_t height = 0;
    Grow(height, height_);
    ExpressionHolder node = NewOperator(*left);
    NextToken();
    uint8_t code = opcode::Equal;
    if (TokenIsKeyword("NOT")) {
        NextToken();
        if (!TokenIsKeyword("NULL")) ExpectedError("NULL", false);
        code = opcode::NotEqual;
    } else if (!TokenIsKeyword("NULL")) {
        ExpectedError("NULL or NOT", false);
    }
    // Read while NULL is still the current token, so the text runs from IS through NULL.
    node->Text = GetSavedTokenText();
    if ((options & Predicates) == 0) InvalidExpressionError(true);
    NextToken();
    MakeBoolean(*node, tokenclass::Binary, code);
    node->Operand1 = left.release();
    ExpressionHolder null = NewToken();
    null->Text.clear();
    null->TokenClass = tokenclass::Constant;
    null->IsNull = true;
    node->Operand2 = null.release();
    // The NULL constant is a leaf made here without parsing, so its height is given directly
    // rather than read from height_.
    Grow(height, 1);
    return Finish(std::move(node), height);
}

// The sign takes only a primary, so it binds tighter than any binary operator: -a * b is (-a) * b.
ExpressionHolder TExpressionParser::ParseUnary(uint8_t options) {
    if (!TokenIs('+') && !TokenIs('-')) return ParsePrimary(options);
    SaveTokenPosition();
    ExpressionHolder node = NewToken();
    node->TokenClass = tokenclass::Unary;
    node->Opcode = TokenIs('-') ? opcode::Negate : opcode::UnaryPlus;
    NextToken();
    node->Operand1 = ParsePrimary(options & ~Star).release();
    // The node was made at the sign alone; adding the operand's text gives "-5" for - 5, without
    // the blank.
    node->Text += node->Operand1->Text;
    int32_t height = 0;
    Grow(height, height_);
    return Finish(std::move(node), height);
}

}  // namespace zeltra
