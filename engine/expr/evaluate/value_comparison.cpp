/*
 * Orders two operand values, first by the inline same-type path and, when that has no answer, by
 * an ordered table of kind pairs. The rule found names the common form in which both sides are
 * read, such as extended floats, ten-thousandths or truth values. An empty result means the pair
 * cannot be compared in the scope asked for, which differs from a 1 for unequal values.
 */
#include "engine/expr/evaluate/value_comparison.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <type_traits>

#include "engine/expr/evaluate/operand_values.h"
#include "engine/foundation/values/byte_helpers.h"
#include "engine/foundation/values/field_type_codes.h"
#include "engine/foundation/text/locale_compare.h"
#include "platform/rtl/currency.h"
#include "platform/rtl/exceptions.h"

namespace zeltra {

namespace {

enum class Comparison : uint8_t { Texts, Numbers, TenThousandths, Truths, Bytes, Unequal };

// widest is the most a rule can answer. Order serves both scopes, while Equality is refused when
// the caller asks for an order.
struct ComparisonRule {
    KindSet left;
    KindSet right;
    bool eitherOrder;
    CompareScope widest;
    Comparison how;
};

constexpr KindSet kAnyKind = 0xFFFF;

// The first rule whose kinds hold the pair decides.
constexpr ComparisonRule kComparisonRules[] = {
    {Kinds(ValueKind::Text), Kinds(ValueKind::Text), false, CompareScope::Order, Comparison::Texts},
    // Whole numbers are exact as extended floats, so one reading orders every pair of them and floats.
    {ValueKind::Whole | ValueKind::Float, ValueKind::Whole | ValueKind::Float, false, CompareScope::Order,
     Comparison::Numbers},
    {ValueKind::Whole | ValueKind::Float | ValueKind::Bcd, Kinds(ValueKind::Bcd), true, CompareScope::Order,
     Comparison::TenThousandths},
    // A date stands for its midnight, counted in milliseconds as a timestamp is.
    {ValueKind::Date | ValueKind::Timestamp, ValueKind::Date | ValueKind::Timestamp, false,
     CompareScope::Order, Comparison::Numbers},
    {Kinds(ValueKind::Time), Kinds(ValueKind::Time), false, CompareScope::Order, Comparison::Numbers},
    {Kinds(ValueKind::Boolean), ValueKind::Boolean | ValueKind::Whole, true, CompareScope::Equality,
     Comparison::Truths},
    {Kinds(ValueKind::Bytes), Kinds(ValueKind::Bytes), false, CompareScope::Order, Comparison::Bytes},
    // A value without a type that is not NULL equals nothing.
    {Kinds(ValueKind::None), kAnyKind, true, CompareScope::Equality, Comparison::Unequal},
};

// A match in the other order does not swap the operands, so the sign of the result still tells A
// against B.
const ComparisonRule* FindRule(ValueKind a, ValueKind b) {
    for (const ComparisonRule& rule : kComparisonRules) {
        if (Holds(rule.left, a) && Holds(rule.right, b)) return &rule;
        if (rule.eitherOrder && Holds(rule.left, b) && Holds(rule.right, a)) return &rule;
    }
    return nullptr;
}

// A BCD as its raw value; any other number as its value x 10,000.
long double TenThousandthsOf(const TExpToken& token) {
    // Both sides meet in one unit: a BCD 1.5 has the raw value 15,000, and a float 1.5 becomes
    // 15,000 as well.
    if (KindOf(token) == ValueKind::Bcd) return static_cast<long double>(BcdValue(token).raw);
    return ExtendedValue(token) * rtl::Currency::kScale;
}

// Reducing each side to true or false first makes a TRUE stored as 0xFFFF equal to one stored as
// 1, and to an integer 5.
bool TruthOf(const TExpToken& token) {
    return KindOf(token) == ValueKind::Boolean ? ReadValue<uint16_t>(token) != 0 : WholeValue(token) != 0;
}

// Over operand A's size; bytes beyond B's buffer never take part.
int CompareByteValues(const TExpToken& a, const TExpToken& b) {
    std::span<const uint8_t> left = a.ValueBytes();
    if (left.empty()) return 0;
    if (b.Value() == nullptr) return 1;
    // CompareBytes is given a 16-bit count, so the length is capped before the cast; 65,536 would
    // otherwise turn into 0 and compare nothing.
    auto count = static_cast<uint16_t>(std::min<std::size_t>({left.size(), b.BufferCapacity(), UINT16_MAX}));
    return CompareBytes(left.data(), b.Value(), count, false);
}

}  // namespace

namespace detail {

// Without this, OrderOf would find a NaN neither smaller nor greater and report it as equal.
void RaiseUnorderedComparison() {
    throw rtl::EInvalidOp("Invalid floating point operation");
}

}  // namespace detail

int CompareTextValues(const TExpToken& A, const TExpToken& B, const TextOrder& Text) {
    return LocaleCompareTexts(Text.Locale, TextValue(A), TextValue(B), Text.MaxLength, Text.IgnoreCase);
}

std::optional<int> CompareValues(const TExpToken& A, const TExpToken& B, const TextOrder& Text,
                                 CompareScope Scope) {
    // Scope need not be checked first, since the kinds answered here all have an order. Texts,
    // booleans and raw bytes of one type come back empty and go on to the table.
    if (const std::optional<int> order = CompareSameTypeValues(A, B)) return order;
    const ComparisonRule* rule = FindRule(KindOf(A), KindOf(B));
    if (rule == nullptr || (Scope == CompareScope::Order && rule->widest == CompareScope::Equality))
        return std::nullopt;
    switch (rule->how) {
        case Comparison::Texts:
            return CompareTextValues(A, B, Text);
        case Comparison::Numbers:
            return OrderOf(ExtendedValue(A), ExtendedValue(B));
        case Comparison::TenThousandths:
            return OrderOf(TenThousandthsOf(A), TenThousandthsOf(B));
        case Comparison::Truths:
            // The 1 says only that the truths differ, not that A is greater, which is why this
            // rule is limited to Equality.
            return TruthOf(A) == TruthOf(B) ? 0 : 1;
        case Comparison::Bytes:
            return CompareByteValues(A, B);
        case Comparison::Unequal:
            return 1;
    }
    return std::nullopt;
}

}  // namespace zeltra
