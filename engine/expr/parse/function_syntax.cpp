// The argument syntax of the built-in functions and of declared custom
// functions. Arguments keep the order the evaluator reads them in, which is
// not always the order they are written in.
#include <algorithm>

#include "engine/expr/parse/expression_parser.h"
#include "engine/expr/parse/function_table.h"
#include "engine/foundation/core/custom_function_declaration.h"
#include "engine/foundation/values/field_type_codes.h"
#include "engine/foundation/values/field_types.h"

namespace zeltra {

namespace {

// Counts the token, its operands and its arguments recursively; an absent child counts as zero.
// ParseCase takes the result as the price of copying a CASE operand, so a child left out of the
// count would be copied without being charged. For a + 1 the count is 3.
std::size_t CountNodes(const TExpToken* token) {
    if (token == nullptr) return 0;
    std::size_t count = 1 + CountNodes(token->Operand1) + CountNodes(token->Operand2);
    for (std::size_t i = 0; i < token->ArgumentCount(); ++i) count += CountNodes(token->GetArgument(i));
    return count;
}

}  // namespace

// A comma is accepted whatever the keyword, and an empty keyword leaves the comma as the sole
// choice. On success the separator is consumed; on failure the token stays current, so a caller
// can treat the argument after it as optional.
bool TExpressionParser::AcceptSeparator(std::string_view keyword) {
    if (!TokenIs(',') && (keyword.empty() || !TokenIsKeyword(keyword))) return false;
    NextToken();
    return true;
}

void TExpressionParser::ExpectSeparator(std::string_view keyword) {
    if (AcceptSeparator(keyword)) return;
    if (keyword.empty()) ExpectedCharError(',');
    ExpectedError(std::string(keyword) + " or ,", false);
}

ExpressionHolder TExpressionParser::ParseFunction(const TBuiltInFunction& function, uint8_t options) {
    // The test comes before NextToken, so the function's own keyword is still the current token
    // when the error is raised.
    if (function.Syntax == FunctionSyntax::Aggregate && (options & parseoption::Aggregates) == 0)
        InvalidExpressionError(false);
    ExpressionHolder node = NewToken();
    node->TokenClass = tokenclass::Function;
    node->Opcode = function.Opcode;
    node->DataType = function.ResultType;
    if (function.ResultSize != 0) node->SetDataSize(function.ResultSize, TExpToken::kMinValueCapacity);
    NextToken();
    // The count starts at 1 for the node alone; the argument parsers raise it through the
    // reference, and Finish receives the final value.
    int32_t height = 1;
    ParseFunctionArguments(function, *node, height, options);
    return Finish(std::move(node), height);
}

void TExpressionParser::ParseFunctionArguments(const TBuiltInFunction& function, TExpToken& node,
                                               int32_t& height, uint8_t options) {
    const uint8_t argumentOptions = options & ~parseoption::Star;
    // An additive argument has to end ahead of the separator word: in POS('a' IN name) the IN must
    // be left for ExpectSeparator and not start a membership test.
    const auto add = [&] { AppendArgument(node, height, ParseAdditive(argumentOptions)); };
    const auto full = [&] { AppendArgument(node, height, ParseExpression(argumentOptions)); };
    const auto primary = [&] { AppendArgument(node, height, ParsePrimary(argumentOptions)); };
    if (function.Syntax == FunctionSyntax::Case) {
        ParseCase(node, height, argumentOptions);
        return;
    }
    if (function.Syntax == FunctionSyntax::OptionalParens || function.Syntax == FunctionSyntax::Rand) {
        // Without a parenthesis the function is complete and has no arguments, and the token after
        // its keyword is left alone: in PI * 2 the caller still finds the *. Once a parenthesis is
        // accepted, the check at the end requires its partner.
        if (!AcceptToken('(')) return;
    } else {
        ExpectToken('(');
    }
    switch (function.Syntax) {
        case FunctionSyntax::Aggregate:
            // COUNT(*) counts rows, so its argument alone may be "*".
            AppendArgument(
                node, height,
                ParseAdditive(node.Opcode == opcode::Count ? options | parseoption::Star : argumentOptions));
            // Other aggregates stop after one argument, so SUM(a, b) fails at the comma, where the
            // closing parenthesis is expected.
            if (node.Opcode == opcode::List && AcceptToken(',')) add();
            break;
        case FunctionSyntax::OneValue:
            add();
            break;
        case FunctionSyntax::TwoValues:
            add();
            ExpectSeparator(function.Separator);
            add();
            break;
        case FunctionSyntax::ValueAndColumn:
            add();
            ExpectSeparator(function.Separator);
            primary();
            break;
        case FunctionSyntax::Substring:
            add();
            ExpectSeparator(function.Separator);
            add();
            // SUBSTRING(name FROM 2 FOR 3) stores name, 2 and 3 as arguments 0 to 2; without the
            // last part the node has just two arguments.
            if (AcceptSeparator(function.Separator2)) add();
            break;
        case FunctionSyntax::Replace:
            add();
            ExpectSeparator(function.Separator);
            add();
            ExpectSeparator(function.Separator2);
            add();
            break;
        case FunctionSyntax::Cast: {
            full();
            ExpectSeparator(function.Separator);
            // ParseDataType writes the type into this same node and puts a length, or precision
            // and scale, at arguments 1 and 2, so the value must already be argument 0. It counts
            // its own height from 1 and reports it in height_ without regard to the value, hence
            // the larger of the two is kept. CAST(x AS INTEGER) reports 1, and the value's height
            // stands.
            const int32_t valueHeight = height;
            ParseDataType(node, argumentOptions, false);
            height = std::max(valueHeight, height_);
            break;
        }
        case FunctionSyntax::Trim:
            // The mode word is required and replaces the opcode preset from the table.
            ReadModeKeyword(node, TrimModes(), opcode::TrimLeading, "LEADING, TRAILING, or BOTH");
            primary();
            ExpectSeparator(function.Separator);
            add();
            break;
        case FunctionSyntax::TrimBlanks: {
            // The blank is put in first so that LTRIM(x) gets the same layout as TRIM(LEADING ' '
            // FROM x): trim character in argument 0, value in argument 1. The opcode from the
            // table already tells the side.
            ExpressionHolder blank = NewCharacterConstant(' ');
            blank->Text = " ";
            AppendArgument(node, height, Leaf(std::move(blank)));
            add();
            break;
        }
        case FunctionSyntax::Extract:
            // The part is kept in the opcode and not as an argument, so the value that follows is
            // argument 0.
            ReadModeKeyword(node, ExtractParts(), opcode::ExtractYear,
                            "YEAR, MONTH, WEEK, DAY, DAYOFWEEK, DAYOFYEAR, HOUR, MINUTE, SECOND, or MSECOND");
            ExpectSeparator(function.Separator);
            add();
            break;
        case FunctionSyntax::Decimals:
            add();
            if (AcceptSeparator(function.Separator)) primary();
            break;
        case FunctionSyntax::OptionalParens:
            break;
        case FunctionSyntax::Rand:
            if (TokenIs(')')) break;
            // RANGE adds nothing to the node: RAND(RANGE 100) and RAND(100) both get the single
            // argument 100.
            if (TokenIsKeyword("RANGE")) NextToken();
            add();
            break;
        case FunctionSyntax::Choice: {
            // The condition and both results of IF may be predicates whatever the caller allows.
            const uint8_t choiceOptions =
                node.Opcode == opcode::If ? options | parseoption::Predicates : argumentOptions;
            AppendArgument(node, height, ParseExpression(choiceOptions));
            ExpectSeparator(function.Separator);
            AppendArgument(node, height, ParseExpression(choiceOptions));
            ExpectSeparator(function.Separator2);
            AppendArgument(node, height, ParseExpression(choiceOptions));
            break;
        }
        case FunctionSyntax::NullIf:
            full();
            ExpectSeparator({});
            full();
            break;
        case FunctionSyntax::Case:  // has no parentheses and was parsed above
            return;
        case FunctionSyntax::Coalesce:
            do {
                full();
            } while (AcceptToken(','));
            break;
        case FunctionSyntax::TableName:
            primary();
            break;
    }
    ExpectToken(')');
}

void TExpressionParser::ReadModeKeyword(TExpToken& node, std::span<const std::string_view> words,
                                        uint8_t firstOpcode, std::string_view expected) {
    // The position of the word in the list is added to firstOpcode, so the list must follow opcode
    // order: BOTH, at index 2, gives TrimLeading + 2, which is TrimBoth. ExpectedError must not
    // return here, since an end iterator would yield an opcode past the range.
    const auto found =
        std::ranges::find_if(words, [this](std::string_view word) { return TokenIsKeyword(word); });
    if (found == words.end()) ExpectedError(expected, false);
    node.Opcode = static_cast<uint8_t>(firstOpcode + (found - words.begin()));
    NextToken();
}

// The conditions go to argument 0 and the results to argument 1, which
// always holds one more entry than argument 0: the ELSE value, NULL when
// none is written. A simple CASE compares a copy of its operand in each condition.
void TExpressionParser::ParseCase(TExpToken& node, int32_t& height, uint8_t options) {
    // Both lists are built apart from the CASE node and stay owned by these holders until the end,
    // so an error halfway through leaves nothing half attached to the node.
    ExpressionHolder conditions = NewToken();
    conditions->TokenClass = tokenclass::Function;
    conditions->Opcode = opcode::CaseConditions;
    ExpressionHolder results = NewToken();
    results->TokenClass = tokenclass::Function;
    results->Opcode = opcode::CaseResults;
    int32_t conditionsHeight = 1;
    int32_t resultsHeight = 1;
    ExpressionHolder operand;
    int32_t operandHeight = 0;
    std::size_t operandNodes = 0;
    if (!TokenIsKeyword("WHEN")) {
        // The operand is freed below and only its copies stay in the tree, so a
        // parameter in it would leave the statement a freed node to give a value to.
        operand = ParseExpression(options & ~parseoption::Parameters);
        // height_ describes the latest parse and is overwritten by the next one, so the operand's
        // height is saved for use in the conditions below.
        operandHeight = height_;
        operandNodes = CountNodes(operand.get());
    }
    // This tests the word without consuming it, which makes at least one WHEN compulsory and
    // leaves it current for the loop.
    CheckKeyword("WHEN");
    while (TokenIsKeyword("WHEN")) {
        // An operand of 3 nodes with 10 WHEN branches uses up 30 nodes of the allowance. The limit
        // matters most for a CASE whose operand is itself a simple CASE, because the copies inside
        // it are copied again. Comparing first keeps the subtraction from going below zero. A
        // searched CASE has no operand and is charged nothing.
        if (operandNodes > copiedNodesLeft_) NestedTooDeep();
        copiedNodesLeft_ -= operandNodes;
        SaveTokenPosition();
        NextToken();
        if (operand) {
            ExpressionHolder equal = NewToken();
            equal->Text = "=";
            equal->TokenClass = tokenclass::Binary;
            equal->Opcode = opcode::Equal;
            equal->DataType = fieldtype::Boolean;
            // The equality node takes ownership of both sides. height_ must be read right after
            // the second one is parsed, before another parse replaces it.
            equal->Operand1 = CopyExpression(operand.get());
            equal->Operand2 = ParseExpression(options).release();
            int32_t equalHeight = 0;
            Grow(equalHeight, operandHeight);
            Grow(equalHeight, height_);
            AppendArgument(*conditions, conditionsHeight, Finish(std::move(equal), equalHeight));
        } else {
            AppendArgument(*conditions, conditionsHeight, ParseExpression(options));
        }
        CheckKeyword("THEN");
        NextToken();
        AppendArgument(*results, resultsHeight, ParseExpression(options));
    }
    if (TokenIsKeyword("ELSE")) {
        NextToken();
        AppendArgument(*results, resultsHeight, ParseExpression(options));
    } else {
        // CASE WHEN a THEN 1 WHEN b THEN 2 END yields the conditions a, b and the results 1, 2,
        // NULL, so the fallback sits at the index equal to the number of conditions.
        SaveTokenPosition();
        ExpressionHolder null = NewToken();
        null->Text = "NULL";
        null->TokenClass = tokenclass::Constant;
        null->IsNull = true;
        AppendArgument(*results, resultsHeight, Leaf(std::move(null)));
    }
    CheckKeyword("END");
    NextToken();
    // The two lists were measured in counters of their own, so their heights have to be carried
    // into the CASE node's height here.
    Grow(height, conditionsHeight);
    Grow(height, resultsHeight);
    node.SetArgument(0, conditions.release());
    node.SetArgument(1, results.release());
}

ExpressionHolder TExpressionParser::ParseCustomFunction(const TCustomFunctionDeclaration& function,
                                                        uint8_t options) {
    ExpressionHolder node = NewToken();
    node->TokenClass = tokenclass::Function;
    node->Opcode = opcode::CustomFunction;
    node->DataType = function.ResultType;
    node->SubType = function.ResultSubType;
    node->SetDataSize(MaxValueSize(function.ResultType, function.ResultSubType),
                      TExpToken::kMinValueCapacity);
    NextToken();
    ExpectToken('(');
    int32_t height = 1;
    // The declaration fixes the number of arguments: too few fail at a missing comma, too many at
    // the closing parenthesis. A function declared with none still needs its empty parentheses.
    for (int argument = 0; argument < function.ArgumentCount; ++argument) {
        if (argument > 0) ExpectToken(',');
        AppendArgument(*node, height, ParseExpression(options & ~parseoption::Star));
    }
    ExpectToken(')');
    return Finish(std::move(node), height);
}

}  // namespace zeltra
