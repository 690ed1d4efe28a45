#include "engine/expr/expression_buffer.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "engine/foundation/core/raise_error.h"
#include "platform/rtl/endian.h"

// A node record is 19 items in a fixed order, each a 32-bit little-endian
// length and that many bytes: text, class, opcode, optimisation level, column
// name, field number, data size, value, NULL flag, partial length,
// case-insensitive flag, reserved flag, data type, subtype, scale, offset of
// operand 1, offset of operand 2, argument count, offset of the first
// argument. Records follow in pre-order: a node, operand 1's subtree,
// operand 2's subtree, then each argument's subtree.

namespace zeltra {

namespace {

constexpr std::size_t kItemCount = 19;
constexpr std::size_t kFixedItemBytes = 1 + 1 + 1 + 2 + 4 + 1 + 4 + 1 + 1 + 1 + 1 + 1 + 4 + 4 + 4 + 4;
constexpr std::size_t kLengthBytes = 4;

std::size_t RecordSize(const TExpToken& token) {
    return kItemCount * kLengthBytes + kFixedItemBytes + token.Text.size() + token.ColumnName.size() +
           token.DataSize();
}

class RecordWriter {
public:
    RecordWriter(std::vector<uint8_t>& buffer, std::size_t position) : buffer_(buffer), position_(position) {}

    // An item of `length` bytes that begins with `data` and is zero after it.
    void Bytes(const void* data, std::size_t dataLength, std::size_t length) {
        rtl::StoreLE<uint32_t>(&buffer_[position_], static_cast<uint32_t>(length));
        uint8_t* item = &buffer_[position_ + kLengthBytes];
        if (dataLength > 0) std::memcpy(item, data, dataLength);
        if (length > dataLength) std::memset(item + dataLength, 0, length - dataLength);
        position_ += kLengthBytes + length;
    }
    void Text(std::string_view text) { Bytes(text.data(), text.size(), text.size()); }
    template <rtl::EndianValue T>
    void Fixed(T value) {
        uint8_t bytes[sizeof(T)];
        rtl::StoreLE<T>(bytes, value);
        Bytes(bytes, sizeof bytes, sizeof bytes);
    }

private:
    std::vector<uint8_t>& buffer_;
    std::size_t position_;
};

// Writes the subtree whose record starts at position; returns the position after it.
std::size_t WriteSubtree(const TExpToken& token, std::vector<uint8_t>& buffer, std::size_t position) {
    std::size_t next = position + RecordSize(token);
    if (buffer.size() < next) buffer.resize(next, 0);
    const auto writeChild = [&](const TExpToken* child) -> uint32_t {
        if (child == nullptr) return 0;
        const auto offset = static_cast<uint32_t>(next);
        next = WriteSubtree(*child, buffer, next);
        return offset;
    };
    const uint32_t operand1Offset = writeChild(token.Operand1);
    const uint32_t operand2Offset = writeChild(token.Operand2);
    const uint32_t firstArgumentOffset = token.ArgumentCount() > 0 ? static_cast<uint32_t>(next) : 0;
    for (std::size_t i = 0; i < token.ArgumentCount(); ++i) writeChild(token.GetArgument(i));

    RecordWriter record(buffer, position);
    record.Text(token.Text);
    record.Fixed(token.TokenClass);
    record.Fixed(token.Opcode);
    record.Fixed(token.OptimizeLevel);
    record.Text(token.ColumnName);
    record.Fixed(token.FieldNo);
    record.Fixed(token.DataSize());
    // Zero bytes stand in for a value whose buffer was freed under its size.
    record.Bytes(token.ValueBytes().data(), token.ValueBytes().size(), token.DataSize());
    record.Fixed<uint8_t>(token.IsNull);
    record.Fixed(token.PartialLength);
    record.Fixed<uint8_t>(token.CaseInsensitive);
    record.Fixed(token.Reserved);
    record.Fixed(token.DataType);
    record.Fixed(token.SubType);
    record.Fixed(token.Scale);
    record.Fixed(operand1Offset);
    record.Fixed(operand2Offset);
    record.Fixed(static_cast<uint32_t>(token.ArgumentCount()));
    record.Fixed(firstArgumentOffset);
    return next;
}

class TreeReader {
public:
    explicit TreeReader(std::span<const uint8_t> buffer) : buffer_(buffer) {}

    std::size_t Position() const { return position_; }

    ExpressionHolder Subtree(int depth) {
        if (depth > kMaxExpressionDepth) Corrupt();
        ExpressionHolder token(new TExpToken);
        token->Text = AsText(Item());
        token->TokenClass = Fixed<uint8_t>();
        token->Opcode = Fixed<uint8_t>();
        token->OptimizeLevel = Fixed<uint8_t>();
        const auto columnName = Item();
        if (columnName.size() > rtl::ShortString::kMaxLength) Corrupt();
        token->ColumnName = AsText(columnName);
        token->FieldNo = Fixed<int16_t>();
        // The size is checked against what is left before any buffer is sized by it.
        const auto dataSize = Fixed<uint32_t>();
        if (dataSize > buffer_.size() - position_) Corrupt();
        token->SetDataSize(dataSize, TExpToken::kMinValueCapacity);
        const auto value = Item();
        if (value.size() != dataSize) Corrupt();
        std::ranges::copy(value, token->Value());
        token->IsNull = Fixed<uint8_t>() != 0;
        token->PartialLength = Fixed<uint32_t>();
        token->CaseInsensitive = Fixed<uint8_t>() != 0;
        token->Reserved = Fixed<uint8_t>();
        token->DataType = Fixed<uint8_t>();
        token->SubType = Fixed<uint8_t>();
        token->Scale = Fixed<uint8_t>();
        const bool hasOperand1 = Fixed<uint32_t>() != 0;
        const bool hasOperand2 = Fixed<uint32_t>() != 0;
        const auto argumentCount = Fixed<uint32_t>();
        const bool hasArguments = Fixed<uint32_t>() != 0;
        // A written tree has no missing arguments, so a count without a first
        // argument (or the reverse) cannot come from a writer.
        if (hasArguments != (argumentCount > 0)) Corrupt();

        if (hasOperand1) token->Operand1 = Subtree(depth + 1).release();
        if (hasOperand2) token->Operand2 = Subtree(depth + 1).release();
        for (uint32_t i = 0; i < argumentCount; ++i) {
            ExpressionHolder argument = Subtree(depth + 1);
            token->SetArgument(i, argument.get());
            argument.release();
        }
        return token;
    }

private:
    [[noreturn]] static void Corrupt() { RaiseEngineError(ZELTRA_REMOTEINVREQUEST); }

    static std::string_view AsText(std::span<const uint8_t> bytes) {
        return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
    }

    std::span<const uint8_t> Item() {
        if (buffer_.size() - position_ < kLengthBytes) Corrupt();
        const auto length = rtl::LoadLE<uint32_t>(&buffer_[position_]);
        position_ += kLengthBytes;
        if (length > buffer_.size() - position_) Corrupt();
        const auto item = buffer_.subspan(position_, length);
        position_ += length;
        return item;
    }

    template <rtl::EndianValue T>
    T Fixed() {
        const auto item = Item();
        if (item.size() != sizeof(T)) Corrupt();
        return rtl::LoadLE<T>(item.data());
    }

    std::span<const uint8_t> buffer_;
    std::size_t position_ = 0;
};

// Maps every node's class through `map`, children before the node.
template <typename Map>
void RenumberClasses(TExpToken* token, const Map& map) {
    if (token == nullptr) return;
    RenumberClasses(token->Operand1, map);
    RenumberClasses(token->Operand2, map);
    for (std::size_t i = 0; i < token->ArgumentCount(); ++i) RenumberClasses(token->GetArgument(i), map);
    token->TokenClass = map(token->TokenClass);
}

}  // namespace

std::size_t WriteExpressionToBuffer(const TExpToken* token, std::vector<uint8_t>& buffer) {
    return token == nullptr ? 0 : WriteSubtree(*token, buffer, 0);
}

std::size_t ReadExpressionFromBuffer(std::span<const uint8_t> buffer, TExpToken*& token) {
    token = nullptr;
    if (buffer.empty()) return 0;
    TreeReader reader(buffer);
    token = reader.Subtree(1).release();
    return reader.Position();
}

void ExpressionToOldTokenClasses(TExpToken* token) {
    RenumberClasses(token, [](uint8_t tokenClass) -> uint8_t {
        switch (tokenClass) {
            case tokenclass::Extended:
                return 12;
            case tokenclass::Column:
                return 4;
            case tokenclass::Constant:
                return 5;
            case tokenclass::Unnamed:
                return 6;
            case tokenclass::Function:
                return 10;
            default:
                return tokenClass;
        }
    });
}

void ExpressionFromOldTokenClasses(TExpToken* token) {
    RenumberClasses(token, [](uint8_t tokenClass) -> uint8_t {
        switch (tokenClass) {
            case 4:
                return tokenclass::Column;
            case 5:
                return tokenclass::Constant;
            case 6:
                return tokenclass::Unnamed;
            case 10:
                return tokenclass::Function;
            case 12:
                return tokenclass::Extended;
            default:
                return tokenClass;
        }
    });
}

}  // namespace zeltra
