// The walk over the tree, the operators, the columns, the type checks and the
// errors they raise. Functions are verified in verify_functions.cpp.
#include "engine/expr/verify/expression_verifier.h"

#include <algorithm>
#include <array>
#include <string>

#include "engine/expr/verify/column_lookup.h"
#include "engine/expr/verify/operand_rules.h"
#include "engine/expr/verify/verifier_messages.h"
#include "engine/foundation/core/data_engine.h"
#include "engine/foundation/values/field_types.h"
#include "engine/foundation/values/stored_values.h"
#include "engine/foundation/values/value_text.h"
#include "platform/rtl/endian.h"

namespace zeltra {

namespace {

namespace t = fieldtype;
namespace msg = verifiermessage;

bool IsDateTimeType(uint8_t type) {
    return type == t::Date || type == t::Time || type == t::Timestamp;
}

// Conditions that stand alone may be written as a bare value of these types.
bool IsPredicateValueType(uint8_t type) {
    return type == t::Boolean || typeset::Integer.HasType(type);
}

// Tests the class as well as the opcode. WrapPredicate asks this about a value's parent: only NOT,
// AND and OR take their operands as conditions, while the operands of = or + are plain values.
bool IsLogicalOperator(const TExpToken& token) {
    return (token.TokenClass == tokenclass::Unary || token.TokenClass == tokenclass::Binary) &&
           (token.Opcode == opcode::Not || token.Opcode == opcode::And || token.Opcode == opcode::Or);
}

// The constant is a two-byte boolean holding 1. It takes the line, column and query of the node it
// is made for, so an error raised at it points at source text the user wrote, although TRUE itself
// was never written there.
ExpressionHolder NewTrueConstant(const TExpToken& at) {
    ExpressionHolder constant(new TExpToken);
    constant->Text = "TRUE";
    constant->TokenClass = tokenclass::Constant;
    constant->DataType = t::Boolean;
    constant->SetDataSize(2);
    rtl::StoreLE<uint16_t>(constant->Value(), 1);
    constant->Line = at.Line;
    constant->Column = at.Column;
    constant->Query = at.Query;
    return constant;
}

// Needed after a node's contents move to another token: the children come along, but their Parent
// links still lead to the old token until they are set here. Operands and arguments are both
// walked, and empty places are skipped.
void ReparentChildren(TExpToken& node) {
    for (TExpToken* child : {node.Operand1, node.Operand2})
        if (child != nullptr) child->Parent = &node;
    for (std::size_t i = 0; i < node.ArgumentCount(); ++i)
        if (TExpToken* argument = node.GetArgument(i)) argument->Parent = &node;
}

}  // namespace

// Passing nullptr as the parent marks the root, which WrapPredicate takes as a condition in its
// own right.
void TExpressionVerifier::Verify(TExpToken& token, bool predicate, bool allowNull) {
    VerifyNode(token, nullptr, TMode{predicate, allowNull});
}

// Works depth first: operators verify their children before reading the children's types. The
// parent link is set before the switch because WrapPredicate decides by node.Parent whether a
// value stands as a condition.
void TExpressionVerifier::VerifyNode(TExpToken& node, TExpToken* parent, TMode mode) {
    node.Parent = parent;
    switch (node.TokenClass) {
        case tokenclass::Unary:
            return VerifyUnary(node, mode);
        case tokenclass::Binary:
            return VerifyBinary(node, mode);
        case tokenclass::Extended:
            return VerifyExtended(node, mode);
        case tokenclass::Column:
            return VerifyColumn(node, mode);
        case tokenclass::Constant:
            // A constant brings its type with it, so all that is left is the possible rewrite as a
            // condition.
            return WrapPredicate(node, mode);
        case tokenclass::Function:
            return VerifyFunction(node, mode);
        default:  // prepared comparisons and the unnamed class are not verified again
            return;
    }
}

// Once this returns, the child is known to be present and verified, so callers dereference the
// same pointer without a test. A rewrite into a comparison happens inside the child's own node and
// does not change that pointer.
void TExpressionVerifier::VerifyChild(TExpToken& node, TExpToken* child, TMode mode) {
    VerifyNode(Required(node, child), &node, mode);
}

// Returns only when child is not null, since ExpectedError does not return. The error stands at
// the owner because there is no child token to take a position from.
TExpToken& TExpressionVerifier::Required(TExpToken& owner, TExpToken* child) {
    if (child == nullptr) ExpectedError(owner, "expression");
    return *child;
}

// The mode goes down unchanged. For NOT Qty with an integer Qty and predicate set, the child has
// already become Qty = TRUE, a boolean, when the check below runs; without predicate it is still
// an integer and the check raises.
void TExpressionVerifier::VerifyUnary(TExpToken& node, TMode mode) {
    VerifyChild(node, node.Operand1, mode);
    const TExpToken& operand = *node.Operand1;
    if (node.Opcode == opcode::Not) {
        CheckDataType(operand, typeset::Boolean, mode.AllowNull);
        node.DataType = t::Boolean;
        node.SubType = 0;
    } else if (node.Opcode == opcode::Negate || node.Opcode == opcode::UnaryPlus) {
        CheckNumericType(operand, mode.AllowNull);
        node.DataType = operand.DataType;
        node.SubType = operand.SubType;
    } else {
        return;
    }
    // The result is as wide as its operand, so negating a value of scale 2 gives scale 2 again.
    node.SetTypedSize(operand.DataSize());
    node.Scale = operand.Scale;
}

// The order matters: both operands get their types first, then a date literal is converted, then
// the pair is checked, and only then is the result typed. Checking before the conversion would
// compare a date with a plain string.
void TExpressionVerifier::VerifyBinary(TExpToken& node, TMode mode) {
    VerifyChild(node, node.Operand1, mode);
    VerifyChild(node, node.Operand2, mode);
    TExpToken& left = *node.Operand1;
    TExpToken& right = *node.Operand2;
    // Tried in both directions because the literal may stand on either side. At most one call
    // changes anything: one side must already be a date, time or timestamp and the other a string
    // constant.
    ConvertDateTimeLiteral(left, right);
    ConvertDateTimeLiteral(right, left);
    const TBinaryOperatorRule* rule = FindBinaryOperatorRule(node.Opcode);
    // An opcode without a rule leaves the node's own type as it was; its operands have been
    // verified all the same.
    if (rule == nullptr) return;
    CheckOperands(*rule, left, right, mode.AllowNull);
    TypeBinaryResult(node, *rule, left, right);
}

void TExpressionVerifier::CheckOperands(const TBinaryOperatorRule& rule, const TExpToken& left,
                                        const TExpToken& right, bool allowNull) {
    CheckDataType(left, rule.Left, allowNull);
    // Reached with None only when NULL is allowed, since the check above raises otherwise. An
    // untyped left side selects no meaningful row, so the right side goes unchecked. It is also
    // unchecked when SecondValueSet finds no row for the left type.
    if (left.DataType == t::None) return;
    if (const TTypeSet* rightSet = SecondValueSet(rule.Right, {left.DataType, left.SubType}, right.DataType))
        CheckDataType(right, *rightSet, allowNull);
}

void TExpressionVerifier::TypeBinaryResult(TExpToken& node, const TBinaryOperatorRule& rule,
                                           const TExpToken& left, const TExpToken& right) {
    node.DataType = BinaryResultType(rule, left.DataType, right.DataType);
    node.SubType = BinaryResultSubType(rule, {left.DataType, left.SubType}, {right.DataType, right.SubType});
    node.Scale = 0;
    const auto isText = [](const TExpToken& value) {
        return value.DataType == t::String || value.DataType == t::Blob;
    };
    // Tested before the other branches because joined text needs the sum of both sizes, whereas
    // the plain string branch would take only the larger one.
    if (rule.JoinsText && isText(left) && isText(right)) {
        node.SetTypedSize(JoinedTextSize(node, left, right));
    } else if (node.DataType == t::String) {
        node.SetTypedSize(std::max(left.DataSize(), right.DataSize()));
    } else if (node.DataType == t::BCD) {
        node.SetDataSize(FixedStorageSize(t::BCD));
        // The result keeps the finer scale: operands of scale 2 and 4 give 4, whichever operator
        // produced the value.
        node.Scale = std::max(left.Scale, right.Scale);
    } else if (node.DataType != t::None) {
        // A result of type None gets no size here. With NULL allowed, NULL + 1 is such a case: no
        // result row holds None, so the node stays untyped.
        node.SetDataSize(FixedStorageSize(node.DataType));
    }
}

uint32_t TExpressionVerifier::JoinedTextSize(TExpToken& node, const TExpToken& first,
                                             const TExpToken& second) {
    // One terminator for the joined text.
    const uint64_t size = uint64_t{first.DataSize()} + second.DataSize();
    // Each size counts its own terminator, so one is taken off: 'abc' with size 4 and 'de' with
    // size 3 give 4 + 3 - 1 = 6. When both sizes are 0 the subtraction is skipped, because it
    // would wrap to the largest 64-bit number and be raised as too large.
    return TextResultSize(node, size == 0 ? 0 : size - 1);
}

uint32_t TExpressionVerifier::TextResultSize(TExpToken& node, uint64_t size) {
    if (size > kMaxTextResultSize) ErrorAtToken(node, msg::ResultSize);
    // The cast loses nothing: a size that gets here is at most 2'147'483'647, which fits in 32
    // bits.
    return static_cast<uint32_t>(size);
}

void TExpressionVerifier::VerifyExtended(TExpToken& node, TMode mode) {
    switch (node.Opcode) {
        case opcode::Like:
        case opcode::NotLike: {
            // The text, the pattern and the escape character, when there is one.
            const std::size_t count = std::max<std::size_t>(node.ArgumentCount(), 2);
            // The count is at least 2, so the pattern is asked for even when the node has a single
            // argument. This loop also makes sure that each argument is present before the next
            // one dereferences it.
            for (std::size_t i = 0; i < count; ++i) VerifyChild(node, node.GetArgument(i), mode);
            for (std::size_t i = 0; i < count; ++i) CheckStringOrMemo(*node.GetArgument(i), mode.AllowNull);
            break;
        }
        case opcode::InList:
        case opcode::NotInList:
        case opcode::InSubQuery:
        case opcode::NotInSubQuery:
        case opcode::Between:
        case opcode::NotBetween: {
            // BETWEEN needs the value and two bounds, IN the value and at least one item. The loop
            // below runs to this number even if fewer arguments were parsed, so a bound that is
            // missing is asked for too.
            const std::size_t needed =
                node.Opcode == opcode::Between || node.Opcode == opcode::NotBetween ? 3 : 2;
            VerifyChild(node, node.GetArgument(0), mode);
            TExpToken& first = *node.GetArgument(0);
            // Every later argument is compared with argument 0, not with its neighbour. In D IN
            // ('...', '...') with a date column D, each string constant becomes a date before its
            // check.
            for (std::size_t i = 1; i < std::max(node.ArgumentCount(), needed); ++i) {
                VerifyChild(node, node.GetArgument(i), mode);
                TExpToken& other = *node.GetArgument(i);
                ConvertDateTimeLiteral(first, other);
                ConvertDateTimeLiteral(other, first);
                // The bounds of BETWEEN are checked by the rule of = too, not by that of the
                // orderings. The pointer is dereferenced without a test, which holds as long as
                // the operator table has a row for Equal.
                CheckOperands(*FindBinaryOperatorRule(opcode::Equal), first, other, mode.AllowNull);
            }
            break;
        }
        default:
            return;
    }
    node.DataType = t::Boolean;
    node.SubType = 0;
    node.SetDataSize(FixedStorageSize(t::Boolean));
    node.Scale = 0;
}

// The lookup must come before WrapPredicate, which reads the data type that the lookup fills in. A
// * and a column without a lookup return early and are not rewritten either.
void TExpressionVerifier::VerifyColumn(TExpToken& node, TMode mode) {
    if (node.ColumnName == "*" || lookup_ == nullptr) return;
    if (!lookup_->LookupColumn(node)) ExpectedTokenClassError(node, {tokenclass::Column});
    WrapPredicate(node, mode);
}

// The node keeps its place under its parent and becomes the comparison; a
// copy of it, which takes over its children, becomes the comparison's left side.
void TExpressionVerifier::WrapPredicate(TExpToken& node, TMode mode) {
    if (!mode.Predicate || !IsPredicateValueType(node.DataType)) return;
    // A null parent is the root and passes. In Active AND Qty = 1, Active stands under AND and is
    // rewritten, while Qty stands under = and stays a value. The new comparison is itself an =, so
    // verifying the tree again does not wrap the value a second time.
    if (node.Parent != nullptr && !IsLogicalOperator(*node.Parent)) return;
    ExpressionHolder value(new TExpToken);
    // Built while node still holds its position, which the constant copies. Both new tokens exist
    // before node is changed, so a failed allocation here leaves the tree as it was.
    ExpressionHolder trueConstant = NewTrueConstant(node);
    value->Assign(node);
    // These two fields are carried over separately from Assign, and are likewise cleared
    // separately on node below; left on node, they would describe the comparison instead of the
    // value.
    value->CustomFunction = node.CustomFunction;
    value->FoldedFrom = node.FoldedFrom;
    const TExpToken blank;
    // The place in the tree, the position and the query belong to the node, not to the value, so
    // they are saved here and put back once the node has been blanked.
    TExpToken* const parent = node.Parent;
    const int32_t line = node.Line;
    const int32_t column = node.Column;
    TDataQuery* const query = node.Query;
    node.Assign(blank);  // also forgets the children, which the copy now holds
    node.CustomFunction = nullptr;
    node.FoldedFrom = nullptr;
    node.Text = "=";
    node.TokenClass = tokenclass::Binary;
    node.Opcode = opcode::Equal;
    node.DataType = t::Boolean;
    node.SetDataSize(FixedStorageSize(t::Boolean));
    node.Parent = parent;
    node.Line = line;
    node.Column = column;
    node.Query = query;
    value->Parent = &node;
    // The children came from node and still name it as their parent. For a function used as a
    // condition, its arguments must now lead to the copy, which in turn leads to the comparison.
    ReparentChildren(*value);
    trueConstant->Parent = &node;
    // From here the tree owns both tokens; until the release the holders do.
    node.Operand1 = value.release();
    node.Operand2 = trueConstant.release();
}

// Does nothing unless typed is a date, time or timestamp and literal a string constant, so it can
// be called for any pair. Text that is no value of the type raises at the literal, and the message
// names the date and time types.
void TExpressionVerifier::ConvertDateTimeLiteral(const TExpToken& typed, TExpToken& literal) {
    if (!IsDateTimeType(typed.DataType) || literal.TokenClass != tokenclass::Constant ||
        literal.DataType != t::String)
        return;
    if (!StoreDateTimeLiteral(literal, typed.DataType))
        ExpectedError(literal, TypeSetText(typeset::DateTime));
    literal.Scale = typed.Scale;
}

// The conversion runs in a local buffer: the text goes in, and on success the stored form of the
// value stands in its place. The literal is written only after that, so a failure leaves it whole.
bool TExpressionVerifier::StoreDateTimeLiteral(TExpToken& literal, uint8_t type) {
    std::array<uint8_t, kValueTextBufferSize> buffer{};
    const std::span<const uint8_t> text = literal.ValueBytes();
    // The text ends at its first zero byte, or at the end of the value when there is none, so the
    // terminator and anything behind it are left out.
    WriteBufferText(buffer, std::string_view(reinterpret_cast<const char*>(text.data()),
                                             std::ranges::find(text, 0) - text.begin()));
    if (!TextToDateTimeData(buffer, type)) return false;
    const uint16_t size = FixedStorageSize(type);
    // From here the literal's bytes are replaced, so its old text must not be read any more. The
    // size is set before the value is copied in.
    literal.DataType = type;
    literal.SetDataSize(size);
    std::copy_n(buffer.begin(), size, literal.Value());
    return true;
}

// Type None, which a NULL or a parameter has, is decided by allowNull alone; the set is not
// consulted. Any other token must match by both type and subtype.
void TExpressionVerifier::CheckDataType(const TExpToken& token, const TTypeSet& types, bool allowNull) {
    const bool passes = token.DataType == t::None ? allowNull : types.Contains(token.DataType, token.SubType);
    if (!passes) ExpectedError(token, TypeSetText(types));
}

// The set is chosen by the token's own type, which also decides the message: an integer here is
// reported as a missing memo, not as a missing string.
void TExpressionVerifier::CheckStringOrMemo(const TExpToken& token, bool allowNull) {
    CheckDataType(token, token.DataType == t::String ? typeset::String : typeset::Memo, allowNull);
}

void TExpressionVerifier::CheckBlobType(const TExpToken& token, bool allowNull) {
    CheckDataType(token, typeset::Blob, allowNull);
}

void TExpressionVerifier::CheckOrderableType(const TExpToken& token, bool allowNull) {
    CheckDataType(token, typeset::Orderable, allowNull);
}

void TExpressionVerifier::CheckBooleanOrIntegerType(const TExpToken& token, bool allowNull) {
    CheckDataType(token, typeset::BooleanOrInteger, allowNull);
}

void TExpressionVerifier::CheckNumericType(const TExpToken& token, bool allowNull) {
    CheckDataType(token, typeset::Numeric, allowNull);
}

void TExpressionVerifier::CheckNumericOrDateTimeType(const TExpToken& token, bool allowNull) {
    CheckDataType(token, typeset::NumericOrDateTime, allowNull);
}

void TExpressionVerifier::CheckIntegerType(const TExpToken& token, bool allowNull) {
    CheckDataType(token, typeset::Integer, allowNull);
}

void TExpressionVerifier::CheckDateTimeType(const TExpToken& token, bool allowNull) {
    CheckDataType(token, typeset::DateTime, allowNull);
}

// The same two steps as CheckOperands, but with the comparable-type table instead of an operator's
// rule. An allowed NULL as first accepts any second, and so does a first type without a row.
void TExpressionVerifier::CheckComparableTypes(const TExpToken& first, const TExpToken& second,
                                               bool allowNull) {
    CheckDataType(first, typeset::AnyValue, allowNull);
    if (first.DataType == t::None) return;
    if (const TTypeSet* secondSet =
            SecondValueSet(ComparableTypeRules(), {first.DataType, first.SubType}, second.DataType))
        CheckDataType(second, *secondSet, allowNull);
}

void TExpressionVerifier::CheckColumnToken(const TExpToken& token) {
    if (token.TokenClass != tokenclass::Column) ExpectedTokenClassError(token, {tokenclass::Column});
}

void TExpressionVerifier::CheckConstantToken(const TExpToken& token) {
    if (token.TokenClass != tokenclass::Constant) ExpectedTokenClassError(token, {tokenclass::Constant});
}

void TExpressionVerifier::CheckColumnOrConstantToken(const TExpToken& token) {
    if (token.TokenClass != tokenclass::Column && token.TokenClass != tokenclass::Constant)
        ExpectedTokenClassError(token, {tokenclass::Column, tokenclass::Constant});
}

void TExpressionVerifier::ExpectedError(const TExpToken& token, std::string_view what) {
    ErrorAt(token.Line, token.Column,
            std::string(msg::Expected) + std::string(what) + std::string(msg::InsteadFound) + token.Text);
}

// Walks the classes by number, so the order of the list passed in does not matter, and classes
// without a name are left out.
void TExpressionVerifier::ExpectedTokenClassError(const TExpToken& token,
                                                  std::initializer_list<uint8_t> classes) {
    std::string names;
    int count = 0;
    for (uint8_t tokenClass = tokenclass::Unary; tokenClass <= tokenclass::Function; ++tokenClass) {
        const std::string_view name = TokenClassName(tokenClass);
        if (name.empty() || std::ranges::find(classes, tokenClass) == classes.end()) continue;
        if (count++ > 0) names += ", ";
        names += name;
    }
    // Two names joined as "A, B" become "A, or B". With more than one name a separator has been
    // written, so rfind finds one.
    if (count > 1) names.insert(names.rfind(", ") + 2, "or ");
    ExpectedError(token, names);
}

// Declared as never returning, so RaiseError has to throw. The checks rely on it: Required, for
// one, dereferences a null child if control ever comes back.
void TExpressionVerifier::ErrorAt(int32_t line, int32_t column, std::string_view message) {
    GetDataEngine().RaiseError(ErrorCode,
                               TErrorContext{.DatabaseName = DatabaseName,
                                             .TableName = TableName,
                                             .Detail = std::string(message) + " in " + ContextPhrase.str(),
                                             .Line = line,
                                             .Column = column});
}

void TExpressionVerifier::ErrorAtToken(TExpToken& token, std::string_view message) {
    const TExpToken& last = *FindLastToken(&token);
    ErrorAt(last.Line, last.Column, message);
}

bool IsCaseFunction(const TExpToken& token) {
    return token.TokenClass == tokenclass::Function &&
           (token.Opcode == opcode::Upper || token.Opcode == opcode::Lower);
}

bool IsCaseFunctionOfColumn(const TExpToken& token) {
    return IsCaseFunction(token) && token.ArgumentCount() == 1 && token.GetArgument(0) != nullptr &&
           token.GetArgument(0)->TokenClass == tokenclass::Column;
}

bool IsTextSearchFunction(const TExpToken& token) {
    return token.TokenClass == tokenclass::Function && token.Opcode == opcode::TextSearch;
}

// The argument must have been parsed as a constant. For any other token this goes straight to
// Operand1, which need not be there.
TExpToken& ConstantValueNode(TExpToken& constant) {
    // A constant's node becomes anything else only by that rewrite.
    return constant.TokenClass == tokenclass::Constant ? constant : *constant.Operand1;
}

}  // namespace zeltra
