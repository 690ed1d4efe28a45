// The tightest level of the grammar: literals, column references,
// parameters, parenthesised expressions and the dispatch to functions.
#include <string>

#include "engine/expr/parse/expression_parser.h"
#include "engine/expr/parse/function_table.h"
#include "engine/expr/parse/statement_parse_host.h"
#include "engine/foundation/core/data_engine.h"
#include "engine/foundation/text/path_names.h"
#include "engine/foundation/text/text_helpers.h"
#include "engine/foundation/text/text_validity.h"
#include "engine/foundation/values/field_type_codes.h"
#include "engine/foundation/values/literal_text.h"
#include "engine/foundation/values/number_text.h"
#include "platform/rtl/endian.h"

namespace zeltra {

namespace {

// Builds the leaf nodes of the expression tree. ParsePrimary looks at the kind of the current
// token and picks a routine, which creates a node with NewToken, fills it from the token, steps
// past the token and hands the node to Leaf. The order matters: token text is read from the
// scanner's current position, so it has to be taken before NextToken moves on. Fixed-size values
// go through SetConstant, where the type argument sets both the width and the little-endian
// layout, so int32_t gives a data size of 4 and double one of 8.
template <typename T>
void SetConstant(TExpToken& node, uint8_t dataType, T value) {
    node.TokenClass = tokenclass::Constant;
    node.DataType = dataType;
    node.SetDataSize(sizeof(T), TExpToken::kMinValueCapacity);
    rtl::StoreLE<T>(node.Value(), value);
}

// Number texts are tested and converted as short strings; a longer literal
// would be cut and read as another number, so it counts as invalid.
bool FitsShortString(std::string_view text) {
    return text.size() <= rtl::ShortString::kMaxLength;
}

}  // namespace

ExpressionHolder TExpressionParser::ParsePrimary(uint8_t options) {
    // Held until the method returns, so it also spans the recursion through ParseExpression for
    // nested parentheses.
    const NestingScope nesting(*this);
    // ParseColumn later needs the start of the first token, when the scanner has already moved on
    // to the name after the point.
    SaveTokenPosition();
    switch (TokenKind()) {
        case tokenkind::Identifier:
            return ParseIdentifier(options);
        case tokenkind::BracketedName:
        case tokenkind::QuotedName:
            return ParseColumn(options);
        case tokenkind::String:
            return ParseStringConstant();
        case tokenkind::CharCode:
            return ParseCharacterConstant();
        case tokenkind::Integer:
        case tokenkind::Float:
            return ParseNumberConstant();
        case '(': {
            NextToken();
            // Star is cleared for the inner expression, so a "*" that arrives here again from
            // within parentheses is refused even where the caller allowed a bare one. The other
            // options pass through unchanged.
            ExpressionHolder inner = ParseExpression(options & ~parseoption::Star);
            ExpectToken(')');
            return inner;
        }
        case '*': {
            if ((options & parseoption::Star) == 0) InvalidExpressionError(false);
            ExpressionHolder star = NewToken();
            star->TokenClass = tokenclass::Column;
            star->ColumnName = "*";
            NextToken();
            return Leaf(std::move(star));
        }
        case '?': {
            if ((options & parseoption::Parameters) == 0) InvalidExpressionError(false);
            ExpressionHolder parameter = NewToken();
            parameter->TokenClass = tokenclass::Constant;
            parameter->IsNull = true;
            // Without a statement the "?" still parses to a null constant; it is just not
            // registered anywhere. No data type is set here.
            if (Statement != nullptr) Statement->AddParameter(*parameter);
            NextToken();
            return Leaf(std::move(parameter));
        }
        default:
            ExpectedError("expression", false);
    }
}

ExpressionHolder TExpressionParser::ParseIdentifier(uint8_t options) {
    const std::string name = TokenString();
    // Built-in names are looked up first, so they win over keywords, custom functions and columns.
    // A bracketed or quoted name never gets here, because ParsePrimary sends it straight to
    // ParseColumn.
    if (const TBuiltInFunction* function = FindBuiltInFunction(name))
        return ParseFunction(*function, options);
    if (TokenIsKeyword("TRUE")) return ParseBooleanConstant(true);
    if (TokenIsKeyword("FALSE")) return ParseBooleanConstant(false);
    if (TokenIsKeyword("NULL")) {
        ExpressionHolder null = NewToken();
        null->TokenClass = tokenclass::Constant;
        null->IsNull = true;
        NextToken();
        return Leaf(std::move(null));
    }
    // Asked only after the built-ins and the three keywords, so a custom function cannot take over
    // any of those names.
    if (const TCustomFunctionDeclaration* function = GetDataEngine().FindCustomFunction(name))
        return ParseCustomFunction(*function, options);
    return ParseColumn(options);
}

ExpressionHolder TExpressionParser::ParseBooleanConstant(bool value) {
    ExpressionHolder constant = NewToken();
    SetConstant<uint16_t>(*constant, fieldtype::Boolean, value ? 1 : 0);
    NextToken();
    return Leaf(std::move(constant));
}

// A name, or a qualifier "." name where qualified names are allowed. The
// qualifier is a table name or alias, which may be written as a file name.
ExpressionHolder TExpressionParser::ParseColumn(uint8_t options) {
    ExpressionHolder column = NewToken();
    column->TokenClass = tokenclass::Column;
    const std::string name(TrimText(TokenString()));
    // Provisional: if a point follows, this name turns out to be the qualifier and ColumnName is
    // replaced below.
    column->ColumnName = name;
    NextToken();
    if (TokenIs('.')) {
        if ((options & parseoption::Qualifiers) == 0) InvalidExpressionError(false);
        NextToken();
        if (!TokenIsName() && !TokenIs('*')) ExpectedError("identifier", false);
        if (TokenIs('*') && (options & parseoption::Star) == 0) InvalidExpressionError(false);
        // Runs from the position ParsePrimary saved to the end of the current token, so [My
        // Table].Total is kept with its brackets. It must be taken before NextToken, or the
        // following token would be included.
        column->Text = GetSavedTokenText();
        column->Qualifier = ExtractFileBaseName(name, GetDataEngine().TableDataExtension);
        column->ColumnName = TrimText(TokenString());
        NextToken();
    }
    return Leaf(std::move(column));
}

ExpressionHolder TExpressionParser::ParseStringConstant() {
    ExpressionHolder constant = NewToken();
    const std::string value = TokenString();
    constant->TokenClass = tokenclass::Constant;
    constant->DataType = fieldtype::String;
    // An empty literal becomes a null constant, though it keeps the String type and its
    // terminating zero.
    constant->IsNull = value.empty();
    // The size counts the terminating zero: 'it''s' reads as four characters and gets a data size
    // of 5.
    constant->SetDataSize(static_cast<uint32_t>(value.size() + 1), TExpToken::kMinValueCapacity);
    std::copy(value.begin(), value.end(), constant->Value());
    constant->Value()[value.size()] = 0;
    NextToken();
    return Leaf(std::move(constant));
}

ExpressionHolder TExpressionParser::ParseCharacterConstant() {
    const std::string digits = GetTokenText().substr(1);
    // The scanner accepts a "#" without digits, so the empty case is caught here. The length and
    // validity tests come before TextToInteger, which then sees only text that passed both.
    if (digits.empty() || !FitsShortString(digits) || !IsValidIntegerText(digits))
        ExpectedError("character constant", false);
    const int32_t code = TextToInteger(digits);
    // The code is narrowed to one byte below; without this test #256 would turn into character 0.
    if (code < 0 || code > 255) ExpectedError("character constant", false);
    ExpressionHolder constant = NewCharacterConstant(static_cast<uint8_t>(code));
    NextToken();
    return Leaf(std::move(constant));
}

// For #65 the bytes are 65 and 0 with a data size of 2, the same as the literal 'A' gets from
// ParseStringConstant. Unlike the empty literal, #0 is not marked null here.
ExpressionHolder TExpressionParser::NewCharacterConstant(uint8_t code) {
    ExpressionHolder constant = NewToken();
    // The character and its terminating zero, as one little-endian word.
    SetConstant<uint16_t>(*constant, fieldtype::String, code);
    return constant;
}

// An integer token is the smallest of integer, large integer and float that
// holds it; a float token is always a float.
ExpressionHolder TExpressionParser::ParseNumberConstant() {
    const std::string text = GetTokenText();
    if (!FitsShortString(text)) ExpectedError("numeric expression", false);
    ExpressionHolder constant = NewToken();
    const bool integerToken = TokenIs(tokenkind::Integer);
    // The tests run from narrow to wide and each guards its own conversion. 2147483648 is one too
    // large for int32_t and becomes a large integer; 9223372036854775808 is one too large for
    // int64_t and falls through to float. The scanner takes number shapes loosely, so a text such
    // as "1e+" arrives as one token and has to be judged here.
    if (integerToken && IsValidIntegerText(text)) {
        SetConstant<int32_t>(*constant, fieldtype::Integer, TextToInteger(text));
    } else if (integerToken && IsValidLargeIntText(text)) {
        SetConstant<int64_t>(*constant, fieldtype::LargeInt, TextToLargeInt(text));
    } else if (IsValidFloatLiteral(text)) {
        SetConstant<double>(*constant, fieldtype::Float, static_cast<double>(SQLTextToFloat(text)));
    } else {
        ExpectedError("numeric expression", false);
    }
    NextToken();
    return Leaf(std::move(constant));
}

}  // namespace zeltra
