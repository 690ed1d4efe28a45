/*
 * Turns an expression tree into a single line of prefix text. PrintTree starts with an empty
 * string and Print appends to it, calling itself for the nodes below. Columns and constants end a
 * branch; other nodes open a parenthesis, write the name from OperatorName, then their children.
 * ConstantText decodes the value bytes by data type, so the text shows the type as well as the
 * value.
 */
#include "expr/support/tree_printer.h"

#include <cstring>
#include <map>
#include <sstream>

#include "engine/foundation/values/field_type_codes.h"
#include "platform/rtl/endian.h"

namespace zeltra::testing {

namespace {

// The token class picks the table before the opcode is looked up, and classes without a table of
// their own fall to the binary names. An opcode absent from its table is written as "#" and its
// number.
std::string OperatorName(const TExpToken& token) {
    static const std::map<uint8_t, std::string> kBinary = {{opcode::Equal, "="},
                                                           {opcode::NotEqual, "<>"},
                                                           {opcode::Greater, ">"},
                                                           {opcode::Less, "<"},
                                                           {opcode::GreaterOrEqual, ">="},
                                                           {opcode::LessOrEqual, "<="},
                                                           {opcode::And, "AND"},
                                                           {opcode::Or, "OR"},
                                                           {opcode::Add, "+"},
                                                           {opcode::Subtract, "-"},
                                                           {opcode::Multiply, "*"},
                                                           {opcode::Divide, "/"},
                                                           {opcode::Mod, "MOD"}};
    static const std::map<uint8_t, std::string> kUnary = {
        {opcode::Not, "NOT"}, {opcode::Negate, "neg"}, {opcode::UnaryPlus, "pos"}};
    static const std::map<uint8_t, std::string> kExtended = {
        {opcode::Like, "LIKE"},           {opcode::NotLike, "NOTLIKE"},
        {opcode::InList, "IN"},           {opcode::NotInList, "NOTIN"},
        {opcode::InSubQuery, "INSELECT"}, {opcode::NotInSubQuery, "NOTINSELECT"},
        {opcode::Between, "BETWEEN"},     {opcode::NotBetween, "NOTBETWEEN"}};
    // Functions get no table, so they print by number, as in "(#67 Active 1 2)".
    const std::map<uint8_t, std::string>* names = token.TokenClass == tokenclass::Unary      ? &kUnary
                                                  : token.TokenClass == tokenclass::Extended ? &kExtended
                                                  : token.TokenClass == tokenclass::Function ? nullptr
                                                                                             : &kBinary;
    if (names != nullptr && names->contains(token.Opcode)) return names->at(token.Opcode);
    return "#" + std::to_string(token.Opcode);
}

// The NULL flag is tested first, so the bytes of a NULL constant are not read. The suffixes keep
// an Integer 5, a LargeInt 5L and a Float 5D apart.
std::string ConstantText(const TExpToken& token) {
    if (token.IsNull) return "NULL";
    const uint8_t* value = token.Value();
    std::ostringstream out;
    switch (token.DataType) {
        case fieldtype::String:
            out << "'" << reinterpret_cast<const char*>(value) << "'";
            break;
        case fieldtype::Integer:
            out << rtl::LoadLE<int32_t>(value);
            break;
        case fieldtype::LargeInt:
            out << rtl::LoadLE<int64_t>(value) << "L";
            break;
        case fieldtype::Float:
            out << rtl::LoadLE<double>(value) << "D";
            break;
        case fieldtype::Boolean:
            // A Boolean takes two bytes, and a nonzero value of whatever size counts as TRUE.
            out << (rtl::LoadLE<uint16_t>(value) != 0 ? "TRUE" : "FALSE");
            break;
        default:
            // Widened to int because a stream would write a byte-sized code as a character.
            out << "?type" << int{token.DataType};
    }
    return out.str();
}

void Print(const TExpToken* token, std::string& out) {
    // Reached for a null root or a null argument; null operands are skipped by the loop below. The
    // "_" keeps later arguments in their visible positions.
    if (token == nullptr) {
        out += "_";
        return;
    }
    if (token->TokenClass == tokenclass::Column) {
        if (token->ColumnName.empty()) {
            out += "{" + token->Text + "}";
        } else {
            out += token->Qualifier.empty() ? token->ColumnName.str()
                                            : token->Qualifier.str() + "." + token->ColumnName.str();
        }
        return;
    }
    if (token->TokenClass == tokenclass::Constant) {
        out += ConstantText(*token);
        return;
    }
    out += "(" + OperatorName(*token);
    // Operands come before arguments, so a node that has both prints them in this order.
    for (const TExpToken* child : {token->Operand1, token->Operand2}) {
        if (child == nullptr) continue;
        out += " ";
        Print(child, out);
    }
    for (std::size_t i = 0; i < token->ArgumentCount(); ++i) {
        out += " ";
        Print(token->GetArgument(i), out);
    }
    out += ")";
}

}  // namespace

std::string PrintTree(const TExpToken* token) {
    std::string out;
    Print(token, out);
    return out;
}

}  // namespace zeltra::testing
