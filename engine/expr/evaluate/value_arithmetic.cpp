/*
 * Turns an opcode and two operand nodes into a value in the result node's buffer. The opcode
 * becomes one bit, the operand kinds are looked up with it in an ordered rule table, and the rule
 * found names one of six ways to compute, each with its own number form. ComputeArithmetic reads
 * the operands through the operand_values routines and writes through them too, so a result buffer
 * that is too small drops a number or cuts a text short. Nothing here looks at NULL flags or tests
 * a divisor before dividing, so IsZeroDivisor has to be asked first.
 */
#include "engine/expr/evaluate/value_arithmetic.h"

#include <algorithm>
#include <span>
#include <string_view>
#include <type_traits>

#include "engine/expr/evaluate/operand_values.h"
#include "engine/foundation/values/field_type_codes.h"
#include "engine/foundation/values/numeric.h"
#include "platform/rtl/currency.h"

namespace zeltra {

namespace {

using OperatorSet = uint8_t;
// One bit per operator, so that a rule can list several and FindRule can test them with a single
// AND.
constexpr OperatorSet kPlus = 1;
constexpr OperatorSet kMinus = 2;
constexpr OperatorSet kTimes = 4;
constexpr OperatorSet kDivide = 8;
constexpr OperatorSet kModulo = 16;
constexpr OperatorSet kFourOperators = kPlus | kMinus | kTimes | kDivide;

// An opcode outside the five gives 0, which shares no bit with any rule, so ComputeArithmetic then
// finds no rule and writes nothing.
OperatorSet OperatorOf(uint8_t opcode) {
    switch (opcode) {
        case opcode::Add:
            return kPlus;
        case opcode::Subtract:
            return kMinus;
        case opcode::Multiply:
            return kTimes;
        case opcode::Divide:
            return kDivide;
        case opcode::Mod:
            return kModulo;
        default:
            return 0;
    }
}

enum class Arithmetic : uint8_t {
    Concatenate,   // the two texts joined
    Whole,         // 32 bits, or 64 when either is a large integer; wraps
    Extended,      // extended floats: numbers as themselves, dates and times as milliseconds
    Fixed,         // exact fixed point, stored as BCD
    FloatWithBcd,  // extended floats, the BCD through its raw value
    Stored32,      // the stored 32 bits of dates and times with the low 32 bits of an integer; wraps
};

// eitherOrder lets the kinds match the other way round, but it never swaps the operands. A float
// divided by an integer and an integer divided by a float share one rule, and each still divides A
// by B.
struct ArithmeticRule {
    OperatorSet operators;
    KindSet left;
    KindSet right;
    bool eitherOrder;
    Arithmetic how;
};

// The first rule whose operators and kinds hold the operation decides.
constexpr ArithmeticRule kArithmeticRules[] = {
    {kPlus, Kinds(ValueKind::Text), Kinds(ValueKind::Text), false, Arithmetic::Concatenate},
    {kPlus | kMinus | kTimes | kModulo, Kinds(ValueKind::Whole), Kinds(ValueKind::Whole), false,
     Arithmetic::Whole},
    {kDivide, Kinds(ValueKind::Whole), Kinds(ValueKind::Whole), false, Arithmetic::Extended},
    {kFourOperators, ValueKind::Whole | ValueKind::Float, Kinds(ValueKind::Float), true,
     Arithmetic::Extended},
    {kFourOperators, ValueKind::Whole | ValueKind::Bcd, Kinds(ValueKind::Bcd), true, Arithmetic::Fixed},
    {kFourOperators, Kinds(ValueKind::Float), Kinds(ValueKind::Bcd), true, Arithmetic::FloatWithBcd},
    {kPlus, ValueKind::Date | ValueKind::Time, Kinds(ValueKind::Whole), true, Arithmetic::Stored32},
    {kPlus, Kinds(ValueKind::Timestamp), Kinds(ValueKind::Whole), true, Arithmetic::Extended},
    {kMinus, Kinds(ValueKind::Date), ValueKind::Date | ValueKind::Whole, false, Arithmetic::Stored32},
    {kMinus, Kinds(ValueKind::Time), ValueKind::Time | ValueKind::Whole, false, Arithmetic::Stored32},
    {kMinus, Kinds(ValueKind::Timestamp),
     ValueKind::Date | ValueKind::Time | ValueKind::Timestamp | ValueKind::Whole, false,
     Arithmetic::Extended},
};

// Null means the pair has no computation. An integer minus a date ends here: the subtraction rule
// for dates wants the date on the left and does not allow the other order, while date plus integer
// is accepted both ways.
const ArithmeticRule* FindRule(OperatorSet op, ValueKind a, ValueKind b) {
    for (const ArithmeticRule& rule : kArithmeticRules) {
        if ((rule.operators & op) == 0) continue;
        if (Holds(rule.left, a) && Holds(rule.right, b)) return &rule;
        if (rule.eitherOrder && Holds(rule.left, b) && Holds(rule.right, a)) return &rule;
    }
    return nullptr;
}

void Concatenate(const TExpToken& a, const TExpToken& b, TExpToken& result) {
    std::string_view first = TextValue(a), second = TextValue(b);
    std::span<uint8_t> out = WritableBytes(result);
    if (out.empty()) return;
    // One byte is kept for the closing zero. With 8 bytes of room for "abcde" and "xyz", 7 are
    // usable: the first text takes 5, the second gets the remaining 2, and the result is "abcdexy"
    // and the zero.
    std::size_t room = out.size() - 1;
    std::size_t firstLength = std::min(first.size(), room);
    std::copy_n(first.begin(), firstLength, out.begin());
    std::size_t secondLength = std::min(second.size(), room - firstLength);
    std::copy_n(second.begin(), secondLength, out.begin() + firstLength);
    out[firstLength + secondLength] = 0;
}

// Computed on the unsigned type, where overflow is defined to wrap.
template <typename Signed>
Signed Wrapped(OperatorSet op, Signed a, Signed b) {
    using Unsigned = std::make_unsigned_t<Signed>;
    switch (op) {
        case kPlus:
            return static_cast<Signed>(static_cast<Unsigned>(a) + static_cast<Unsigned>(b));
        case kMinus:
            return static_cast<Signed>(static_cast<Unsigned>(a) - static_cast<Unsigned>(b));
        case kTimes:
            return static_cast<Signed>(static_cast<Unsigned>(a) * static_cast<Unsigned>(b));
        // Only MOD is left here, since the rule table sends whole-number division to the extended
        // form. A divisor of 0 must not reach this line, because the remainder would be undefined.
        default:
            // The smallest value MOD -1 traps in hardware; its wrapped remainder is 0.
            return b == -1 ? 0 : a % b;
    }
}

// The width follows the operands' declared types, not the size of their values. 2,147,483,647 + 1
// gives -2,147,483,648 for two 32-bit integers but 2,147,483,648 once either side is a large
// integer. The result buffer needs 8 bytes in that second case, or the write is dropped.
void ComputeWhole(OperatorSet op, const TExpToken& a, const TExpToken& b, TExpToken& result) {
    if (a.DataType == fieldtype::LargeInt || b.DataType == fieldtype::LargeInt)
        return WriteValue<int64_t>(result, Wrapped<int64_t>(op, WholeValue(a), WholeValue(b)));
    WriteValue<int32_t>(result, Wrapped<int32_t>(op, static_cast<int32_t>(WholeValue(a)),
                                                 static_cast<int32_t>(WholeValue(b))));
}

// Two integers divide here as well, so 7 / 2 gives 3.5 rather than 3.
long double Extended(OperatorSet op, long double a, long double b) {
    switch (op) {
        case kPlus:
            return a + b;
        case kMinus:
            return a - b;
        case kTimes:
            return a * b;
        default:
            return a / b;
    }
}

// An integer counts whole units, a BCD ten-thousandths (its raw value).
struct FixedOperand {
    __int128 count;
    bool tenThousandths;
};

FixedOperand FixedOf(const TExpToken& token) {
    if (KindOf(token) == ValueKind::Bcd) return {BcdValue(token).raw, true};
    return {WholeValue(token), false};
}

// Addition and subtraction need both sides in the same unit: an integer 3 becomes 30,000 before it
// meets a BCD 1.5, which is 15,000.
__int128 RawOf(FixedOperand x) {
    return x.tenThousandths ? x.count : x.count * rtl::Currency::kScale;
}

// Exact in 128 bits; only the final rounding to a whole raw value loses anything.
__int128 ExactRaw(OperatorSet op, FixedOperand a, FixedOperand b) {
    constexpr __int128 kScale = rtl::Currency::kScale;
    switch (op) {
        case kPlus:
            return RawOf(a) + RawOf(b);
        case kMinus:
            return RawOf(a) - RawOf(b);
        // Two BCDs multiply to a count scaled twice, so one scale is divided out: 1.5 x 2.25 is
        // 15,000 x 22,500 = 337,500,000, then 33,750, which is 3.375. With one integer the product
        // is already a raw value: 15,000 x 3 = 45,000.
        case kTimes: {
            __int128 product = a.count * b.count;
            return a.tenThousandths && b.tenThousandths ? DivideRounded(product, kScale) : product;
        }
        default: {
            // The numerator is scaled so that the quotient counts ten-thousandths.
            __int128 scale = kScale;
            // A BCD divisor brings a scale to cancel, and a BCD numerator already carries one. 3 /
            // 1.5 is 3 x 100,000,000 / 15,000 = 20,000, or 2.0; 1.5 / 2 is 15,000 x 1 / 2 = 7,500,
            // or 0.75. Multiplying before dividing keeps the fraction that integer division would
            // drop.
            if (b.tenThousandths) scale *= kScale;
            if (a.tenThousandths) scale /= kScale;
            return DivideRounded(a.count * scale, b.count);
        }
    }
}

// The result takes the left operand's scale when that is a BCD, otherwise the right one's. The
// Fixed rule guarantees that at least one side is a BCD, so the scale never comes from two
// integers.
void ComputeFixed(OperatorSet op, const TExpToken& a, const TExpToken& b, TExpToken& result) {
    uint8_t scale = KindOf(a) == ValueKind::Bcd ? a.Scale : b.Scale;
    int64_t raw = CheckedRaw(ExactRaw(op, FixedOf(a), FixedOf(b)));
    WriteBcd(result, rtl::Currency::FromRaw(raw), scale);
}

// Both operands as ten-thousandths: the BCD's raw value and the float x 10,000.
long double FloatWithBcd(OperatorSet op, const TExpToken& a, const TExpToken& b) {
    constexpr long double kScale = rtl::Currency::kScale;
    auto tenThousandths = [](const TExpToken& token) {
        return KindOf(token) == ValueKind::Bcd ? static_cast<long double>(BcdValue(token).raw)
                                               : ExtendedValue(token) * kScale;
    };
    long double x = tenThousandths(a), y = tenThousandths(b);
    switch (op) {
        case kPlus:
            return (x + y) / kScale;
        case kMinus:
            return (x - y) / kScale;
        // The product carries both scales, so both are divided out: 2.5 x 1.5 is 25,000 x 15,000 =
        // 375,000,000, then 3.75. In a quotient they cancel, which is why division needs no
        // correction.
        case kTimes:
            return x * y / kScale / kScale;
        default:
            return x / y;
    }
}

// Only addition and subtraction reach this, by the rule table. Unsigned arithmetic makes overflow
// wrap instead of being undefined, and a large integer takes part with its low 32 bits alone.
void ComputeStored32(OperatorSet op, const TExpToken& a, const TExpToken& b, TExpToken& result) {
    auto x = static_cast<uint32_t>(Stored32Value(a)), y = static_cast<uint32_t>(Stored32Value(b));
    WriteValue<int32_t>(result, static_cast<int32_t>(op == kPlus ? x + y : x - y));
}

}  // namespace

void ComputeArithmetic(uint8_t Opcode, const TExpToken& A, const TExpToken& B, TExpToken& Result) {
    OperatorSet op = OperatorOf(Opcode);
    const ArithmeticRule* rule = FindRule(op, KindOf(A), KindOf(B));
    // The result node keeps whatever its buffer held before, so a caller cannot tell from the
    // value that nothing was computed.
    if (rule == nullptr) return;
    switch (rule->how) {
        case Arithmetic::Concatenate:
            return Concatenate(A, B, Result);
        case Arithmetic::Whole:
            return ComputeWhole(op, A, B, Result);
        case Arithmetic::Extended:
            return WriteDouble(Result, Extended(op, ExtendedValue(A), ExtendedValue(B)));
        case Arithmetic::Fixed:
            return ComputeFixed(op, A, B, Result);
        case Arithmetic::FloatWithBcd:
            return WriteDouble(Result, FloatWithBcd(op, A, B));
        case Arithmetic::Stored32:
            return ComputeStored32(op, A, B, Result);
    }
}

// A divisor without a buffer reads as zero and counts as one, and a float -0.0 equals 0.0 and
// counts too. Kinds that no division rule accepts give false, because ComputeArithmetic would not
// divide by them.
bool IsZeroDivisor(const TExpToken& Divisor) {
    switch (KindOf(Divisor)) {
        case ValueKind::Whole:
            return WholeValue(Divisor) == 0;
        case ValueKind::Float:
            return ReadValue<double>(Divisor) == 0.0;
        case ValueKind::Bcd:
            return BcdValue(Divisor).raw == 0;
        default:
            return false;
    }
}

}  // namespace zeltra
