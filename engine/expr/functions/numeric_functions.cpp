// The numeric functions. A NULL argument gives NULL (RAND aside), and float
// results are computed in extended precision and stored as doubles.
//
// ACOS, ASIN, COT, EXP, LOG and LOG10 give NULL where they have no value: an
// argument outside the function's domain, a division by zero or a result
// beyond the double range, each found by a check before or after computing.
// The other functions raise there as the floating-point unit would: SQRT of a
// negative number and any NaN result EInvalidOp, a result beyond the double
// range EOverflow, CEILING and FLOOR beyond the 64-bit range EInvalidOp.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <numbers>
#include <optional>
#include <span>

#include "engine/expr/evaluate/expression_operators.h"
#include "engine/expr/evaluate/function_evaluation.h"
#include "engine/expr/evaluate/operand_values.h"
#include "engine/expr/functions/random_source.h"
#include "engine/foundation/values/field_type_codes.h"
#include "engine/foundation/values/numeric.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/rounding.h"

namespace zeltra {

namespace {

long double FloatOf(const TExpToken& value) {
    return ExpressionValueAsFloat(value.DataType, value.Value());
}

// Arguments 0 to count - 1 evaluated; false, with the node NULL, when one is NULL.
bool EvaluateNonNull(TExpToken& node, std::size_t count, const TEvaluation& evaluation) {
    bool anyNull = false;
    for (std::size_t i = 0; i < count; ++i) anyNull |= EvaluatedArgument(node, i, evaluation).IsNull;
    if (anyNull) MakeNull(node);
    return !anyNull;
}

bool FitsDouble(long double value) {
    return std::isfinite(value) && std::fabs(value) <= DBL_MAX;
}

// The functions that give NULL where they have no value.
std::optional<long double> GuardedFunction(uint8_t code, long double x) {
    long double result = 0;
    switch (code) {
        case opcode::ACos:
        case opcode::ASin:
            if (std::fabs(x) > 1) return std::nullopt;
            result = code == opcode::ACos ? std::acos(x) : std::asin(x);
            break;
        case opcode::Cot: {
            long double tangent = std::tan(x);
            if (tangent == 0) return std::nullopt;
            result = 1 / tangent;
            break;
        }
        case opcode::Exp:
            result = std::exp(x);
            break;
        case opcode::Log:
        case opcode::Log10:
            if (!(x > 0)) return std::nullopt;
            result = code == opcode::Log ? std::log(x) : std::log10(x);
            break;
        default:
            return std::nullopt;
    }
    if (!FitsDouble(result)) return std::nullopt;
    return result;
}

constexpr uint8_t kGuardedFunctions[] = {opcode::ACos, opcode::ASin, opcode::Cot,
                                         opcode::Exp,  opcode::Log,  opcode::Log10};
constexpr uint8_t kPlainFunctions[] = {opcode::ATan,    opcode::Cos,     opcode::Sin, opcode::Tan,
                                       opcode::Degrees, opcode::Radians, opcode::Sqrt};

bool Lists(std::span<const uint8_t> codes, uint8_t code) {
    return std::ranges::find(codes, code) != codes.end();
}

// The functions of one float whose failures pass to the caller.
std::optional<long double> PlainFunction(uint8_t code, long double x) {
    switch (code) {
        case opcode::ATan:
            return std::atan(x);
        case opcode::Cos:
            return std::cos(x);
        case opcode::Sin:
            return std::sin(x);
        case opcode::Tan:
            return std::tan(x);
        case opcode::Degrees:
            return x * 180 / std::numbers::pi_v<long double>;
        case opcode::Radians:
            return x * std::numbers::pi_v<long double> / 180;
        case opcode::Sqrt:
            if (x < 0) throw rtl::EInvalidOp("Invalid floating point operation");
            return std::sqrt(x);
        default:
            return std::nullopt;
    }
}

void Absolute(TExpToken& node, const TExpToken& value) {
    switch (value.DataType) {
        case fieldtype::SmallInt:
        case fieldtype::Integer:
        case fieldtype::LargeInt: {
            // Negated as unsigned, so the smallest value stays itself, as the hardware leaves it.
            const int64_t whole = WholeValue(value);
            const auto magnitude =
                whole < 0 ? uint64_t{0} - static_cast<uint64_t>(whole) : static_cast<uint64_t>(whole);
            return WriteWholeResult(node, static_cast<int64_t>(magnitude));
        }
        case fieldtype::Word:
            return WriteWholeResult(node, WholeValue(value));
        case fieldtype::Float:
            return WriteDouble(node, std::fabs(FloatOf(value)));
        case fieldtype::BCD: {
            const int64_t raw = BcdValue(value).raw;
            return WriteBcd(node,
                            rtl::Currency::FromRaw(raw < 0 ? CheckedRaw(-static_cast<__int128>(raw)) : raw),
                            value.Scale);
        }
        default:
            return;
    }
}

// ROUND and TRUNCATE: whole numbers are copied unchanged.
void RoundOrTruncate(TExpToken& node, const TEvaluation& evaluation) {
    if (!EvaluateNonNull(node, 1, evaluation)) return;
    const TExpToken& value = Argument(node, 0);
    TExpToken* places = node.GetArgument(1);
    if (places != nullptr) EvaluateExpression(*places, evaluation);
    // The places are taken as a byte: 258 places are 2.
    const auto decimals = static_cast<uint8_t>(places != nullptr ? CountOf(*places) : 0);
    const bool round = node.Opcode == opcode::Round;
    switch (KindOf(value)) {
        case ValueKind::Float:
            return WriteDouble(
                node, round ? RoundFloat(decimals, FloatOf(value)) : TruncateFloat(decimals, FloatOf(value)));
        case ValueKind::Bcd:
            return round ? WriteBcd(node, RoundCurrency(decimals, BcdValue(value)), node.Scale)
                         : WriteBcd(node, TruncateCurrency(decimals, BcdValue(value)), value.Scale);
        case ValueKind::Whole:
            return WriteWholeResult(node, WholeValue(value));
        default:
            return;
    }
}

// CEILING and FLOOR: a large integer, checked against its range.
void Bound(TExpToken& node, const TExpToken& value) {
    const long double x = FloatOf(value);
    WriteValue<int64_t>(node,
                        rtl::TruncToInt64(node.Opcode == opcode::Ceiling ? std::ceil(x) : std::floor(x)));
}

void Random(TExpToken& node, const TEvaluation& evaluation) {
    TExpToken* range = node.GetArgument(0);
    if (range != nullptr) EvaluateExpression(*range, evaluation);
    if (range == nullptr || range->IsNull) return WriteDouble(node, RandomFraction());
    WriteDouble(node, RandomBelow(CountOf(*range)));
}

void Sign(TExpToken& node, const TExpToken& value) {
    const long double x = FloatOf(value);
    WriteWholeResult(node, x < 0 ? -1 : (x > 0 ? 1 : 0));
}

bool EvaluateOneFloatFunction(TExpToken& node, const TEvaluation& evaluation) {
    const bool guarded = Lists(kGuardedFunctions, node.Opcode);
    if (!guarded && !Lists(kPlainFunctions, node.Opcode)) return false;
    if (!EvaluateNonNull(node, 1, evaluation)) return true;
    const long double x = FloatOf(Argument(node, 0));
    const std::optional<long double> result =
        guarded ? GuardedFunction(node.Opcode, x) : PlainFunction(node.Opcode, x);
    if (result)
        WriteDouble(node, *result);
    else
        MakeNull(node);
    return true;
}

}  // namespace

bool EvaluateNumericFunction(TExpToken& node, const TEvaluation& evaluation) {
    switch (node.Opcode) {
        case opcode::Abs:
            if (EvaluateNonNull(node, 1, evaluation)) Absolute(node, Argument(node, 0));
            return true;
        case opcode::Round:
        case opcode::Truncate:
            RoundOrTruncate(node, evaluation);
            return true;
        case opcode::Mod:
            EvaluateBinaryOperator(opcode::Mod, EvaluatedArgument(node, 0, evaluation),
                                   EvaluatedArgument(node, 1, evaluation), evaluation.Locale, node);
            return true;
        case opcode::ATan2:
            if (EvaluateNonNull(node, 2, evaluation))
                WriteDouble(node, std::atan2(FloatOf(Argument(node, 0)), FloatOf(Argument(node, 1))));
            return true;
        case opcode::Power:
            if (EvaluateNonNull(node, 2, evaluation))
                WriteDouble(node, std::pow(FloatOf(Argument(node, 0)), FloatOf(Argument(node, 1))));
            return true;
        case opcode::Ceiling:
        case opcode::Floor:
            if (EvaluateNonNull(node, 1, evaluation)) Bound(node, Argument(node, 0));
            return true;
        case opcode::Pi:
            WriteDouble(node, std::numbers::pi);
            return true;
        case opcode::Rand:
            Random(node, evaluation);
            return true;
        case opcode::Sign:
            if (EvaluateNonNull(node, 1, evaluation)) Sign(node, Argument(node, 0));
            return true;
        default:
            return EvaluateOneFloatFunction(node, evaluation);
    }
}

}  // namespace zeltra
