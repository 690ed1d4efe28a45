/*
 * Defines the two numbers that say what an expression node is. The token class tells where a node
 * keeps its children (operands, argument list or none), and the opcode tells the operation. The
 * two have to be read together, since one opcode can occur under more than one class. Two lookup
 * functions translate a class into a word and an aggregate name into an opcode.
 */
#pragma once
// Token classes and opcodes of expression nodes. Both travel in serialised
// trees to servers and into stored definitions, so their numbers are fixed.
#include <cstdint>
#include <string_view>

namespace zeltra {

namespace tokenclass {
inline constexpr uint8_t None = 0;
// The single child is in Operand1; the tree searches do not look at Operand2 for this class.
inline constexpr uint8_t Unary = 1;
inline constexpr uint8_t Binary = 2;
inline constexpr uint8_t Compare = 3;  // made only when a string comparison is prepared
// Children are in the argument list, as for Function, and not in Operand1 and Operand2.
inline constexpr uint8_t Extended = 4;
// A leaf to the tree searches, as Constant is: they test the node and go no deeper.
inline constexpr uint8_t Column = 5;
inline constexpr uint8_t Constant = 6;
inline constexpr uint8_t Unnamed = 7;  // exists only for the old numbering
inline constexpr uint8_t Function = 8;
}  // namespace tokenclass

// The class as a word for messages; empty for a class without a name.
std::string_view TokenClassName(uint8_t tokenClass);

namespace opcode {
// Also what AggregateOpcode returns for a name it does not know, so no operation may be given 0.
inline constexpr uint8_t None = 0;
// The numbering has gaps (1 and 2, 12 to 14, 103 and 104). Closing them would renumber the opcodes
// that follow and break trees already stored or exchanged.
inline constexpr uint8_t Equal = 3;
inline constexpr uint8_t NotEqual = 4;
inline constexpr uint8_t Greater = 5;
inline constexpr uint8_t Less = 6;
inline constexpr uint8_t GreaterOrEqual = 7;
inline constexpr uint8_t LessOrEqual = 8;
inline constexpr uint8_t Not = 9;
inline constexpr uint8_t And = 10;
inline constexpr uint8_t Or = 11;
inline constexpr uint8_t Negate = 15;
inline constexpr uint8_t UnaryPlus = 16;
inline constexpr uint8_t Add = 17;  // also string concatenation and date arithmetic
inline constexpr uint8_t Subtract = 18;
inline constexpr uint8_t Multiply = 19;
inline constexpr uint8_t Divide = 20;
// Sum to StdDev, 21 to 27, must remain an unbroken run of aggregates, because IsAggregateFunction
// tests them as a range. Any other function numbered within it would be taken for an aggregate.
inline constexpr uint8_t Sum = 21;
inline constexpr uint8_t RunSum = 22;
inline constexpr uint8_t Count = 23;
inline constexpr uint8_t Min = 24;
inline constexpr uint8_t Max = 25;
inline constexpr uint8_t Avg = 26;
inline constexpr uint8_t StdDev = 27;
inline constexpr uint8_t Like = 28;
inline constexpr uint8_t InList = 29;
inline constexpr uint8_t InSubQuery = 30;
inline constexpr uint8_t Upper = 31;
inline constexpr uint8_t Lower = 32;
inline constexpr uint8_t Between = 33;
// The negated forms have opcodes of their own instead of a Not node above the plain form.
// ExpressionHasNot looks for a unary Not and therefore does not report them.
inline constexpr uint8_t NotBetween = 34;
inline constexpr uint8_t NotLike = 35;
inline constexpr uint8_t NotInList = 36;
inline constexpr uint8_t NotInSubQuery = 37;
inline constexpr uint8_t Substring = 38;
inline constexpr uint8_t Replace = 39;
inline constexpr uint8_t Position = 40;
inline constexpr uint8_t Occurs = 41;
inline constexpr uint8_t TrimLeading = 42;
inline constexpr uint8_t TrimTrailing = 43;
inline constexpr uint8_t TrimBoth = 44;
inline constexpr uint8_t Length = 45;
inline constexpr uint8_t Left = 46;
inline constexpr uint8_t Right = 47;
inline constexpr uint8_t Repeat = 48;
inline constexpr uint8_t Concat = 49;
inline constexpr uint8_t Cast = 50;
inline constexpr uint8_t ExtractYear = 51;
inline constexpr uint8_t ExtractMonth = 52;
inline constexpr uint8_t ExtractWeek = 53;
inline constexpr uint8_t ExtractDay = 54;
inline constexpr uint8_t ExtractDayOfWeek = 55;
inline constexpr uint8_t ExtractDayOfYear = 56;
inline constexpr uint8_t ExtractHour = 57;
inline constexpr uint8_t ExtractMinute = 58;
inline constexpr uint8_t ExtractSecond = 59;
inline constexpr uint8_t ExtractMSecond = 60;
inline constexpr uint8_t YearsFromMSecs = 61;
inline constexpr uint8_t DaysFromMSecs = 62;
inline constexpr uint8_t HoursFromMSecs = 63;
inline constexpr uint8_t MinsFromMSecs = 64;
inline constexpr uint8_t SecsFromMSecs = 65;
inline constexpr uint8_t MSecsFromMSecs = 66;
inline constexpr uint8_t If = 67;
inline constexpr uint8_t Coalesce = 68;
inline constexpr uint8_t IfNull = 69;
inline constexpr uint8_t Abs = 70;
inline constexpr uint8_t Round = 71;
inline constexpr uint8_t Mod = 72;  // the binary operator (class 2) and the function (class 8)
inline constexpr uint8_t ACos = 73;
inline constexpr uint8_t ASin = 74;
inline constexpr uint8_t ATan = 75;
inline constexpr uint8_t ATan2 = 76;
inline constexpr uint8_t Ceiling = 77;
inline constexpr uint8_t Cos = 78;
inline constexpr uint8_t Cot = 79;
inline constexpr uint8_t Degrees = 80;
inline constexpr uint8_t Exp = 81;
inline constexpr uint8_t Floor = 82;
inline constexpr uint8_t Log = 83;
inline constexpr uint8_t Log10 = 84;
inline constexpr uint8_t Pi = 85;
inline constexpr uint8_t Power = 86;
inline constexpr uint8_t Radians = 87;
inline constexpr uint8_t Rand = 88;
inline constexpr uint8_t Sign = 89;
inline constexpr uint8_t Sin = 90;
inline constexpr uint8_t Sqrt = 91;
inline constexpr uint8_t Tan = 92;
inline constexpr uint8_t Truncate = 93;
// ExpressionHasTextSearch matches this opcode under class Function only; a TextOccurs node does
// not count.
inline constexpr uint8_t TextSearch = 94;
inline constexpr uint8_t TextOccurs = 95;
inline constexpr uint8_t LastAutoInc = 96;
inline constexpr uint8_t IdentCurrent = 97;
inline constexpr uint8_t CustomFunction = 98;
inline constexpr uint8_t CurrentDate = 99;
inline constexpr uint8_t CurrentTime = 100;
inline constexpr uint8_t CurrentTimestamp = 101;
inline constexpr uint8_t CurrentGuid = 102;
inline constexpr uint8_t NullIf = 105;
inline constexpr uint8_t Case = 106;
inline constexpr uint8_t CaseConditions = 107;
inline constexpr uint8_t CaseResults = 108;
// An aggregate outside the run 21 to 27, so IsAggregateFunction has to name it separately.
inline constexpr uint8_t List = 109;
}  // namespace opcode

// The opcode of an aggregate function name (any case), 0 for other names.
uint8_t AggregateOpcode(std::string_view name);

}  // namespace zeltra
