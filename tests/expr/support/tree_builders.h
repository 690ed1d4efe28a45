#pragma once
// Small builders of expression trees for tests, shaped as the parser and
// verifier leave them, and a measure of the memory a tree holds.
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "engine/expr/expression_tree.h"

namespace zeltra::fixtures {

// The bytes of a value in the engine's record format.
template <typename T>
std::vector<uint8_t> BytesOf(T value) {
    std::vector<uint8_t> bytes(sizeof(T));
    std::memcpy(bytes.data(), &value, sizeof(T));
    return bytes;
}

ExpressionHolder ColumnNode(std::string_view name, std::string_view qualifier = "", int16_t fieldNo = 0);
// A constant of the given type holding exactly these value bytes.
ExpressionHolder ConstantNode(uint8_t dataType, std::vector<uint8_t> value, uint8_t subType = 0,
                              uint8_t scale = 0);
// A string constant; its size counts the terminating zero.
ExpressionHolder StringNode(std::string_view text);
ExpressionHolder IntegerNode(int32_t value);
ExpressionHolder NullNode();
ExpressionHolder UnaryNode(uint8_t opcode, ExpressionHolder operand);
ExpressionHolder BinaryNode(uint8_t opcode, ExpressionHolder left, ExpressionHolder right,
                            uint8_t tokenClass = tokenclass::Binary);
// An extended operator or function node over the arguments, in order.
ExpressionHolder CallNode(uint8_t tokenClass, uint8_t opcode, std::vector<ExpressionHolder> arguments);

// Bytes the value buffers of a whole tree take.
std::size_t ValueBufferBytes(const TExpToken* tree);

template <typename... Holders>
std::vector<ExpressionHolder> Args(Holders... holders) {
    std::vector<ExpressionHolder> arguments;
    (arguments.push_back(std::move(holders)), ...);
    return arguments;
}

}  // namespace zeltra::fixtures
