/*
 * Keeps the table that tells the verifier how many arguments a function needs, which checks they
 * get and how its result is typed. FindFunctionRule scans it from the top and returns the first
 * row whose opcode range holds the code. The ranges rest on the numeric order of the opcodes, so
 * an opcode inserted inside a run takes over that run's rule. The rows are constants, so a
 * returned pointer stays valid.
 */
#include "engine/expr/verify/function_rules.h"

#include <algorithm>

#include "engine/expr/expression_codes.h"
#include "engine/foundation/values/field_type_codes.h"

namespace zeltra {

namespace {

namespace op = opcode;
namespace t = fieldtype;
using enum ArgumentCheck;
using enum FunctionResult;
// With both enums opened, a bare Integer in a row is an argument check and a bare Sum a way to
// type the result; field types are written t::Integer and opcodes op::Sum.
constexpr auto Text = StringOrMemo;
constexpr std::array<ArgumentCheck, 3> kNoChecks = {None, None, None};

// For functions that need one argument and have a result of fixed type. Only argument 0 is
// checked; the later places hold None.
constexpr TFunctionRule Fixed1(uint8_t first, uint8_t last, ArgumentCheck check, uint8_t type) {
    return {first, last, 1, {check, None, None}, Fixed, type};
}

// In each row the third check serves argument 2 and everything after it, and the number after the
// result type is the argument from which the result is typed. For IF, argument 0 must be boolean
// or integer, at least three arguments are needed, and the common type is taken from argument 1
// on, so the condition does not influence it. For REPLACE the number is 2, so the result takes its
// type and size from the third argument. Keep the ranges apart, since an earlier row hides a later
// one.
constexpr TFunctionRule kFunctionRules[] = {
    {op::Sum, op::RunSum, 1, {Numeric, None, None}, Sum},
    {op::Count, op::Count, 0, kNoChecks, Fixed, t::Integer},
    {op::Min, op::Max, 1, {Orderable, None, None}, MinMax},
    {op::Avg, op::Avg, 1, {NumericOrDateTime, None, None}, Sum},
    Fixed1(op::StdDev, op::StdDev, Numeric, t::Float),
    {op::List, op::List, 1, {Text, Text, None}, List},
    {op::Upper, op::Lower, 1, {Text, None, None}, TextOfArgument, 0, 0},
    {op::Substring, op::Substring, 2, {Text, Integer, Integer}, TextOfArgument, 0, 0},
    {op::Replace, op::Replace, 3, {Text, Text, Text}, TextOfArgument, 0, 2},
    {op::Position, op::Occurs, 2, {Text, Text, None}, Fixed, t::Integer},
    {op::TrimLeading, op::TrimBoth, 2, {Text, Text, None}, TextOfArgument, 0, 1},
    Fixed1(op::Length, op::Length, Text, t::Integer),
    {op::Left, op::Right, 2, {Text, Integer, None}, TextOfArgument, 0, 0},
    {op::Repeat, op::Repeat, 2, {Text, Integer, None}, Repeat},
    {op::Concat, op::Concat, 2, {Text, Text, None}, Concat},
    {op::Cast, op::Cast, 1, kNoChecks, Cast, 0, 0, {}, true},
    {op::ExtractYear,
     op::ExtractMSecond,
     1,
     {DateTime, None, None},
     Fixed,
     t::Integer,
     0,
     {},
     false,
     FunctionExtra::ExtractLiteral},
    Fixed1(op::YearsFromMSecs, op::MSecsFromMSecs, Numeric, t::Integer),
    {op::If, op::If, 3, {BooleanOrInteger, None, None}, CommonType, 0, 1, "IF", true},
    {op::Coalesce, op::Coalesce, 1, kNoChecks, CommonType, 0, 0, "COALESCE", true},
    {op::IfNull, op::IfNull, 3, kNoChecks, CommonType, 0, 1, "IFNULL", true},
    {op::NullIf, op::NullIf, 2, kNoChecks, NullIf, 0, 0, "NULLIF", true},
    {op::Abs, op::Abs, 1, {Numeric, None, None}, SameAsArgument},
    {op::Round, op::Round, 1, {Numeric, Integer, None}, SameAsArgument},
    {op::Truncate, op::Truncate, 1, {Numeric, Integer, None}, SameAsArgument},
    {op::Mod, op::Mod, 2, {Integer, Integer, None}, Modulo},
    Fixed1(op::ACos, op::ATan, Numeric, t::Float),
    Fixed1(op::Cos, op::Exp, Numeric, t::Float),
    Fixed1(op::Log, op::Log10, Numeric, t::Float),
    Fixed1(op::Radians, op::Radians, Numeric, t::Float),
    Fixed1(op::Sin, op::Tan, Numeric, t::Float),
    {op::ATan2, op::ATan2, 2, {Numeric, Numeric, None}, Fixed, t::Float},
    {op::Power, op::Power, 2, {Numeric, Numeric, None}, Fixed, t::Float},
    Fixed1(op::Ceiling, op::Ceiling, Numeric, t::LargeInt),
    Fixed1(op::Floor, op::Floor, Numeric, t::LargeInt),
    {op::Pi, op::Pi, 0, kNoChecks, Fixed, t::Float},
    {op::Rand, op::Rand, 0, {Integer, None, None}, Fixed, t::Float},
    Fixed1(op::Sign, op::Sign, Numeric, t::Integer),
    {op::TextSearch,
     op::TextSearch,
     2,
     {Text, Text, None},
     Fixed,
     t::Boolean,
     0,
     {},
     true,
     FunctionExtra::SearchedColumn},
    {op::TextOccurs,
     op::TextOccurs,
     2,
     {Text, Text, None},
     Fixed,
     t::Integer,
     0,
     {},
     false,
     FunctionExtra::SearchedColumn},
    {op::LastAutoInc,
     op::IdentCurrent,
     1,
     {Text, None, None},
     Fixed,
     t::Integer,
     0,
     {},
     false,
     FunctionExtra::TableName},
    {op::CustomFunction,
     op::CustomFunction,
     0,
     kNoChecks,
     Preset,
     0,
     0,
     {},
     true,
     FunctionExtra::CustomArguments},
    {op::CurrentDate, op::CurrentGuid, 0, kNoChecks, Preset},
    {op::Case, op::Case, 2, kNoChecks, Case},
    {op::CaseConditions,
     op::CaseConditions,
     0,
     {BooleanOrInteger, BooleanOrInteger, BooleanOrInteger},
     NoResult},
    {op::CaseResults, op::CaseResults, 1, kNoChecks, CommonType, 0, 0, "CASE..THEN", true},
};

}  // namespace

const TFunctionRule* FindFunctionRule(uint8_t code) {
    // Both ends of a range belong to it; a function with a row of its own has the same opcode at
    // both ends.
    const auto found = std::ranges::find_if(kFunctionRules, [code](const TFunctionRule& rule) {
        return code >= rule.FirstOpcode && code <= rule.LastOpcode;
    });
    return found == std::end(kFunctionRules) ? nullptr : &*found;
}

}  // namespace zeltra
