#pragma once
// What the verifier checks for each function and how it types the result,
// kept as one table row per opcode or run of opcodes.
#include <array>
#include <cstdint>
#include <string_view>

namespace zeltra {

enum class ArgumentCheck : uint8_t {
    None,
    StringOrMemo,
    Integer,
    Numeric,
    NumericOrDateTime,
    Orderable,
    BooleanOrInteger,
    DateTime,
};

enum class FunctionResult : uint8_t {
    Fixed,           // ResultType with the one size of its values
    Preset,          // the type the parser gave the node
    Sum,             // small integers and words sum to integers, integers to large integers
    MinMax,          // the argument's type without auto-increment
    List,            // a memo; the data size stays
    TextOfArgument,  // argument ResultArgument's type, subtype and size; a BLOB gives a memo
    Repeat,
    Concat,
    SameAsArgument,  // argument 0's type, subtype, size and scale
    Modulo,
    Cast,
    CommonType,  // of the arguments from ResultArgument on
    NullIf,      // the common type of both arguments, and a working node for the evaluator
    Case,        // the results' common type
    NoResult,
};

enum class FunctionExtra : uint8_t {
    None,
    ExtractLiteral,   // a string constant argument becomes a date, time or timestamp first
    SearchedColumn,   // argument 1 must be a column
    TableName,        // argument 0 names the table of an auto-increment value
    CustomArguments,  // each argument must suit the declared parameter
};

struct TFunctionRule {
    uint8_t FirstOpcode;
    uint8_t LastOpcode;
    uint8_t MinArguments;
    // Arguments 0 and 1, then every later argument; an absent optional argument is not checked.
    std::array<ArgumentCheck, 3> Checks;
    FunctionResult Result;
    uint8_t ResultType = 0;
    uint8_t ResultArgument = 0;
    std::string_view Name = {};  // in the message of a common type without a non-NULL argument
    // A boolean or integer result standing alone as a condition is compared with TRUE.
    bool PredicateWrap = false;
    FunctionExtra Extra = FunctionExtra::None;
};

// nullptr for an opcode without a rule.
const TFunctionRule* FindFunctionRule(uint8_t opcode);

}  // namespace zeltra
