/*
 * Builds expression trees by hand, so tests can exercise tree code without parsing a text. Leaf
 * builders fill in a column or constant, and the operator and call builders take over finished
 * subtrees, so trees grow from the leaves up. ValueBufferBytes walks such a tree to total its
 * value buffers.
 */
#include "expr/support/tree_builders.h"

#include <algorithm>
#include <string>

#include "engine/foundation/values/field_type_codes.h"

namespace zeltra::fixtures {

ExpressionHolder ColumnNode(std::string_view name, std::string_view qualifier, int16_t fieldNo) {
    ExpressionHolder node(new TExpToken);
    node->TokenClass = tokenclass::Column;
    node->ColumnName = name;
    node->Qualifier = qualifier;
    // The text joins both parts only when there is a qualifier: "Employee" and "Name" give
    // "Employee.Name", while an empty qualifier leaves no leading dot.
    node->Text = qualifier.empty() ? std::string(name) : std::string(qualifier) + "." + std::string(name);
    node->FieldNo = fieldNo;
    return node;
}

ExpressionHolder ConstantNode(uint8_t dataType, std::vector<uint8_t> value, uint8_t subType, uint8_t scale) {
    ExpressionHolder node(new TExpToken);
    node->TokenClass = tokenclass::Constant;
    node->DataType = dataType;
    node->SubType = subType;
    node->Scale = scale;
    // The size must be set before the copy, which writes through Value() without a bounds check of
    // its own.
    node->SetDataSize(static_cast<uint32_t>(value.size()));
    std::ranges::copy(value, node->Value());
    // A placeholder text built from the size, "c4" for four bytes; StringNode and IntegerNode
    // replace it with the readable value.
    node->Text = "c" + std::to_string(value.size());
    return node;
}

ExpressionHolder StringNode(std::string_view text) {
    std::vector<uint8_t> value(text.begin(), text.end());
    // The terminating zero is part of the value, so "abc" makes a 4-byte constant and an empty
    // text a 1-byte one.
    value.push_back(0);
    ExpressionHolder node = ConstantNode(fieldtype::String, value);
    node->Text = "'" + std::string(text) + "'";
    return node;
}

ExpressionHolder IntegerNode(int32_t value) {
    ExpressionHolder node = ConstantNode(fieldtype::Integer, BytesOf(value));
    node->Text = std::to_string(value);
    return node;
}

// Neither a data type nor value bytes are set here; IsNull alone marks the constant as NULL.
ExpressionHolder NullNode() {
    ExpressionHolder node(new TExpToken);
    node->TokenClass = tokenclass::Constant;
    node->IsNull = true;
    return node;
}

ExpressionHolder UnaryNode(uint8_t opcode, ExpressionHolder operand) {
    ExpressionHolder node(new TExpToken);
    node->TokenClass = tokenclass::Unary;
    node->Opcode = opcode;
    node->Text = "u";
    // release() detaches the subtree from its holder, so the new node's pointer is the one that
    // keeps it.
    node->Operand1 = operand.release();
    return node;
}

ExpressionHolder BinaryNode(uint8_t opcode, ExpressionHolder left, ExpressionHolder right,
                            uint8_t tokenClass) {
    ExpressionHolder node(new TExpToken);
    node->TokenClass = tokenClass;
    node->Opcode = opcode;
    node->Text = "b";
    node->Operand1 = left.release();
    node->Operand2 = right.release();
    return node;
}

ExpressionHolder CallNode(uint8_t tokenClass, uint8_t opcode, std::vector<ExpressionHolder> arguments) {
    ExpressionHolder node(new TExpToken);
    node->TokenClass = tokenClass;
    node->Opcode = opcode;
    node->Text = "f";
    // Arguments keep their vector positions, starting at 0, and each holder gives up its subtree
    // as it is stored.
    for (std::size_t i = 0; i < arguments.size(); ++i) node->SetArgument(i, arguments[i].release());
    return node;
}

std::size_t ValueBufferBytes(const TExpToken* tree) {
    if (tree == nullptr) return 0;
    std::size_t bytes =
        tree->BufferCapacity() + ValueBufferBytes(tree->Operand1) + ValueBufferBytes(tree->Operand2);
    for (std::size_t i = 0; i < tree->ArgumentCount(); ++i) bytes += ValueBufferBytes(tree->GetArgument(i));
    return bytes;
}

}  // namespace zeltra::fixtures
