/*
 * Computes a single operator from operand nodes that are already evaluated and writes into the
 * result node. Constant tables hold the rules of comparisons, arithmetic and signs, and an opcode
 * or type selects the entry. A comparison is reduced to an order, negative, zero or positive,
 * which its entry turns into a truth. ComparisonOutcomes hands out entries of the same table, so a
 * caller that compares by itself follows the same rules.
 */
#include "engine/expr/evaluate/expression_operators.h"

#include <bit>
#include <iterator>
#include <type_traits>

#include "engine/expr/evaluate/operand_values.h"
#include "engine/expr/evaluate/value_arithmetic.h"
#include "engine/expr/evaluate/value_comparison.h"
#include "engine/foundation/values/field_type_codes.h"
#include "engine/foundation/values/numeric.h"

namespace zeltra {

namespace {

// Whether texts are compared at once, before the NULL rules, so that a NULL
// text takes part as the empty text it holds.
enum class TextsFirst : uint8_t { Never, TwoTexts, TextAndUntyped };

// Comparisons with a NULL yield a truth, not a NULL: with one NULL only NotEqual holds, with two
// NULLs Equal, GreaterOrEqual and LessOrEqual hold. These two flags count only where the texts
// have not been compared first.
struct ComparisonOperator {
    uint8_t opcode;
    bool whenLess, whenEqual, whenGreater;
    bool oneNull, bothNull;  // the result when exactly one, respectively both operands are NULL
    TextsFirst textsFirst;
};

// In opcode order, so that a row's comparison finds its entry by its code.
constexpr ComparisonOperator kComparisonOperators[] = {
    {opcode::Equal, false, true, false, false, true, TextsFirst::Never},
    {opcode::NotEqual, true, false, true, true, false, TextsFirst::Never},
    {opcode::Greater, false, false, true, false, false, TextsFirst::TwoTexts},
    {opcode::Less, true, false, false, false, false, TextsFirst::TwoTexts},
    {opcode::GreaterOrEqual, false, true, true, false, true, TextsFirst::TextAndUntyped},
    {opcode::LessOrEqual, true, true, false, false, true, TextsFirst::TextAndUntyped},
};

// FindComparison uses the opcode as an index, so the table must follow the codes without a gap
// from Equal on. The assertion below stops the build when an entry is added or moved out of place.
constexpr bool InOpcodeOrder() {
    for (std::size_t n = 0; n < std::size(kComparisonOperators); ++n)
        if (kComparisonOperators[n].opcode != opcode::Equal + n) return false;
    return true;
}
static_assert(InOpcodeOrder());

const ComparisonOperator* FindComparison(uint8_t code) {
    // A code below Equal gives a negative difference, which the cast turns into a huge index, so
    // the single upper bound rejects codes on both sides.
    const auto place = static_cast<std::size_t>(code - opcode::Equal);
    return place < std::size(kComparisonOperators) ? &kComparisonOperators[place] : nullptr;
}

struct ArithmeticOperator {
    uint8_t opcode;
    bool noNullRuleWithText;  // a text operand joins as the text it holds, NULL or not
    bool zeroDivisorIsNull;
};

constexpr ArithmeticOperator kArithmeticOperators[] = {
    {opcode::Add, true, false},    {opcode::Subtract, false, false}, {opcode::Multiply, false, false},
    {opcode::Divide, false, true}, {opcode::Mod, false, true},
};

// The stored form a unary minus negates and a unary plus copies.
enum class SignedForm : uint8_t { Bits16, Bits32, Bits64, Double, Bcd };

// Types with the same stored form share one way to change the sign. A Word goes with SmallInt, so
// the negated word 1 is 65,535.
struct SignedType {
    uint8_t type;
    SignedForm form;
};

constexpr SignedType kSignedTypes[] = {
    {fieldtype::Date, SignedForm::Bits32},      {fieldtype::Integer, SignedForm::Bits32},
    {fieldtype::Time, SignedForm::Bits32},      {fieldtype::SmallInt, SignedForm::Bits16},
    {fieldtype::Word, SignedForm::Bits16},      {fieldtype::Float, SignedForm::Double},
    {fieldtype::Timestamp, SignedForm::Double}, {fieldtype::LargeInt, SignedForm::Bits64},
    {fieldtype::BCD, SignedForm::Bcd},
};

template <typename Table>
auto FindByOpcode(const Table& table, uint8_t code) -> decltype(&table[0]) {
    for (const auto& entry : table)
        if (entry.opcode == code) return &entry;
    return nullptr;
}

// Only the sign of the order counts, so -3 and -1 both select whenLess.
bool Holds(const ComparisonOperator& op, int order) {
    return order < 0 ? op.whenLess : (order == 0 ? op.whenEqual : op.whenGreater);
}

// Under Less, a NULL text against 'a' is true by the order of the texts, where the NULL rule would
// say false. The first operand must be the text; an untyped first operand is left to the NULL
// rules.
bool ComparesTextsFirst(const ComparisonOperator& op, const TExpToken& a, const TExpToken& b) {
    if (KindOf(a) != ValueKind::Text) return false;
    if (KindOf(b) == ValueKind::Text) return op.textsFirst != TextsFirst::Never;
    return KindOf(b) == ValueKind::None && op.textsFirst == TextsFirst::TextAndUntyped;
}

// A column against a constant of its type, the comparison of most
// conditions: neither NULL, compared in their own type. False, nothing
// written, for any other pair.
bool WroteSameTypeComparison(const ComparisonOperator& op, const TExpToken& a, const TExpToken& b,
                             TExpToken& result) {
    if (a.IsNull || b.IsNull) return false;
    const std::optional<int> order = CompareSameTypeValues(a, b);
    if (!order) return false;
    WriteTruth(result, Holds(op, *order));
    return true;
}

// The order of the steps carries the rules: same-type values need no NULL rule because that path
// declines NULLs, and texts must come before the NULL rules, which would otherwise decide for
// them.
void EvaluateComparison(const ComparisonOperator& op, const TExpToken& a, const TExpToken& b,
                        const TextOrder& text, TExpToken& result) {
    if (WroteSameTypeComparison(op, a, b, result)) return;
    if (ComparesTextsFirst(op, a, b)) return WriteTruth(result, Holds(op, CompareTextValues(a, b, text)));
    if (a.IsNull || b.IsNull) return WriteTruth(result, a.IsNull && b.IsNull ? op.bothNull : op.oneNull);
    bool equality = op.opcode == opcode::Equal || op.opcode == opcode::NotEqual;
    std::optional<int> order =
        CompareValues(a, b, text, equality ? CompareScope::Equality : CompareScope::Order);
    // Without an order the result keeps what it held, which is why the evaluator's Compares writes
    // FALSE before it calls.
    if (order) WriteTruth(result, Holds(op, *order));
}

void EvaluateArithmetic(const ArithmeticOperator& op, const TExpToken& a, const TExpToken& b,
                        TExpToken& result) {
    bool textOperand = KindOf(a) == ValueKind::Text || KindOf(b) == ValueKind::Text;
    // Only Add has the exception for texts: a NULL number plus a text still goes on to the
    // computation, while a NULL number plus a number gives NULL.
    if ((a.IsNull || b.IsNull) && !(op.noNullRuleWithText && textOperand)) {
        result.IsNull = true;
        return ZeroValue(result);
    }
    // Has to follow the NULL rule: Divide and Mod have no exception for texts, so the divisor
    // tested here is not NULL.
    if (op.zeroDivisorIsNull && IsZeroDivisor(b)) {
        result.IsNull = true;
        return;
    }
    ComputeArithmetic(op.opcode, a, b, result);
}

template <typename Bits>
void NegateOrCopyBits(const TExpToken& operand, TExpToken& result, bool negate) {
    // Read and written at the stored width, so a SmallInt of -32,768 negates to -32,768 again
    // without an error.
    auto bits = ReadValue<Bits>(operand);
    // Negated as unsigned, so the smallest value wraps to itself.
    WriteValue<Bits>(result, negate ? static_cast<Bits>(Bits{0} - bits) : bits);
}

void ApplySign(SignedForm form, const TExpToken& operand, TExpToken& result, bool negate) {
    switch (form) {
        case SignedForm::Bits16:
            return NegateOrCopyBits<uint16_t>(operand, result, negate);
        case SignedForm::Bits32:
            return NegateOrCopyBits<uint32_t>(operand, result, negate);
        case SignedForm::Bits64:
            return NegateOrCopyBits<uint64_t>(operand, result, negate);
        // The sign bit is flipped in the stored bits, with no floating-point operation that could
        // raise: a NaN passes through, and 0 becomes -0.
        case SignedForm::Double: {
            constexpr uint64_t kSignBit = uint64_t{1} << 63;
            auto bits = ReadValue<uint64_t>(operand);
            return WriteValue<uint64_t>(result, negate ? bits ^ kSignBit : bits);
        }
        case SignedForm::Bcd: {
            int64_t raw = BcdValue(operand).raw;
            // Negated in 128 bits, since the smallest raw value has no positive counterpart in 64;
            // CheckedRaw is given 9,223,372,036,854,775,808 and not a wrapped number.
            if (negate) raw = CheckedRaw(-static_cast<__int128>(raw));
            return WriteBcd(result, rtl::Currency::FromRaw(raw), operand.Scale);
        }
    }
}

}  // namespace

void EvaluateUnaryOperator(uint8_t Opcode, const TExpToken& Operand, TExpToken& Result) {
    // NOT is settled before the NULL test, so a NULL operand counts by the 16 bits it holds, and
    // the result is not marked NULL here.
    if (Opcode == opcode::Not) return WriteValue<uint16_t>(Result, ReadValue<uint16_t>(Operand) == 0 ? 1 : 0);
    if (Opcode != opcode::Negate && Opcode != opcode::UnaryPlus) return;
    if (Operand.IsNull) {
        Result.IsNull = true;
        return;
    }
    // An operand type missing from the table ends the loop with nothing written to Result.
    for (const SignedType& entry : kSignedTypes)
        if (entry.type == Operand.DataType)
            return ApplySign(entry.form, Operand, Result, Opcode == opcode::Negate);
}

void EvaluateBinaryOperator(uint8_t Opcode, const TExpToken& Operand1, const TExpToken& Operand2,
                            int32_t Locale, TExpToken& Result) {
    if (const ComparisonOperator* op = FindComparison(Opcode)) {
        // Only the locale is passed on; a partial length or a disregard of case comes in through
        // EvaluateStringComparison.
        EvaluateComparison(*op, Operand1, Operand2, TextOrder{.Locale = Locale}, Result);
    } else if (Opcode == opcode::And || Opcode == opcode::Or) {
        // Both operands are read whatever the first one says, so both must have been evaluated.
        // EvaluateBinary arrives here only when the first did not decide. The NULL flags are not
        // consulted.
        bool first = ReadValue<uint16_t>(Operand1) != 0, second = ReadValue<uint16_t>(Operand2) != 0;
        WriteTruth(Result, Opcode == opcode::And ? first && second : first || second);
    } else if (const ArithmeticOperator* op = FindByOpcode(kArithmeticOperators, Opcode)) {
        EvaluateArithmetic(*op, Operand1, Operand2, Result);
    }
    NormalizeBooleanResult(Result);
}

// False means that Result is untouched, so the caller can go on to the full operators with the
// same nodes.
bool EvaluateSameTypeComparison(uint8_t Opcode, const TExpToken& Operand1, const TExpToken& Operand2,
                                TExpToken& Result) {
    const ComparisonOperator* op = FindComparison(Opcode);
    if (op == nullptr || !WroteSameTypeComparison(*op, Operand1, Operand2, Result)) return false;
    NormalizeBooleanResult(Result);
    return true;
}

// The outcome for two NULLs is not passed on, so a caller cannot decide such a pair from this
// answer.
std::optional<TComparisonOutcomes> ComparisonOutcomes(uint8_t Opcode) {
    const ComparisonOperator* op = FindComparison(Opcode);
    if (op == nullptr) return std::nullopt;
    return TComparisonOutcomes{.WhenLess = op->whenLess,
                               .WhenEqual = op->whenEqual,
                               .WhenGreater = op->whenGreater,
                               .WhenOneNull = op->oneNull};
}

void EvaluateStringComparison(uint8_t Opcode, uint16_t PartialLength, bool CaseInsensitive,
                              const TExpToken& Operand1, const TExpToken& Operand2, TExpToken& Result,
                              int32_t Locale) {
    if (Opcode == opcode::Equal || Opcode == opcode::NotEqual) {
        TextOrder text{.Locale = Locale, .MaxLength = PartialLength, .IgnoreCase = CaseInsensitive};
        // The lookup cannot fail here, as both opcodes admitted by the test are in the table. The
        // NULL rules apply as in a plain comparison, since Equal and NotEqual never compare texts
        // ahead of them.
        EvaluateComparison(*FindComparison(Opcode), Operand1, Operand2, text, Result);
    }
    NormalizeBooleanResult(Result);
}

}  // namespace zeltra
