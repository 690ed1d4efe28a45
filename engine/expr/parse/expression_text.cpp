#include "engine/expr/parse/expression_text.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "engine/expr/parse/constant_literal.h"
#include "engine/expr/parse/function_table.h"
#include "engine/foundation/text/plan_words.h"
#include "platform/rtl/ansi_case.h"

namespace zeltra {

namespace {

// How tightly a form binds, loosest first: the levels of the grammar.
enum class Level : uint8_t { Or, And, Not, Comparison, Additive, Multiplicative, Unary, Primary };
constexpr Level kFull = Level::Or;

// A binary operator, the least binding level each operand may have without
// parentheses, and its word where the node has no text of its own. Operators
// of one level associate to the left, so a right operand of the same level
// needs parentheses; comparisons do not chain at all.
struct TOperatorForm {
    uint8_t Opcode;
    Level Binds;
    Level Left;
    Level Right;
    std::string_view Word;
};

constexpr TOperatorForm kOperatorForms[] = {
    {opcode::Or, Level::Or, Level::Or, Level::And, "OR"},
    {opcode::And, Level::And, Level::And, Level::Not, "AND"},
    {opcode::Equal, Level::Comparison, Level::Additive, Level::Additive, "="},
    {opcode::NotEqual, Level::Comparison, Level::Additive, Level::Additive, "<>"},
    {opcode::Greater, Level::Comparison, Level::Additive, Level::Additive, ">"},
    {opcode::Less, Level::Comparison, Level::Additive, Level::Additive, "<"},
    {opcode::GreaterOrEqual, Level::Comparison, Level::Additive, Level::Additive, ">="},
    {opcode::LessOrEqual, Level::Comparison, Level::Additive, Level::Additive, "<="},
    {opcode::Add, Level::Additive, Level::Additive, Level::Multiplicative, "+"},
    {opcode::Subtract, Level::Additive, Level::Additive, Level::Multiplicative, "-"},
    {opcode::Multiply, Level::Multiplicative, Level::Multiplicative, Level::Unary, "*"},
    {opcode::Divide, Level::Multiplicative, Level::Multiplicative, Level::Unary, "/"},
    {opcode::Mod, Level::Multiplicative, Level::Multiplicative, Level::Unary, "MOD"},
};
// Any other operator is written as a comparison would be.
constexpr TOperatorForm kUnknownOperator = {opcode::None, Level::Comparison, Level::Additive, Level::Additive,
                                            ""};

constexpr std::pair<uint8_t, std::string_view> kPredicateWords[] = {
    {opcode::Like, "LIKE"},        {opcode::NotLike, "NOT LIKE"},       {opcode::InList, "IN"},
    {opcode::NotInList, "NOT IN"}, {opcode::InSubQuery, "IN"},          {opcode::NotInSubQuery, "NOT IN"},
    {opcode::Between, "BETWEEN"},  {opcode::NotBetween, "NOT BETWEEN"},
};

// The level at which the parser reads each argument of a function.
struct TArgumentForm {
    FunctionSyntax Syntax;
    Level First;
    Level Second;
    Level Later;
    std::size_t Written = SIZE_MAX;  // arguments beyond are the evaluator's own
};

constexpr TArgumentForm kArgumentForms[] = {
    {FunctionSyntax::ValueAndColumn, Level::Additive, Level::Primary, Level::Additive},
    {FunctionSyntax::Decimals, Level::Additive, Level::Primary, Level::Additive},
    {FunctionSyntax::Trim, Level::Primary, Level::Additive, Level::Additive},
    {FunctionSyntax::TableName, Level::Primary, Level::Primary, Level::Primary},
    {FunctionSyntax::Cast, kFull, kFull, kFull, 1},  // then the type, not its length and scale
    {FunctionSyntax::Choice, kFull, kFull, kFull},
    {FunctionSyntax::NullIf, kFull, kFull, kFull, 2},
    {FunctionSyntax::Coalesce, kFull, kFull, kFull},
};
// The other built-in functions read sums; custom functions read full expressions.
constexpr TArgumentForm kSumArguments = {FunctionSyntax::OneValue, Level::Additive, Level::Additive,
                                         Level::Additive};
constexpr TArgumentForm kFullArguments = {FunctionSyntax::Coalesce, kFull, kFull, kFull};

const TOperatorForm& OperatorForm(uint8_t code) {
    const auto found = std::ranges::find(kOperatorForms, code, &TOperatorForm::Opcode);
    return found == std::end(kOperatorForms) ? kUnknownOperator : *found;
}

const TArgumentForm& ArgumentForm(FunctionSyntax syntax) {
    const auto found = std::ranges::find(kArgumentForms, syntax, &TArgumentForm::Syntax);
    return found == std::end(kArgumentForms) ? kSumArguments : *found;
}

Level ArgumentLevel(const TArgumentForm& form, std::size_t index) {
    return index == 0 ? form.First : index == 1 ? form.Second : form.Later;
}

bool HasSourceText(const TExpToken& constant) {
    return std::ranges::any_of(constant.Text, [](char c) { return c != ' '; });
}

bool IsNullWithoutText(const TExpToken* token) {
    return token != nullptr && token->TokenClass == tokenclass::Constant && token->IsNull &&
           !HasSourceText(*token);
}

// x IS [NOT] NULL: the node's text already says NULL, and its NULL operand has no text.
bool IsNullTest(const TExpToken& token) {
    return IsNullWithoutText(token.Operand2) &&
           rtl::AnsiSameText(std::string_view(token.Text).substr(0, 2), "IS");
}

std::string_view TextOr(const TExpToken& token, std::string_view word) {
    return token.Text.empty() ? word : std::string_view(token.Text);
}

class TExpressionWriter {
public:
    std::string Text;

    void Write(const TExpToken* token) {
        if (token == nullptr) return;
        switch (token->TokenClass) {
            case tokenclass::Unary:
                return WriteUnary(*token);
            case tokenclass::Binary:
            case tokenclass::Compare:
                return WriteBinary(*token);
            case tokenclass::Extended:
                return WritePredicate(*token);
            case tokenclass::Constant:
                Text += HasSourceText(*token) ? token->Text : ConstantLiteral(*token);
                return;
            case tokenclass::Function:
                return WriteFunction(*token);
            default:
                Text += token->Text;
                return;
        }
    }

private:
    static Level Binding(const TExpToken& token) {
        switch (token.TokenClass) {
            case tokenclass::Unary:
                return token.Opcode == opcode::Not ? Level::Not : Level::Unary;
            case tokenclass::Binary:
            case tokenclass::Compare:
                return OperatorForm(token.Opcode).Binds;
            case tokenclass::Extended:
                return Level::Comparison;
            case tokenclass::Constant:
                // A negative number is read back as a sign before a number.
                if (!HasSourceText(token) && ConstantLiteral(token).starts_with('-')) return Level::Unary;
                return Level::Primary;
            default:
                return Level::Primary;
        }
    }

    // In parentheses when the operand binds more loosely than its place reads.
    void WriteOperand(const TExpToken* token, Level place) {
        const bool parenthesised = token != nullptr && Binding(*token) < place;
        if (parenthesised) Text += '(';
        Write(token);
        if (parenthesised) Text += ')';
    }

    void WriteUnary(const TExpToken& token) {
        if (token.Opcode == opcode::Not) {
            Text += TextOr(token, "NOT");
            Text += ' ';
            return WriteOperand(token.Operand1, Level::Comparison);
        }
        // The node's own text is the sign and its operand's text; the operand is written on its own.
        Text += token.Opcode == opcode::Negate ? '-' : '+';
        WriteOperand(token.Operand1, Level::Primary);
    }

    void WriteBinary(const TExpToken& token) {
        const TOperatorForm& form = OperatorForm(token.Opcode);
        WriteOperand(token.Operand1, form.Left);
        Text += ' ';
        if (IsNullTest(token)) {
            Text += token.Text;
            return;
        }
        // The parser keeps "|" as the text of "||".
        Text += token.Text == "|" ? "||" : TextOr(token, form.Word);
        Text += ' ';
        WriteOperand(token.Operand2, form.Right);
    }

    void WritePredicate(const TExpToken& token) {
        const auto word =
            std::ranges::find(kPredicateWords, token.Opcode, &std::pair<uint8_t, std::string_view>::first);
        WriteOperand(token.GetArgument(0), Level::Additive);
        Text += ' ';
        Text += TextOr(token, word == std::end(kPredicateWords) ? std::string_view() : word->second);
        switch (token.Opcode) {
            case opcode::InList:
            case opcode::NotInList:
                Text += " (";
                for (std::size_t i = 1; i < token.ArgumentCount(); ++i) {
                    if (i > 1) Text += " , ";
                    WriteOperand(token.GetArgument(i), Level::Additive);
                }
                Text += ')';
                return;
            case opcode::InSubQuery:
            case opcode::NotInSubQuery:
                // The sub-query's column holds the SELECT statement's text.
                Text += " (";
                Write(token.GetArgument(1));
                Text += ')';
                return;
            case opcode::Between:
            case opcode::NotBetween:
                for (std::size_t i = 1; i < token.ArgumentCount(); ++i) {
                    Text += i > 1 ? " AND " : " ";
                    WriteOperand(token.GetArgument(i), Level::Additive);
                }
                return;
            default:  // LIKE, with the escape character after its keyword
                for (std::size_t i = 1; i < token.ArgumentCount(); ++i) {
                    Text += i > 1 ? " ESCAPE " : " ";
                    WriteOperand(token.GetArgument(i), i > 1 ? Level::Primary : Level::Additive);
                }
                return;
        }
    }

    void WriteFunction(const TExpToken& token) {
        if (token.Opcode == opcode::Case) return WriteCase(token);
        const TBuiltInFunction* builtIn = FindBuiltInFunctionByOpcode(token.Opcode);
        const bool trim = token.Opcode >= opcode::TrimLeading && token.Opcode <= opcode::TrimBoth;
        // LTRIM, RTRIM and ALLTRIM cannot say which character they trim, TRIM can.
        Text += trim ? std::string_view("TRIM") : TextOr(token, builtIn != nullptr ? builtIn->Keyword : "");
        Text += '(';
        if (trim) {
            Text += TrimModes()[token.Opcode - opcode::TrimLeading];
            Text += ' ';
        } else if (token.Opcode >= opcode::ExtractYear && token.Opcode <= opcode::ExtractMSecond) {
            Text += ExtractParts()[token.Opcode - opcode::ExtractYear];
            Text += ',';
        }
        const TArgumentForm& form = trim                 ? ArgumentForm(FunctionSyntax::Trim)
                                    : builtIn != nullptr ? ArgumentForm(builtIn->Syntax)
                                                         : kFullArguments;
        for (std::size_t i = 0; i < std::min(token.ArgumentCount(), form.Written); ++i) {
            if (i > 0) Text += ',';
            WriteOperand(token.GetArgument(i), ArgumentLevel(form, i));
        }
        if (token.Opcode == opcode::Cast) {
            Text += ',';
            const auto size = static_cast<uint16_t>(std::min<uint32_t>(token.DataSize(), UINT16_MAX));
            Text += FieldTypeToSQLText(token.DataType, token.SubType, size, token.Scale).view();
        }
        Text += ')';
    }

    // Always in the searched form: a simple CASE was parsed into comparisons.
    void WriteCase(const TExpToken& token) {
        const TExpToken* conditions = token.GetArgument(0);
        const TExpToken* results = token.GetArgument(1);
        const std::size_t count = conditions != nullptr ? conditions->ArgumentCount() : 0;
        Text += TextOr(token, "CASE");
        for (std::size_t i = 0; i < count; ++i) {
            Text += " WHEN ";
            Write(conditions->GetArgument(i));
            Text += " THEN ";
            if (results != nullptr) Write(results->GetArgument(i));
        }
        if (results != nullptr && results->GetArgument(count) != nullptr) {
            Text += " ELSE ";
            Write(results->GetArgument(count));
        }
        Text += " END";
    }
};

}  // namespace

std::string ExpressionToText(const TExpToken* token) {
    TExpressionWriter writer;
    writer.Write(token);
    return std::move(writer.Text);
}

}  // namespace zeltra
