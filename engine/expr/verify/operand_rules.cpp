/*
 * Holds, as constant tables, which operand types the binary operators, comparisons and casts
 * accept and what type an operator's result has. For an operator the verifier fetches the row with
 * FindBinaryOperatorRule, checks the left operand against it, gets the set for the right operand
 * from SecondValueSet, and then types the node with BinaryResultType and BinaryResultSubType.
 * Tables are searched from the top and the first matching row wins, so the order of rows is part
 * of the rules. A lookup that finds nothing raises no error: it returns nullptr or the type None,
 * and the caller decides what that means.
 */
#include "engine/expr/verify/operand_rules.h"

#include <algorithm>

#include "engine/expr/expression_codes.h"

namespace zeltra {

namespace {

namespace t = fieldtype;
namespace st = fieldsubtype;
using namespace typeset;

// Makes a set by type alone, whatever the subtype. Sets written with two lists also restrict the
// subtype to those in the second list.
constexpr TTypeSet Types(std::initializer_list<uint8_t> types) {
    return TTypeSet::OfTypes(types);
}

// Includes None, so a comparison with an allowed NULL still finds its result row and is typed
// boolean.
constexpr TTypeSet kEveryType{
    Types({t::None, t::String, t::Date, t::Blob, t::Boolean, t::SmallInt, t::Integer, t::Float, t::BCD,
           t::Bytes, t::Time, t::Timestamp, t::Word, t::VarBytes, t::LargeInt})};
// Kept apart from the large integers because the result differs: two of these give an integer,
// while one of them with a large integer gives a large integer.
constexpr TTypeSet kShortIntegers = Types({t::SmallInt, t::Integer, t::Word});
constexpr TTypeSet kIntegers = Types({t::SmallInt, t::Integer, t::Word, t::LargeInt});
constexpr TTypeSet kNumbers = Types({t::SmallInt, t::Integer, t::Float, t::BCD, t::Word, t::LargeInt});
// This set and the next each leave out one number type, since BCD with BCD stays BCD but BCD with
// a float gives a float. The result tables need separate rows for the two.
constexpr TTypeSet kIntegersAndBCD = Types({t::SmallInt, t::Integer, t::BCD, t::Word, t::LargeInt});
constexpr TTypeSet kIntegersAndFloat = Types({t::SmallInt, t::Integer, t::Float, t::Word, t::LargeInt});

// Numbers compare and add with booleans or numbers of any width.
constexpr TTypeSet kBooleanOrNumber{
    {t::Boolean, t::SmallInt, t::Integer, t::Float, t::BCD, t::Word, t::LargeInt},
    {0, st::Money, st::AutoInc}};

// Puts the rows of second behind those of first, at compile time. The shared rows passed as first
// are therefore searched before an operator's own.
template <std::size_t N, std::size_t M>
constexpr std::array<TPairRule, N + M> Join(const std::array<TPairRule, N>& first,
                                            const std::array<TPairRule, M>& second) {
    std::array<TPairRule, N + M> joined{};
    std::ranges::copy(first, joined.begin());
    std::ranges::copy(second, joined.begin() + N);
    return joined;
}

// Shared by =, the orderings and +: a memo row must stand before the row for every BLOB.
constexpr std::array<TPairRule, 3> kTextAndBlobRows = {{
    {Types({t::String}), String, StringOrBlobText},
    {TTypeSet{{t::Blob}, {st::Memo}}, String, StringOrBlobText},
    {Types({t::Blob}), NullOnly, NullOnly},
}};
// After the type of the first operand, a row gives the set for a second operand that is a string
// and then the set for any other. Where the two are equal, as here, the second operand's type
// makes no difference.
constexpr TPairRule kDatesRow = {Types({t::Date, t::Timestamp}), DateOrTimestamp, DateOrTimestamp};
constexpr TPairRule kTimesRow = {Types({t::Time}), Time, Time};

// The left type decides, so the rows are not symmetric: an integer on the left accepts a boolean
// or any number, a boolean on the left only booleans and integers, and a float or BCD only
// numbers.
constexpr auto kEqualityRight =
    Join(kTextAndBlobRows, std::array<TPairRule, 6>{{
                               kDatesRow,
                               {Types({t::Boolean}), BooleanOrInteger, BooleanOrInteger},
                               {kIntegers, kBooleanOrNumber, kBooleanOrNumber},
                               {Types({t::Float, t::BCD}), Numeric, Numeric},
                               {Types({t::Bytes, t::VarBytes}), Bytes, Bytes},
                               kTimesRow,
                           }});

// Bytes are ordered without a check of the right operand.
constexpr auto kOrderingRight = Join(kTextAndBlobRows, std::array<TPairRule, 3>{{
                                                           kDatesRow,
                                                           kTimesRow,
                                                           {kNumbers, Numeric, Numeric},
                                                       }});

// What may be added to an integer on the left. It lets 1 + D pass for a date D, just as D + 1 does
// through the date row below.
constexpr TTypeSet kDateTimeOrNumber{
    {t::Date, t::SmallInt, t::Integer, t::Float, t::BCD, t::Time, t::Timestamp, t::Word, t::LargeInt},
    {0, st::Money, st::AutoInc}};

// A date, time or timestamp takes only integers, so D + 1 passes and D + 1.5 is refused. A float
// on the left takes only numbers and so cannot be added to a date.
constexpr auto kAdditionRight =
    Join(kTextAndBlobRows, std::array<TPairRule, 3>{{
                               {Types({t::Date, t::Time, t::Timestamp}), Integer, Integer},
                               {kIntegers, kDateTimeOrNumber, kDateTimeOrNumber},
                               {Types({t::Float, t::BCD}), Numeric, Numeric},
                           }});

// The right side of a date: another date, which gives a difference, or an integer, which gives a
// date. Times and timestamps are not accepted.
constexpr TTypeSet kDaysFromDate{{t::Date, t::SmallInt, t::Integer, t::Word, t::LargeInt}, {0, st::AutoInc}};
constexpr TTypeSet kTimeOrMilliseconds{{t::SmallInt, t::Integer, t::Time, t::Word, t::LargeInt},
                                       {0, st::AutoInc}};
// A timestamp is the widest case and accepts dates, times and timestamps besides integers. Floats
// and BCD are missing from all three of these sets, so no fraction can be subtracted from a date,
// time or timestamp.
constexpr TTypeSet kFromTimestamp{
    {t::Date, t::SmallInt, t::Integer, t::Time, t::Timestamp, t::Word, t::LargeInt}, {0, st::AutoInc}};

// The number row accepts only numbers on the right, so D - 5 passes for a date D but 5 - D does
// not.
constexpr TPairRule kSubtractionRight[] = {
    {Types({t::Date}), kDaysFromDate, kDaysFromDate},
    {kNumbers, Numeric, Numeric},
    {Types({t::Time}), kTimeOrMilliseconds, kTimeOrMilliseconds},
    {Types({t::Timestamp}), kFromTimestamp, kFromTimestamp},
};

// For these three tables the left type does not matter to the right operand: it has already been
// checked against the operator's own left set, and a single row serves them all.
constexpr TPairRule kLogicalRight[] = {{kEveryType, Boolean, Boolean}};
constexpr TPairRule kNumericRight[] = {{kEveryType, Numeric, Numeric}};
constexpr TPairRule kIntegerRight[] = {{kEveryType, Integer, Integer}};

constexpr TResultTypeRule kBooleanResult[] = {{kEveryType, kEveryType, t::Boolean}};

// Numbers with numbers, shared by +, - and *.
constexpr TResultTypeRule kNumericResults[] = {
    {kShortIntegers, kShortIntegers, t::Integer},    {kShortIntegers, Types({t::Float}), t::Float},
    {kShortIntegers, Types({t::BCD}), t::BCD},       {kShortIntegers, Types({t::LargeInt}), t::LargeInt},
    {Types({t::LargeInt}), kIntegers, t::LargeInt},  {Types({t::LargeInt}), Types({t::Float}), t::Float},
    {Types({t::LargeInt}), Types({t::BCD}), t::BCD}, {Types({t::Float}), kNumbers, t::Float},
    {Types({t::BCD}), kIntegersAndBCD, t::BCD},      {Types({t::BCD}), Types({t::Float}), t::Float},
};

// Only the pairs that involve text, dates or times; numbers with numbers are found in
// kNumericResults, which the operator's row names as its second table. A string joined with a BLOB
// gives a BLOB, in either order.
constexpr TResultTypeRule kAdditionResults[] = {
    {Types({t::String}), Types({t::String}), t::String},
    {Types({t::String}), Types({t::Blob}), t::Blob},
    {Types({t::Blob}), Types({t::String, t::Blob}), t::Blob},
    {Types({t::Date}), kIntegers, t::Date},
    {kIntegers, Types({t::Date}), t::Date},
    {kIntegers, Types({t::Time}), t::Time},
    {kIntegers, Types({t::Timestamp}), t::Timestamp},
    {Types({t::Time}), kIntegers, t::Time},
    {Types({t::Timestamp}), kIntegers, t::Timestamp},
};

// The difference of two dates or two times is an integer, but a timestamp minus a date, time or
// timestamp is a float. Subtracting an integer keeps the left type.
constexpr TResultTypeRule kSubtractionResults[] = {
    {Types({t::Date}), Types({t::Date}), t::Integer},  // days between
    {Types({t::Date}), kIntegers, t::Date},
    {Types({t::Time}), kIntegers, t::Time},
    {Types({t::Time}), Types({t::Time}), t::Integer},  // milliseconds between
    {Types({t::Timestamp}), Types({t::Date, t::Time, t::Timestamp}), t::Float},
    {Types({t::Timestamp}), kIntegers, t::Timestamp},
};

// Two integers divide to a float, even when the quotient is whole: 6 / 2 is typed as a float. BCD
// stays BCD with integers and BCD, and becomes a float with a float.
constexpr TResultTypeRule kDivisionResults[] = {
    {kIntegers, kIntegersAndFloat, t::Float},       {kIntegers, Types({t::BCD}), t::BCD},
    {Types({t::Float}), kNumbers, t::Float},        {Types({t::BCD}), kIntegersAndBCD, t::BCD},
    {Types({t::BCD}), Types({t::Float}), t::Float},
};

// One large integer on either side makes the result a large integer; otherwise it is an integer,
// also for two small integers or words.
constexpr TResultTypeRule kModuloResults[] = {
    {kShortIntegers, kShortIntegers, t::Integer},
    {kShortIntegers, Types({t::LargeInt}), t::LargeInt},
    {Types({t::LargeInt}), kIntegers, t::LargeInt},
};

// Booleans are missing, so they can be tested with = but not with < or >. Bytes are accepted here
// although kOrderingRight has no row for them, which is why their right operand goes unchecked.
constexpr TTypeSet kOrderingLeft{{t::String, t::Date, t::Blob, t::SmallInt, t::Integer, t::Float, t::BCD,
                                  t::Bytes, t::Time, t::Timestamp, t::Word, t::VarBytes, t::LargeInt},
                                 {0, st::Money, st::Memo, st::AutoInc, st::FixedChar, st::GUID}};
// Differs from the ordering set in leaving out the byte types, which cannot be added or joined.
constexpr TTypeSet kAdditionLeft{{t::String, t::Date, t::Blob, t::SmallInt, t::Integer, t::Float, t::BCD,
                                  t::Time, t::Timestamp, t::Word, t::LargeInt},
                                 {0, st::Money, st::Memo, st::AutoInc, st::FixedChar, st::GUID}};

// Short names for the operator rows below, where a bare None or Money says how the result's
// subtype is chosen; the field type is written t::None.
constexpr auto None = ResultSubType::None;
constexpr auto Money = ResultSubType::Money;

// The rule refers to the row tables instead of copying them, so they must remain constants that
// live as long as the program. The empty second result table is simply passed over in the search.
constexpr TBinaryOperatorRule EqualityRule(uint8_t opcode) {
    return {opcode, AnyValue, kEqualityRight, {kBooleanResult, {}}, None, false};
}
constexpr TBinaryOperatorRule OrderingRule(uint8_t opcode) {
    return {opcode, kOrderingLeft, kOrderingRight, {kBooleanResult, {}}, None, false};
}

// Each row gives the left set, the rows for the right operand, up to two result tables searched in
// order, the choice of subtype and whether text is joined. Only addition joins text. AND and OR
// demand booleans; a bare integer passes there only because, in a condition, the verifier has
// already turned it into a comparison with TRUE.
constexpr TBinaryOperatorRule kBinaryOperators[] = {
    EqualityRule(opcode::Equal),
    EqualityRule(opcode::NotEqual),
    OrderingRule(opcode::Greater),
    OrderingRule(opcode::Less),
    OrderingRule(opcode::GreaterOrEqual),
    OrderingRule(opcode::LessOrEqual),
    {opcode::And, Boolean, kLogicalRight, {kBooleanResult, {}}, None, false},
    {opcode::Or, Boolean, kLogicalRight, {kBooleanResult, {}}, None, false},
    {opcode::Add,
     kAdditionLeft,
     kAdditionRight,
     {kAdditionResults, kNumericResults},
     ResultSubType::MemoOrMoney,
     true},
    {opcode::Subtract,
     NumericOrDateTime,
     kSubtractionRight,
     {kSubtractionResults, kNumericResults},
     Money,
     false},
    {opcode::Multiply, Numeric, kNumericRight, {kNumericResults, {}}, Money, false},
    {opcode::Divide, Numeric, kNumericRight, {kDivisionResults, {}}, Money, false},
    {opcode::Mod, Integer, kIntegerRight, {kModuloResults, {}}, None, false},
};

// Close to the rows of =, with a difference for BLOBs: a memo accepts a string or another memo,
// and any other BLOB accepts BLOBs, where = allows only NULL. The memo row must stay ahead of the
// general BLOB row, which would match memos too.
constexpr TPairRule kComparableTypes[] = {
    {Types({t::String}), String, StringOrBlobText},
    {Types({t::Date, t::Timestamp}), DateOrTimestamp, DateOrTimestamp},
    {TTypeSet{{t::Blob}, {st::Memo}}, String, Memo},
    {Types({t::Blob}), Blob, Blob},
    {Types({t::Boolean}), BooleanOrInteger, BooleanOrInteger},
    {kIntegers, kBooleanOrNumber, kBooleanOrNumber},
    {Types({t::Float, t::BCD}), Numeric, Numeric},
    {Types({t::Bytes, t::VarBytes}), Bytes, Bytes},
    {Types({t::Time}), Time, Time},
};

// Leaves out times, since they hold no date, just as kTimeSources leaves out dates. The subtype
// list admits plain and fixed-length strings but no GUIDs.
constexpr TTypeSet kDateSources{{t::String, t::Date, t::Bytes, t::Timestamp, t::VarBytes},
                                {0, st::FixedChar}};
// Accepts strings, bytes, booleans and every number type, but no date, time or timestamp.
constexpr TTypeSet kNumberSources{{t::String, t::Boolean, t::SmallInt, t::Integer, t::Float, t::BCD, t::Bytes,
                                   t::Word, t::VarBytes, t::LargeInt},
                                  {0, st::Money, st::AutoInc, st::FixedChar}};
constexpr TTypeSet kTimeSources{{t::String, t::Bytes, t::Time, t::Timestamp, t::VarBytes},
                                {0, st::FixedChar}};
constexpr TTypeSet kTimestampSources{{t::String, t::Date, t::Bytes, t::Time, t::Timestamp, t::VarBytes},
                                     {0, st::FixedChar}};

// Here the first type is the target of the cast and the second the value being cast. Both sets of
// a row are the same, so a string source gets no special treatment. Targets without a row, such as
// strings and BLOBs, make SecondValueSet return nullptr.
constexpr TPairRule kCastSources[] = {
    {Types({t::Date}), kDateSources, kDateSources},
    {Types({t::Boolean, t::SmallInt, t::Integer, t::Float, t::BCD, t::Word, t::LargeInt}), kNumberSources,
     kNumberSources},
    {Types({t::Time}), kTimeSources, kTimeSources},
    {Types({t::Timestamp}), kTimestampSources, kTimestampSources},
};

// Both operands must match in the order given; trying them the other way round is left to
// BinaryResultType. The pointer leads into the constant tables, not into the local view, so it may
// be returned.
const TResultTypeRule* FindResultRow(const TBinaryOperatorRule& rule, uint8_t left, uint8_t right) {
    for (std::span<const TResultTypeRule> rows : rule.Results) {
        const auto found = std::ranges::find_if(rows, [&](const TResultTypeRule& row) {
            return row.Left.HasType(left) && row.Right.HasType(right);
        });
        if (found != rows.end()) return &*found;
    }
    return nullptr;
}

}  // namespace

// The first operand selects the row by type and subtype, the second only chooses between the row's
// two sets. nullptr means that no row fits the first operand, and callers then leave the second
// unchecked. With the comparable-type rows, a memo followed by a string yields the string set, and
// a memo followed by anything else yields the memo set.
const TTypeSet* SecondValueSet(std::span<const TPairRule> rules, TValueType first, uint8_t secondType) {
    const auto found =
        std::ranges::find_if(rules, [first](const TPairRule& rule) { return rule.First.Contains(first); });
    if (found == rules.end()) return nullptr;
    return secondType == fieldtype::String ? &found->SecondIfString : &found->Second;
}

// nullptr for an opcode that is no binary operator with a row. VerifyExtended counts on the row of
// Equal being present.
const TBinaryOperatorRule* FindBinaryOperatorRule(uint8_t code) {
    const auto found = std::ranges::find_if(
        kBinaryOperators, [code](const TBinaryOperatorRule& rule) { return rule.Opcode == code; });
    return found == std::end(kBinaryOperators) ? nullptr : &*found;
}

uint8_t BinaryResultType(const TBinaryOperatorRule& rule, uint8_t leftType, uint8_t rightType) {
    const TResultTypeRule* row = FindResultRow(rule, leftType, rightType);
    // The swapped search lets a pair be listed in one order only. It does not consider whether the
    // operator is commutative: 5 - D would match the row of D - 5 and be typed a date, so the
    // operands must have been checked first, which refuses that pair.
    if (row == nullptr) row = FindResultRow(rule, rightType, leftType);
    return row == nullptr ? fieldtype::None : row->Result;
}

// Comes into play only where the rule asks for a subtype. The rest give 0, so an auto-increment
// column plus 1 is a plain integer rather than an auto-increment value.
uint8_t BinaryResultSubType(const TBinaryOperatorRule& rule, TValueType left, TValueType right) {
    // Tries the two tests both ways round, so the side on which the BLOB or the money value stands
    // does not matter.
    const auto either = [&](auto&& test, auto&& otherTest) {
        return (test(left) && otherTest(right)) || (test(right) && otherTest(left));
    };
    const auto isBlob = [](TValueType value) { return value.Type == t::Blob; };
    const auto isText = [](TValueType value) { return value.Type == t::String || value.Type == t::Blob; };
    const auto isMoney = [](TValueType value) { return value.SubType == st::Money; };
    const auto isNumber = [](TValueType value) { return Numeric.Contains(value); };
    // Joining a BLOB with text of either kind makes a memo. This applies to addition alone, the
    // one operator whose rule is MemoOrMoney.
    if (rule.SubType == ResultSubType::MemoOrMoney && either(isBlob, isText)) return st::Memo;
    // Money with any number stays money, so a money price times an integer quantity is money, and
    // so is money divided by money. The other operand must be a number: an untyped NULL does not
    // pass this test.
    if (rule.SubType != ResultSubType::None && either(isMoney, isNumber)) return st::Money;
    return 0;
}

std::span<const TPairRule> ComparableTypeRules() {
    return kComparableTypes;
}

std::span<const TPairRule> CastSourceRules() {
    return kCastSources;
}

}  // namespace zeltra
