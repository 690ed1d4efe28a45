#pragma once
// The scanner and parser of the expression language, which is also the lexer
// of the whole SQL dialect. One object belongs to each cursor (filters) and to
// each SQL statement and is used by one thread at a time.
//
// Positions are offsets into a private copy of the text, which always ends in
// a zero byte; scanning stops at the first zero byte. Every parse error leaves
// through one of the three raisers, with the error code and context the owner
// set, and the line and column of the current or saved token.
//
// The parser is recursive descent, one routine per precedence level. Every
// routine returns a tree its caller owns and frees what it built when an error
// passes through it. Trees never grow taller than kMaxExpressionDepth and the
// routines never nest deeper than kMaxParseNesting, so no text, however deeply
// nested, can exhaust the stack of the parser or of the walks over its trees.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "engine/expr/expression_tree.h"
#include "platform/rtl/short_string.h"

namespace zeltra {

class TSafeObject;
class TDataQuery;
class TStatementParseHost;
struct TBuiltInFunction;
struct TCustomFunctionDeclaration;

// Each flag permits one construct; a construct met without its flag is an
// invalid expression.
namespace parseoption {
inline constexpr uint8_t Aggregates = 1;
// "*" as an operand; cleared for every operand after the first of an operator and for every argument.
inline constexpr uint8_t Star = 2;
inline constexpr uint8_t Predicates = 4;  // [NOT] BETWEEN, LIKE, IN and IS [NOT] NULL
inline constexpr uint8_t Parameters = 8;  // "?"
inline constexpr uint8_t SubQueries = 16;
inline constexpr uint8_t Qualifiers = 32;
}  // namespace parseoption

// How many primaries may be open inside one another (parentheses, function
// arguments, sub-queries). Each level costs several stack frames (a few
// kilobytes in an instrumented build), and no real expression nests this deep.
inline constexpr int32_t kMaxParseNesting = 256;

// Nodes that the conditions of simple CASEs may copy from their operands, per
// text: a fixed allowance and so many per character. An operand that is itself
// a simple CASE would otherwise double the tree with every level of nesting.
inline constexpr std::size_t kCopiedNodesAllowance = 65536;
inline constexpr std::size_t kCopiedNodesPerCharacter = 16;

namespace tokenkind {
inline constexpr uint8_t End = 0;
inline constexpr uint8_t Identifier = 1;
inline constexpr uint8_t BracketedName = 2;
inline constexpr uint8_t String = 3;
inline constexpr uint8_t QuotedName = 4;
inline constexpr uint8_t CharCode = 5;  // "#" and the digits after it
inline constexpr uint8_t Integer = 6;
inline constexpr uint8_t Float = 7;
// Every other kind is a single punctuation character and equals its code.
}  // namespace tokenkind

class TExpressionParser {
public:
    explicit TExpressionParser(TSafeObject* owner) : owner_(owner) {}
    TExpressionParser(const TExpressionParser&) = delete;
    TExpressionParser& operator=(const TExpressionParser&) = delete;

    TSafeObject* Owner() const { return owner_; }

    // Context of every raised error; the owner sets it before each SetText.
    uint16_t ErrorCode = 0;
    rtl::ShortString DatabaseName;
    rtl::ShortString TableName;
    rtl::ShortString ContextPhrase;  // ends every message: "filter expression", "SQL statement"
    TDataQuery* Query = nullptr;     // copied into every node made now
    // The SQL statement that owns the parser; filters have none, and then
    // parameters and sub-queries have nowhere to go.
    TStatementParseHost* Statement = nullptr;
    // While set, a string literal that an error names shows as '****': the
    // SQL layer sets it where a password literal may stand.
    bool HideStringLiterals = false;

    void ClearText();
    // Starts a new text (up to its first zero byte); call NextToken for the first token.
    void SetText(std::string_view text, int32_t firstLine, int32_t firstColumn);

    uint8_t NextToken();
    uint8_t TokenKind() const { return kind_; }
    bool TokenIs(uint8_t kind) const { return kind_ == kind; }
    void CheckToken(uint8_t kind);
    void ExpectToken(uint8_t kind);
    bool AcceptToken(uint8_t kind);
    bool TokenIsName() const;
    bool TokenIsString() const { return kind_ == tokenkind::String; }
    // An identifier equal to keyword ignoring case; a bracketed or quoted name never is.
    bool TokenIsKeyword(std::string_view keyword) const;
    void CheckKeyword(std::string_view keyword);

    // The raw current token, from its start to the scan position.
    std::string GetTokenText() const;
    // The raw text from the saved token start to the scan position.
    std::string GetSavedTokenText() const;
    // The token's value: delimiters removed, doubled quotes made single.
    std::string TokenString() const;
    int32_t Line() const { return line_; }
    int32_t SavedLine() const { return savedLine_; }
    int32_t TokenColumn() const;
    int32_t SavedTokenColumn() const;
    void SaveTokenPosition();
    void MarkStart() { statementMark_ = tokenStart_; }
    void MarkItemStart() { itemMark_ = tokenStart_; }
    // From the statement mark to the end of the previous token.
    std::string GetMarkedText() const;
    // From the item mark to the end of the previous token, without CR and LF.
    std::string GetMarkedItemText() const;
    std::string GetText() const { return text_; }

    [[noreturn]] void ExpectedCharError(char ch);
    [[noreturn]] void ExpectedError(std::string_view what, bool atPrevious);
    [[noreturn]] void InvalidExpressionError(bool atPrevious);

    // The precedence levels, loosest first. Each starts at the current token
    // and leaves current the first token that cannot continue its expression.
    ExpressionHolder ParseExpression(uint8_t options);  // OR
    ExpressionHolder ParseAnd(uint8_t options);
    ExpressionHolder ParseNot(uint8_t options);
    ExpressionHolder ParseComparison(uint8_t options);  // at most one comparison or predicate
    ExpressionHolder ParseAdditive(uint8_t options);    // +, - and the two bars
    ExpressionHolder ParseMultiplicative(uint8_t options);
    ExpressionHolder ParseUnary(uint8_t options);    // one sign before a primary
    ExpressionHolder ParsePrimary(uint8_t options);  // literals, names, "(", "*", "?", functions
    // Reads an SQL type name into token's type and subtype, a length or
    // precision into argument 1 and a scale into argument 2. Without a type
    // name: false when optional, else the Expected error for "SQL data type".
    bool ParseDataType(TExpToken& token, uint8_t options, bool optional);

    // A node at the saved token position, its text the source from there to the scan position.
    ExpressionHolder NewToken();
    // "*" may stand alone but never as an operand of an operator.
    void CheckNotStar(const TExpToken& token);

private:
    // Keeps the nesting count while a primary or a sub-query is being parsed.
    class NestingScope {
    public:
        explicit NestingScope(TExpressionParser& parser);
        ~NestingScope() { --parser_.nesting_; }
        NestingScope(const NestingScope&) = delete;
        NestingScope& operator=(const NestingScope&) = delete;

    private:
        TExpressionParser& parser_;
    };
    // A node at the current token, an operator whose left operand is given.
    ExpressionHolder NewOperator(const TExpToken& leftOperand);
    using LevelParser = ExpressionHolder (TExpressionParser::*)(uint8_t);
    using OperatorMatcher = uint8_t (*)(const TExpressionParser&);

    ExpressionHolder ParseBinaryLevel(uint8_t options, LevelParser operand, OperatorMatcher operatorAt);
    ExpressionHolder ParseCompareOperator(ExpressionHolder left, uint8_t options);
    ExpressionHolder ParsePredicate(ExpressionHolder left, uint8_t options, bool negated);
    ExpressionHolder ParseIsNull(ExpressionHolder left, uint8_t options);
    void ParseSubQuery(TExpToken& inNode, int32_t& height, uint8_t options, bool negated);

    ExpressionHolder ParseIdentifier(uint8_t options);
    ExpressionHolder ParseColumn(uint8_t options);
    ExpressionHolder ParseStringConstant();
    ExpressionHolder ParseCharacterConstant();
    // A string constant of one character at the saved position.
    ExpressionHolder NewCharacterConstant(uint8_t code);
    ExpressionHolder ParseNumberConstant();
    ExpressionHolder ParseBooleanConstant(bool value);
    ExpressionHolder ParseFunction(const TBuiltInFunction& function, uint8_t options);
    void ParseFunctionArguments(const TBuiltInFunction& function, TExpToken& node, int32_t& height,
                                uint8_t options);
    // The opcode of a function whose keyword argument picks it (TRIM, EXTRACT).
    void ReadModeKeyword(TExpToken& node, std::span<const std::string_view> words, uint8_t firstOpcode,
                         std::string_view expected);
    void ParseCase(TExpToken& node, int32_t& height, uint8_t options);
    ExpressionHolder ParseCustomFunction(const TCustomFunctionDeclaration& function, uint8_t options);
    // Moves past keyword or ","; true when one of them was there.
    bool AcceptSeparator(std::string_view keyword);
    // Without keyword only "," is accepted.
    void ExpectSeparator(std::string_view keyword);

    // Tree heights: every parse routine leaves the height of the tree it
    // returns in height_, and a node is one taller than its tallest child.
    // Raises when the node would pass kMaxExpressionDepth.
    void Grow(int32_t& height, int32_t childHeight);
    // Stores argument (whose height is height_) at index of node, growing height.
    void PutArgument(TExpToken& node, std::size_t index, int32_t& height, ExpressionHolder argument);
    void AppendArgument(TExpToken& node, int32_t& height, ExpressionHolder argument) {
        PutArgument(node, node.ArgumentCount(), height, std::move(argument));
    }
    ExpressionHolder Finish(ExpressionHolder node, int32_t height) {
        height_ = height;
        return node;
    }
    ExpressionHolder Leaf(ExpressionHolder node) { return Finish(std::move(node), 1); }
    [[noreturn]] void NestedTooDeep() { InvalidExpressionError(false); }

    // The text always ends in a zero byte, so looking one past any character is safe.
    unsigned char At(std::size_t position) const {
        return static_cast<unsigned char>(text_.c_str()[position]);
    }
    std::string Span(std::size_t from, std::size_t to) const;
    void SkipBlanksAndComments();
    void SkipCharacter();
    void ScanDelimited(char closing, bool doubledClosingIsEscape);
    void ScanNumberTail(bool pointContinues);
    std::string FoundText(bool atPrevious) const;
    [[noreturn]] void Raise(const std::string& message, bool atPrevious);

    TSafeObject* owner_;
    std::string text_;
    std::size_t scanPosition_ = 0;
    // A token always ends at the scan position, so no separate token end is kept.
    std::size_t tokenStart_ = 0;
    uint8_t kind_ = tokenkind::End;
    std::size_t savedTokenStart_ = 0;
    int32_t savedLine_ = 0;
    std::size_t savedLineStart_ = 0;
    // The column base of the saved token's line: the caller's first column
    // when that is the text's first line, even once the scan has moved on.
    int32_t savedColumnBase_ = 0;
    std::size_t statementMark_ = 0;
    std::size_t itemMark_ = 0;
    std::size_t previousTokenEnd_ = 0;
    int32_t line_ = 0;
    std::size_t lineStart_ = 0;
    int32_t columnBase_ = 0;
    int32_t height_ = 0;
    int32_t nesting_ = 0;
    std::size_t copiedNodesLeft_ = 0;
};

}  // namespace zeltra
