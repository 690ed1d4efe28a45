// The verifier's half for functions: argument checks and result types from
// the function rules, common types, CAST and the sizes of type names.
#include <algorithm>
#include <string>

#include "engine/expr/verify/expression_verifier.h"
#include "engine/expr/verify/function_rules.h"
#include "engine/expr/verify/operand_rules.h"
#include "engine/expr/parse/statement_parse_host.h"
#include "engine/expr/verify/verifier_messages.h"
#include "engine/foundation/core/custom_function_declaration.h"
#include "engine/foundation/core/data_engine.h"
#include "engine/foundation/values/field_types.h"
#include "platform/rtl/endian.h"

namespace zeltra {

namespace {

namespace t = fieldtype;
namespace st = fieldsubtype;
namespace msg = verifiermessage;

bool IsNullConstant(const TExpToken* token) {
    return token != nullptr && token->TokenClass == tokenclass::Constant && token->IsNull;
}

// An integer value read whole, so that no width of integer can wrap a size computed from it.
int64_t IntegerValue(const TExpToken& token) {
    const uint8_t* value = token.Value();
    // NULL, a missing value and non-integer types all read as 0: SetTypeSize refuses that as a
    // length and accepts it as a scale, RepeatSize takes it as no repeats.
    if (token.IsNull || value == nullptr) return 0;
    switch (token.DataType) {
        case t::SmallInt:
            return rtl::LoadLE<int16_t>(value);
        case t::Integer:
            return rtl::LoadLE<int32_t>(value);
        case t::Word:
            return rtl::LoadLE<uint16_t>(value);
        case t::LargeInt:
            return rtl::LoadLE<int64_t>(value);
        default:
            return 0;
    }
}

void TypeNode(TExpToken& node, uint8_t type, uint8_t subType, uint32_t size, uint8_t scale) {
    node.DataType = type;
    node.SubType = subType;
    node.SetTypedSize(size);
    node.Scale = scale;
}

void TypeAs(TExpToken& node, const TExpToken& value) {
    TypeNode(node, value.DataType, value.SubType, value.DataSize(), value.Scale);
}

void TypeFixed(TExpToken& node, uint8_t type) {
    TypeNode(node, type, 0, FixedStorageSize(type), 0);
}

// Text functions give texts of their argument's type; any BLOB gives a memo.
void TypeAsText(TExpToken& node, const TExpToken& value, uint32_t size) {
    const uint8_t subType = value.DataType == t::Blob ? st::Memo : value.SubType;
    TypeNode(node, value.DataType, subType, size, 0);
}

// Aggregates of small integers widen; of no type at all they are floats.
void TypeSum(TExpToken& node, const TExpToken& value) {
    // A sum can outgrow its argument's width, so SmallInt and Word go to Integer and Integer goes
    // to LargeInt, with subtype and scale reset to 0. Other types keep the argument's type, size
    // and scale.
    switch (value.DataType) {
        case t::SmallInt:
        case t::Word:
            return TypeFixed(node, t::Integer);
        case t::Integer:
            return TypeFixed(node, t::LargeInt);
        case t::None:
            return TypeFixed(node, t::Float);
        default:
            return TypeAs(node, value);
    }
}

void TypeMinMax(TExpToken& node, const TExpToken& value) {
    if (value.DataType == t::None) return TypeFixed(node, t::Float);
    TypeAs(node, value);
    if (node.SubType == st::AutoInc) node.SubType = 0;
}

}  // namespace

// Works bottom-up: the arguments are verified first, since the checks and the result type below
// read their types and sizes. A node whose opcode has no rule stops after that, with its own type
// untouched by the steps below.
void TExpressionVerifier::VerifyFunction(TExpToken& node, TMode mode) {
    // A type name's token may lack argument 0; every argument there is, is verified.
    for (std::size_t i = 0; i < node.ArgumentCount(); ++i)
        if (TExpToken* argument = node.GetArgument(i)) VerifyNode(*argument, &node, mode);
    const TFunctionRule* rule = FindFunctionRule(node.Opcode);
    if (rule == nullptr) return;
    for (std::size_t i = 0; i < rule->MinArguments; ++i) Required(node, node.GetArgument(i));
    // The literal must be converted before the argument checks, which would otherwise meet a
    // string where a date or time is wanted.
    if (rule->Extra == FunctionExtra::ExtractLiteral) ConvertExtractLiteral(*node.GetArgument(0));
    CheckFunctionArguments(node, *rule, mode.AllowNull);
    switch (rule->Extra) {
        case FunctionExtra::SearchedColumn:
            CheckColumnToken(*node.GetArgument(1));
            break;
        case FunctionExtra::TableName:
            CheckConstantToken(*node.GetArgument(0));
            LinkSourceTable(node);
            break;
        case FunctionExtra::CustomArguments:
            CheckCustomFunctionArguments(node, mode.AllowNull);
            break;
        default:
            break;
    }
    TypeFunctionResult(node, *rule, mode);
    if (rule->PredicateWrap) WrapPredicate(node, mode);
}

void TExpressionVerifier::CheckFunctionArguments(TExpToken& node, const TFunctionRule& rule, bool allowNull) {
    // Arguments 0 and 1 have checks of their own and the later ones share the last: in a call with
    // five, indexes 2, 3 and 4 all use Checks[2]. Empty slots are skipped.
    for (std::size_t i = 0; i < node.ArgumentCount(); ++i) {
        const TExpToken* argument = node.GetArgument(i);
        if (argument != nullptr)
            CheckArgument(*argument, rule.Checks[std::min<std::size_t>(i, 2)], allowNull);
    }
}

void TExpressionVerifier::CheckArgument(const TExpToken& argument, ArgumentCheck check, bool allowNull) {
    switch (check) {
        case ArgumentCheck::None:
            return;
        case ArgumentCheck::StringOrMemo:
            return CheckStringOrMemo(argument, allowNull);
        case ArgumentCheck::Integer:
            return CheckIntegerType(argument, allowNull);
        case ArgumentCheck::Numeric:
            return CheckNumericType(argument, allowNull);
        case ArgumentCheck::NumericOrDateTime:
            return CheckNumericOrDateTimeType(argument, allowNull);
        case ArgumentCheck::Orderable:
            return CheckOrderableType(argument, allowNull);
        case ArgumentCheck::BooleanOrInteger:
            return CheckBooleanOrIntegerType(argument, allowNull);
        case ArgumentCheck::DateTime:
            return CheckDateTimeType(argument, allowNull);
    }
}

void TExpressionVerifier::TypeFunctionResult(TExpToken& node, const TFunctionRule& rule, TMode mode) {
    TExpToken* const first = node.GetArgument(0);
    switch (rule.Result) {
        case FunctionResult::Fixed:
            return TypeFixed(node, rule.ResultType);
        case FunctionResult::Preset:
        case FunctionResult::NoResult:
            return;
        case FunctionResult::Sum:
            return TypeSum(node, *first);
        case FunctionResult::MinMax:
            return TypeMinMax(node, *first);
        case FunctionResult::List:
            node.DataType = t::Blob;
            node.SubType = st::Memo;
            return;
        case FunctionResult::TextOfArgument: {
            const TExpToken& text = *node.GetArgument(rule.ResultArgument);
            return TypeAsText(node, text, text.DataSize());
        }
        case FunctionResult::Repeat:
            return TypeAsText(node, *first, RepeatSize(node));
        // Concatenation borrows the type rules of the Add operator, so the function and the
        // operator follow one table for the same operands.
        case FunctionResult::Concat: {
            const TExpToken& second = *node.GetArgument(1);
            const TBinaryOperatorRule& join = *FindBinaryOperatorRule(opcode::Add);
            return TypeNode(node, BinaryResultType(join, first->DataType, second.DataType),
                            BinaryResultSubType(join, {first->DataType, first->SubType},
                                                {second.DataType, second.SubType}),
                            JoinedTextSize(node, *first, second), 0);
        }
        case FunctionResult::SameAsArgument:
            return TypeAs(node, *first);
        case FunctionResult::Modulo: {
            const uint8_t type = BinaryResultType(*FindBinaryOperatorRule(opcode::Mod), first->DataType,
                                                  node.GetArgument(1)->DataType);
            // Type 0 means no result row matched the two operands; the node then stays untyped and
            // keeps its present size instead of taking a fixed one.
            if (type == t::None) return TypeNode(node, t::None, 0, node.DataSize(), 0);
            return TypeFixed(node, type);
        }
        case FunctionResult::Cast:
            // A literal NULL skips the checks of both target and source, even where the mode does
            // not allow NULL; the size of the target is still set.
            if (!IsNullConstant(first)) CheckCastSource(node, mode.AllowNull);
            return SetTypeSize(node);
        case FunctionResult::CommonType:
            return SetCommonType(node, rule.ResultArgument, node.ArgumentCount() - 1, rule.Name);
        case FunctionResult::NullIf:
            SetCommonType(node, 0, 1, rule.Name);
            // Only an empty slot is filled, so verifying the same node again reuses the token. The
            // common type covers arguments 0 and 1 alone.
            if (node.GetArgument(2) == nullptr) {
                // Working space of the evaluator for the comparison of the two values.
                ExpressionHolder comparison(new TExpToken);
                comparison->TokenClass = tokenclass::Constant;
                TypeFixed(*comparison, t::Boolean);
                comparison->Parent = &node;
                node.SetArgument(2, comparison.release());
            }
            return;
        case FunctionResult::Case:
            return TypeAs(node, *node.GetArgument(1));
    }
}

// Leaves anything but a string constant to the argument checks that follow. Otherwise the first
// type that takes the text wins, in the order date, time, timestamp, and an error is raised when
// none does.
void TExpressionVerifier::ConvertExtractLiteral(TExpToken& literal) {
    if (literal.TokenClass != tokenclass::Constant || literal.DataType != t::String) return;
    for (uint8_t type : {t::Date, t::Time, t::Timestamp})
        if (StoreDateTimeLiteral(literal, type)) return;
    ExpectedError(literal, TypeSetText(typeset::DateTime));
}

void TExpressionVerifier::LinkSourceTable(TExpToken& node) {
    // A node already linked is left alone, so repeated verification does not add its table twice;
    // without a statement or query there is nothing to add it to.
    if (node.SourceTable != nullptr || Statement == nullptr || Query == nullptr) return;
    // The table is named by the constant's text value, not by the quoted literal.
    const std::span<const uint8_t> value = node.GetArgument(0)->ValueBytes();
    const auto end = std::ranges::find(value, 0);
    node.SourceTable = Statement->AddSourceTable(
        *Query, std::string_view(reinterpret_cast<const char*>(value.data()), end - value.begin()));
}

void TExpressionVerifier::CheckCustomFunctionArguments(TExpToken& node, bool allowNull) {
    const TCustomFunctionDeclaration* function = GetDataEngine().FindCustomFunction(node.Text);
    if (function == nullptr) return;  // no longer declared: the call fails when evaluated
    for (std::size_t i = 0; i < function->ArgumentCount; ++i) {
        const TExpToken* argument = node.GetArgument(i);
        if (argument == nullptr) continue;
        // A value of the parameter's type, reported where the argument stands.
        TExpToken parameter;
        parameter.DataType = function->ArgumentTypes[i].first;
        parameter.SubType = function->ArgumentTypes[i].second;
        parameter.Text = argument->Text;
        parameter.Line = argument->Line;
        parameter.Column = argument->Column;
        CheckComparableTypes(parameter, *argument, allowNull);
    }
}

// The node already carries the target type, which is checked first and then chooses the set of
// sources. No set means no restriction on the source.
void TExpressionVerifier::CheckCastSource(TExpToken& node, bool allowNull) {
    CheckDataType(node, typeset::AnyValue, allowNull);
    const TExpToken& source = *node.GetArgument(0);
    if (const TTypeSet* sources =
            SecondValueSet(CastSourceRules(), {node.DataType, node.SubType}, source.DataType))
        CheckDataType(source, *sources, allowNull);
}

// Gives the node one type for arguments first to last, both included. Neighbours are compared in
// pairs, so for 0 to 2 the pairs are (0, 1) and (1, 2), and 0 is not compared with 2 directly. A
// range of one argument skips the pairing and takes that argument's type.
void TExpressionVerifier::SetCommonType(TExpToken& node, std::size_t first, std::size_t last,
                                        std::string_view name) {
    for (std::size_t i = first; i <= last; ++i) Required(node, node.GetArgument(i));
    const auto argument = [&node](std::size_t i) -> TExpToken& { return *node.GetArgument(i); };
    bool allNull = true;
    for (std::size_t i = first; i <= last; ++i) allNull = allNull && IsNullConstant(&argument(i));
    if (allNull)
        ErrorAtToken(argument(first), std::string(msg::NoNonNullArgument1) + std::string(name) +
                                          std::string(msg::NoNonNullArgument2));
    for (std::size_t i = first; i < last; ++i) {
        // Conversion runs both ways because the literal may stand on either side, and it must
        // precede the comparison, which would otherwise see a string.
        ConvertDateTimeLiteral(argument(i), argument(i + 1));
        ConvertDateTimeLiteral(argument(i + 1), argument(i));
        CheckComparableTypes(argument(i), argument(i + 1), true);
    }
    // The widest argument decides, so every value fits the result.
    TypeAs(node, argument(first));
    // Each argument is measured against the type chosen so far and replaces it whole when its size
    // or its scale is larger; ties keep the earlier one. With scale 0 and sizes 4, 8 and 8, the
    // second argument decides.
    for (std::size_t i = first; i <= last; ++i) {
        const TExpToken& value = argument(i);
        if (value.DataSize() > node.DataSize() || value.Scale > node.Scale) TypeAs(node, value);
    }
}

uint32_t TExpressionVerifier::RepeatSize(TExpToken& node) {
    const TExpToken& text = *node.GetArgument(0);
    const TExpToken& count = *node.GetArgument(1);
    if (count.TokenClass != tokenclass::Constant) return text.DataSize();
    // DataSize counts a terminator, which is taken off before multiplying and added back once:
    // size 11 repeated 3 times gives 10 * 3 + 1 = 31. A negative or NULL count is taken as 0 and
    // gives size 1.
    const uint64_t length = text.DataSize() == 0 ? 0 : text.DataSize() - 1;
    const int64_t times = std::max<int64_t>(IntegerValue(count), 0);
    // Dividing the limit tests the product without overflowing it. With a limit of 100 and 3
    // repeats, 99 / 3 is 33: a length of 33 gives size 100 and passes, 34 would give 103 and is
    // refused. The test on times also avoids a division by zero.
    if (times > 0 && length > (kMaxTextResultSize - 1) / static_cast<uint64_t>(times))
        ErrorAtToken(node, msg::ResultSize);
    return TextResultSize(node, length * static_cast<uint64_t>(times) + 1);
}

// Serves both CAST and a bare type name: argument 0 is the source and may be absent, 1 is the
// length, 2 the scale. DataType and SubType must be set already, as they choose the branch.
void TExpressionVerifier::SetTypeSize(TExpToken& token) {
    const TExpToken* source = token.GetArgument(0);
    TExpToken* length = token.GetArgument(1);
    const auto checkedLength = [&](int64_t maxLength) -> uint32_t {
        int64_t value = source != nullptr ? source->DataSize() : 10;
        if (length != nullptr) {
            CheckIntegerType(*length, false);
            value = IntegerValue(*length);
        }
        if (value < 1 || value > maxLength) ErrorAtToken(token, msg::Length);
        return static_cast<uint32_t>(value);
    };
    switch (token.DataType) {
        case t::String:
            if (token.SubType == st::GUID) return token.SetDataSize(MaxValueSize(t::String, st::GUID));
            // Without a length the source's size is taken as it stands, with no range check and no
            // byte added; an explicit length of 20 gives 21, room for the terminator.
            if (length == nullptr) return token.SetTypedSize(source != nullptr ? source->DataSize() : 10);
            // Wide characters take two bytes each, within the same 512.
            return token.SetDataSize(checkedLength(token.SubType == st::WideChar ? 256 : 512) + 1);
        case t::Blob:
            if (source != nullptr) token.SetTypedSize(source->DataSize());
            return;
        // No terminator is added here, so the length is the size. The source's size is
        // range-checked too: a 600-byte source with no length is an error.
        case t::Bytes:
        case t::VarBytes:
            return token.SetDataSize(checkedLength(512));
        case t::BCD:
            token.SetDataSize(FixedStorageSize(t::BCD));
            // A scale counts only together with a length and is ignored without one. The length's
            // own value is not read here, as the storage size is fixed.
            if (TExpToken* scale = token.GetArgument(2); scale != nullptr && length != nullptr) {
                CheckIntegerType(*scale, false);
                const int64_t value = IntegerValue(*scale);
                if (value < 0 || value > 4) ErrorAtToken(*scale, msg::Scale);
                token.Scale = static_cast<uint8_t>(value);
            }
            return;
        default:
            if (FixedStorageSize(token.DataType) != 0) token.SetDataSize(FixedStorageSize(token.DataType));
            return;
    }
}

}  // namespace zeltra
