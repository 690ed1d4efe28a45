/*
 * Holds the constant table that drives the parsing of built-in functions, and looks rows up by
 * keyword or by opcode. A row found by keyword tells TExpressionParser which argument shape to
 * read, which separator words to accept and which result type to preset. TRIM and EXTRACT need a
 * second step: their row gives a starting opcode, and the word lists here supply the offset that
 * ReadModeKeyword adds to reach the final one. The table and both lists are constants, so the
 * pointers and spans handed out stay valid and must not be freed.
 */
#include "engine/expr/parse/function_table.h"

#include <algorithm>
#include <array>

#include "engine/expr/expression_codes.h"
#include "engine/foundation/values/field_type_codes.h"
#include "platform/rtl/ansi_case.h"

namespace zeltra {

namespace {

using enum FunctionSyntax;
using fieldtype::Boolean, fieldtype::Date, fieldtype::Float, fieldtype::Integer, fieldtype::LargeInt;
using fieldtype::String, fieldtype::Time, fieldtype::Timestamp, fieldtype::Word;

// Synonyms share an opcode, and their order decides which keyword a lookup by opcode returns:
// Lower gives LOWER, not LCASE, and TrimBoth gives TRIM, not ALLTRIM. An empty separator means
// that only a comma may divide the arguments. Rows without a result type leave it at 0; for CAST,
// ParseDataType fills it in from the type that is written.
constexpr TBuiltInFunction kFunctions[] = {
    {"SUM", opcode::Sum, Aggregate},
    {"RUNSUM", opcode::RunSum, Aggregate},
    {"AVG", opcode::Avg, Aggregate},
    {"STDDEV", opcode::StdDev, Aggregate},
    {"MIN", opcode::Min, Aggregate},
    {"MAX", opcode::Max, Aggregate},
    {"COUNT", opcode::Count, Aggregate},
    {"LIST", opcode::List, Aggregate},
    {"LOWER", opcode::Lower, OneValue, {}, {}, String},
    {"LCASE", opcode::Lower, OneValue, {}, {}, String},
    {"UPPER", opcode::Upper, OneValue, {}, {}, String},
    {"UCASE", opcode::Upper, OneValue, {}, {}, String},
    {"LEFT", opcode::Left, TwoValues, "FOR", {}, String},
    {"RIGHT", opcode::Right, TwoValues, "FOR", {}, String},
    {"REPEAT", opcode::Repeat, TwoValues, "FOR", {}, String},
    {"CONCAT", opcode::Concat, TwoValues, "WITH", {}, String},
    {"LENGTH", opcode::Length, OneValue, {}, {}, Integer, 4},
    {"SUBSTRING", opcode::Substring, Substring, "FROM", "FOR", String},
    {"REPLACE", opcode::Replace, Replace, "WITH", "IN", String},
    {"POS", opcode::Position, TwoValues, "IN", {}, Integer, 4},
    {"POSITION", opcode::Position, TwoValues, "IN", {}, Integer, 4},
    {"OCCURS", opcode::Occurs, TwoValues, "IN", {}, Integer, 4},
    {"CAST", opcode::Cast, Cast, "AS"},
    {"TRIM", opcode::TrimBoth, Trim, "FROM", {}, String},
    {"ALLTRIM", opcode::TrimBoth, TrimBlanks, {}, {}, String},
    {"LTRIM", opcode::TrimLeading, TrimBlanks, {}, {}, String},
    {"RTRIM", opcode::TrimTrailing, TrimBlanks, {}, {}, String},
    {"EXTRACT", opcode::ExtractYear, Extract, "FROM", {}, Integer, 4},
    {"YEARSFROMMSECS", opcode::YearsFromMSecs, OneValue, {}, {}, Integer, 4},
    {"DAYSFROMMSECS", opcode::DaysFromMSecs, OneValue, {}, {}, Integer, 4},
    {"HOURSFROMMSECS", opcode::HoursFromMSecs, OneValue, {}, {}, Integer, 4},
    {"MINSFROMMSECS", opcode::MinsFromMSecs, OneValue, {}, {}, Integer, 4},
    {"SECSFROMMSECS", opcode::SecsFromMSecs, OneValue, {}, {}, Integer, 4},
    {"MSECSFROMMSECS", opcode::MSecsFromMSecs, OneValue, {}, {}, Integer, 4},
    {"ABS", opcode::Abs, OneValue},
    {"ROUND", opcode::Round, Decimals, "TO"},
    {"MOD", opcode::Mod, TwoValues},
    {"ACOS", opcode::ACos, OneValue, {}, {}, Float, 8},
    {"ASIN", opcode::ASin, OneValue, {}, {}, Float, 8},
    {"ATAN", opcode::ATan, OneValue, {}, {}, Float, 8},
    {"ATAN2", opcode::ATan2, TwoValues, {}, {}, Float, 8},
    {"CEILING", opcode::Ceiling, OneValue, {}, {}, LargeInt, 8},
    {"CEIL", opcode::Ceiling, OneValue, {}, {}, LargeInt, 8},
    {"COS", opcode::Cos, OneValue, {}, {}, Float, 8},
    {"COT", opcode::Cot, OneValue, {}, {}, Float, 8},
    {"DEGREES", opcode::Degrees, OneValue, {}, {}, Float, 8},
    {"EXP", opcode::Exp, OneValue, {}, {}, Float, 8},
    {"FLOOR", opcode::Floor, OneValue, {}, {}, LargeInt, 8},
    {"LOG", opcode::Log, OneValue, {}, {}, Float, 8},
    {"LOG10", opcode::Log10, OneValue, {}, {}, Float, 8},
    {"PI", opcode::Pi, OptionalParens, {}, {}, Float, 8},
    {"POWER", opcode::Power, TwoValues, "TO", {}, Float, 8},
    {"RADIANS", opcode::Radians, OneValue, {}, {}, Float, 8},
    {"RAND", opcode::Rand, Rand, {}, {}, Float, 8},
    {"SIGN", opcode::Sign, OneValue, {}, {}, Integer, 4},
    {"SIN", opcode::Sin, OneValue, {}, {}, Float, 8},
    {"SQRT", opcode::Sqrt, OneValue, {}, {}, Float, 8},
    {"TAN", opcode::Tan, OneValue, {}, {}, Float, 8},
    {"TRUNCATE", opcode::Truncate, Decimals, "TO"},
    {"TRUNC", opcode::Truncate, Decimals, "TO"},
    {"IF", opcode::If, Choice, "THEN", "ELSE"},
    {"IFNULL", opcode::IfNull, Choice, "THEN", "ELSE"},
    {"NULLIF", opcode::NullIf, NullIf},
    {"CASE", opcode::Case, Case},
    {"COALESCE", opcode::Coalesce, Coalesce},
    {"TEXTSEARCH", opcode::TextSearch, ValueAndColumn, "IN", {}, Boolean},
    {"TEXTOCCURS", opcode::TextOccurs, ValueAndColumn, "IN", {}, Word},
    {"LASTAUTOINC", opcode::LastAutoInc, TableName, {}, {}, Integer, 4},
    {"IDENT_CURRENT", opcode::IdentCurrent, TableName, {}, {}, Integer, 4},
    {"CURRENT_DATE", opcode::CurrentDate, OptionalParens, {}, {}, Date, 4},
    {"CURRENT_TIME", opcode::CurrentTime, OptionalParens, {}, {}, Time, 4},
    {"CURRENT_TIMESTAMP", opcode::CurrentTimestamp, OptionalParens, {}, {}, Timestamp, 8},
    {"CURRENT_GUID", opcode::CurrentGuid, OptionalParens, {}, {}, String, 39},
};

// The order is part of the opcode calculation: MONTH, at index 1, becomes ExtractYear + 1. A new
// part needs its opcode at the matching place in the range.
constexpr std::array<std::string_view, 10> kExtractParts = {
    "YEAR", "MONTH", "WEEK", "DAY", "DAYOFWEEK", "DAYOFYEAR", "HOUR", "MINUTE", "SECOND", "MSECOND"};
// Checks that the ten words end exactly at ExtractMSecond. It catches a missing or extra word but
// not two words exchanged, which would silently select each other's opcode.
static_assert(opcode::ExtractYear + kExtractParts.size() - 1 == opcode::ExtractMSecond);

constexpr std::array<std::string_view, 3> kTrimModes = {"LEADING", "TRAILING", "BOTH"};
// With three words the last offset is 2, so TrimLeading + 2 must be TrimBoth. As above, the order
// of the words themselves is not checked.
static_assert(opcode::TrimLeading + kTrimModes.size() - 1 == opcode::TrimBoth);

}  // namespace

// The whole name is compared, so LOG10 does not stop at the LOG row before it, and pos finds POS.
const TBuiltInFunction* FindBuiltInFunction(std::string_view name) {
    const auto found = std::ranges::find_if(kFunctions, [name](const TBuiltInFunction& function) {
        return rtl::AnsiSameText(name, function.Keyword);
    });
    return found == std::end(kFunctions) ? nullptr : &*found;
}

// Of the EXTRACT opcodes only ExtractYear has a row. A caller holding the opcode of another part,
// such as ExtractMonth, has to map it back through ExtractParts and cannot rely on this lookup.
const TBuiltInFunction* FindBuiltInFunctionByOpcode(uint8_t code) {
    const auto found = std::ranges::find_if(
        kFunctions, [code](const TBuiltInFunction& function) { return function.Opcode == code; });
    return found == std::end(kFunctions) ? nullptr : &*found;
}

// The index of a word in the span is its distance from ExtractYear, so the list serves both to
// read a part and to name one from its opcode.
std::span<const std::string_view> ExtractParts() {
    return kExtractParts;
}

// Here the index counts from TrimLeading: 0 for LEADING, 1 for TRAILING and 2 for BOTH.
std::span<const std::string_view> TrimModes() {
    return kTrimModes;
}

}  // namespace zeltra
