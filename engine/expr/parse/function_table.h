#pragma once
// The built-in functions of the expression language: each keyword with its
// opcode, the shape of its argument syntax, the words that may stand between
// its arguments and the result type the parser presets on its node. The
// keywords are tried in table order; none of them can name a column unless
// the name is bracketed or quoted.
#include <cstdint>
#include <span>
#include <string_view>

namespace zeltra {

enum class FunctionSyntax : uint8_t {
    Aggregate,       // KEY ( add ); LIST ( add [ , add ] )
    OneValue,        // KEY ( add )
    TwoValues,       // KEY ( add SEP | , add ); without SEP only ","
    ValueAndColumn,  // KEY ( add SEP | , prim )
    Substring,       // KEY ( add SEP | , add [ SEP2 | , add ] )
    Replace,         // KEY ( add SEP | , add SEP2 | , add )
    Cast,            // KEY ( full SEP | , type )
    Trim,            // KEY ( LEADING | TRAILING | BOTH prim SEP | , add )
    TrimBlanks,      // KEY ( add ), trimming blanks
    Extract,         // KEY ( part SEP | , add )
    Decimals,        // KEY ( add [ SEP | , prim ] )
    OptionalParens,  // KEY [ ( ) ]
    Rand,            // KEY [ ( [ [ RANGE ] add ] ) ]
    Choice,          // KEY ( full SEP | , full SEP2 | , full )
    NullIf,          // KEY ( full , full )
    Case,            // CASE [ full ] WHEN full THEN full { WHEN full THEN full } [ ELSE full ] END
    Coalesce,        // KEY ( full { , full } )
    TableName,       // KEY ( prim )
};

struct TBuiltInFunction {
    std::string_view Keyword;
    uint8_t Opcode;
    FunctionSyntax Syntax;
    std::string_view Separator = {};
    std::string_view Separator2 = {};
    // Preset on the node for the verifier to refine; a size of 0 is left unset.
    uint8_t ResultType = 0;
    uint32_t ResultSize = 0;
};

// The first function whose keyword equals name ignoring case, or nullptr.
const TBuiltInFunction* FindBuiltInFunction(std::string_view name);
// The first function with this opcode, or nullptr.
const TBuiltInFunction* FindBuiltInFunctionByOpcode(uint8_t opcode);

// The parts EXTRACT reads, in opcode order from opcode::ExtractYear.
std::span<const std::string_view> ExtractParts();

// The words TRIM takes before its trim character, in opcode order from opcode::TrimLeading.
std::span<const std::string_view> TrimModes();

}  // namespace zeltra
