/*
 * Implements the value storage of expression nodes and the copying, comparing, freeing and
 * searching of whole trees. A node keeps its data size apart from the room of its buffer, so the
 * size may exceed the room until a value is written; ValueBytes gives the smaller of the two.
 * Assign copies child links as they stand, and CopyNode builds on it by replacing them with
 * copies. The tree routines recurse, so their stack use grows with the depth of the tree.
 */
#include "engine/expr/expression_tree.h"

#include <algorithm>

#include "engine/foundation/values/bcd_conversion.h"
#include "engine/foundation/values/field_type_codes.h"
#include "platform/rtl/ansi_case.h"
#include "platform/rtl/currency.h"
#include "platform/rtl/endian.h"

namespace zeltra {

namespace {

bool IsLongString(const TExpToken& token) {
    // A data size of 513 still counts as short; 514 is the first long one.
    return token.DataType == fieldtype::String && token.DataSize() > TExpToken::kMaxStorageStringLength + 1;
}

// The copy of one node with its own copies of the subtrees; on failure only
// what was copied is freed, never a node of the source.
TExpToken* CopyNode(const TExpToken& source) {
    // Until its child references are cleared, the node is freed alone.
    auto node = std::make_unique<TExpToken>();
    node->Assign(source);
    node->Operand1 = nullptr;
    node->Operand2 = nullptr;
    for (std::size_t i = 0; i < source.ArgumentCount(); ++i) node->SetArgument(i, nullptr);
    // The holder's deleter frees whole trees, so it may take the node only now that the links to
    // the source's children are gone.
    ExpressionHolder copy(node.release());
    copy->Operand1 = CopyExpression(source.Operand1);
    copy->Operand2 = CopyExpression(source.Operand2);
    // Assign already gave the list its full length, so SetArgument does not allocate here, and a
    // finished child copy cannot be lost before it is attached.
    for (std::size_t i = 0; i < source.ArgumentCount(); ++i)
        copy->SetArgument(i, CopyExpression(source.GetArgument(i)));
    return copy.release();
}

bool HasOperands(const TExpToken& token) {
    return token.TokenClass == tokenclass::Binary || token.TokenClass == tokenclass::Compare;
}

bool HasArguments(const TExpToken& token) {
    return token.TokenClass == tokenclass::Extended || token.TokenClass == tokenclass::Function;
}

}  // namespace

// Changes the room only; dataSize_ is left to the caller. A pointer taken from Value() earlier may
// no longer be valid afterwards.
void TExpToken::SetBufferCapacity(uint32_t size, uint32_t minimumCapacity) {
    if (size == 0) {
        value_.clear();
        value_.shrink_to_fit();
    } else if (size <= minimumCapacity) {
        // This can also cut a larger buffer: with a minimum of 1024, asking for 10 turns 5000
        // bytes into 1024 and drops the rest.
        value_.resize(minimumCapacity, 0);
        value_.shrink_to_fit();
    } else if (size > value_.size()) {
        value_.resize(size, 0);
    }
}

void TExpToken::ResizeData(uint32_t size, uint32_t minimumCapacity) {
    // The room comes first, so if the allocation throws, the old data size still stands.
    SetBufferCapacity(size, minimumCapacity);
    dataSize_ = size;
}

void TExpToken::SetTypedSize(uint32_t size) {
    // An unchanged size returns even when the room is smaller, whereas SetDataSize would then grow
    // the buffer.
    if (size == dataSize_) return;
    // For size 5000 the room is 1024: an empty buffer gets 1024 bytes while dataSize_ becomes
    // 5000. Size 0 gives room 0, which frees the buffer.
    const uint32_t room = std::min(size, kMinBufferCapacity);
    if (room == 0 || room > value_.size()) SetBufferCapacity(room);
    dataSize_ = size;
}

std::span<const uint8_t> TExpToken::ValueBytes() const {
    // With a size of 5000 over 1024 bytes of room the view covers 1024. It points into the node's
    // own buffer, so it must not outlive a change of room.
    return {value_.data(), std::min<std::size_t>(dataSize_, value_.size())};
}

TExpToken* TExpToken::GetArgument(std::size_t index) const {
    return index < arguments_.size() ? arguments_[index] : nullptr;
}

void TExpToken::SetArgument(std::size_t index, TExpToken* token) {
    if (index >= arguments_.size()) arguments_.resize(index + 1, nullptr);
    // The entry replaced is not freed; a caller dropping a subtree must free it first.
    arguments_[index] = token;
}

// Afterwards both nodes refer to the same children, so FreeExpression may be used on only one of
// them until the other's links are replaced or cleared.
void TExpToken::Assign(const TExpToken& source) {
    if (&source == this) return;
    Text = source.Text;
    TokenClass = source.TokenClass;
    Opcode = source.Opcode;
    OptimizeLevel = source.OptimizeLevel;
    EstimatedRecordCount = source.EstimatedRecordCount;
    EstimatedReadCost = source.EstimatedReadCost;
    OptimizerWorkValue = source.OptimizerWorkValue;
    // The names' own bytes, not their whole room: a statement copies every
    // node of its WHERE clause at each execution, and most nodes have none.
    ColumnName.assign(source.ColumnName.view());
    FieldNo = source.FieldNo;
    Qualifier.assign(source.Qualifier.view());
    SourceTable = source.SourceTable;
    Query = source.Query;
    AssignValue(source);
    PartialLength = source.PartialLength;
    CaseInsensitive = source.CaseInsensitive;
    Reserved = source.Reserved;
    Line = source.Line;
    Column = source.Column;
    Parent = source.Parent;
    Operand1 = source.Operand1;
    Operand2 = source.Operand2;
    arguments_ = source.arguments_;
}

void TExpToken::AssignValue(const TExpToken& source) {
    if (&source == this) return;
    if (source.dataSize_ > source.value_.size() || source.value_.empty()) {
        // A value whose room is less than its size reads as cut at the room.
        value_ = source.value_;
    } else {
        // The value's bytes, and at least as many as a value read by its type
        // alone takes, but not the rest of the room: a join binds each outer
        // row's value this way, and copying the kilobyte of room for a key of
        // a few bytes cost more than the key's lookup in the index's page.
        // The room stays the larger of the two.
        if (value_.size() < source.value_.size()) value_.resize(source.value_.size(), 0);
        // A 4-byte value copies kMinValueCapacity bytes, or the source's whole room if that is
        // less. Target bytes beyond this count keep their former contents.
        const std::size_t used =
            std::min<std::size_t>(source.value_.size(), std::max(source.dataSize_, kMinValueCapacity));
        std::copy_n(source.value_.begin(), used, value_.begin());
    }
    dataSize_ = source.dataSize_;
    IsNull = source.IsNull;
    RangeClamped = source.RangeClamped;
    DataType = source.DataType;
    SubType = source.SubType;
    Scale = source.Scale;
}

bool TExpToken::HoldsValueOf(const TExpToken& source) const {
    // The sizes are compared besides the bytes because ValueBytes is cut at the room: sizes 2000
    // and 3000 over the same 1024 bytes differ only in dataSize_.
    return std::ranges::equal(ValueBytes(), source.ValueBytes()) && dataSize_ == source.dataSize_ &&
           IsNull == source.IsNull && RangeClamped == source.RangeClamped && DataType == source.DataType &&
           SubType == source.SubType && Scale == source.Scale;
}

uint8_t TExpToken::GetStorageType() const {
    return IsLongString(*this) ? fieldtype::Blob : DataType;
}

uint8_t TExpToken::GetStorageSubType() const {
    return IsLongString(*this) ? fieldsubtype::Memo : SubType;
}

uint32_t TExpToken::GetStorageSize() const {
    // A string of size 600 is handed over as a memo BLOB of size 8, one of size 100 as a string of
    // size 100. A BLOB gives 8 whatever its data size.
    return IsLongString(*this) || DataType == fieldtype::Blob ? 8 : dataSize_;
}

// Children go before their node, and each pointer is cleared as its subtree is freed. A node must
// hang in one place only, or it would be deleted twice.
void FreeExpression(TExpToken*& token) {
    if (token == nullptr) return;
    FreeExpression(token->Operand1);
    FreeExpression(token->Operand2);
    for (std::size_t i = 0; i < token->ArgumentCount(); ++i) {
        TExpToken* argument = token->GetArgument(i);
        FreeExpression(argument);
        token->SetArgument(i, nullptr);
    }
    delete token;
    token = nullptr;
}

TExpToken* CopyExpression(const TExpToken* token) {
    return token == nullptr ? nullptr : CopyNode(*token);
}

bool SameToken(const TExpToken& a, const TExpToken& b) {
    const bool sameNode = a.TokenClass == b.TokenClass && a.Opcode == b.Opcode &&
                          rtl::AnsiSameText(a.ColumnName, b.ColumnName) &&
                          rtl::AnsiSameText(a.Qualifier, b.Qualifier) && a.PartialLength == b.PartialLength &&
                          a.CaseInsensitive == b.CaseInsensitive && a.Reserved == b.Reserved &&
                          a.DataType == b.DataType && a.SubType == b.SubType &&
                          a.DataSize() == b.DataSize() && a.Scale == b.Scale;
    // Value bytes count for constants alone, so two nodes for the same column are the same even
    // while they hold values of different records.
    if (!sameNode || a.TokenClass != tokenclass::Constant) return sameNode;
    return a.IsNull == b.IsNull && std::ranges::equal(a.ValueBytes(), b.ValueBytes());
}

bool SameExpression(const TExpToken* a, const TExpToken* b) {
    if (a == nullptr || b == nullptr) return a == b;
    // Operands are compared by position, so a = b and b = a are different expressions.
    if (!SameExpression(a->Operand1, b->Operand1) || !SameExpression(a->Operand2, b->Operand2)) return false;
    if (a->ArgumentCount() != b->ArgumentCount()) return false;
    for (std::size_t i = 0; i < a->ArgumentCount(); ++i)
        if (!SameExpression(a->GetArgument(i), b->GetArgument(i))) return false;
    return SameToken(*a, *b);
}

TExpToken* FindFirstColumnToken(TExpToken* token) {
    if (token == nullptr) return nullptr;
    if (token->TokenClass == tokenclass::Column) return token;
    if (token->TokenClass == tokenclass::Unary) return FindFirstColumnToken(token->Operand1);
    // The left operand is searched first: (1 + a) * b gives a.
    if (HasOperands(*token)) {
        TExpToken* found = FindFirstColumnToken(token->Operand1);
        return found != nullptr ? found : FindFirstColumnToken(token->Operand2);
    }
    if (HasArguments(*token)) {
        for (std::size_t i = 0; i < token->ArgumentCount(); ++i)
            if (TExpToken* found = FindFirstColumnToken(token->GetArgument(i))) return found;
    }
    return nullptr;
}

TExpToken* FindLastToken(TExpToken* token) {
    if (token == nullptr) return nullptr;
    if (token->TokenClass == tokenclass::Unary && token->Operand1 != nullptr)
        return FindLastToken(token->Operand1);
    // Functions and extended operators stand for themselves here; their arguments are not
    // searched.
    if (!HasOperands(*token)) return token;
    TExpToken* first = FindLastToken(token->Operand1);
    TExpToken* second = FindLastToken(token->Operand2);
    // With one operand missing the other side's token is the answer; with both missing it is the
    // operator itself.
    if (first == nullptr || second == nullptr)
        return first != nullptr ? first : (second != nullptr ? second : token);
    const bool firstIsLater =
        first->Line > second->Line || (first->Line == second->Line && first->Column > second->Column);
    return firstIsLater ? first : second;
}

int32_t ExpressionValueAsInteger(uint8_t dataType, const uint8_t* value) {
    if (value == nullptr) return 0;
    switch (dataType) {
        case fieldtype::SmallInt:
            return rtl::LoadLE<int16_t>(value);
        case fieldtype::Integer:
            return rtl::LoadLE<int32_t>(value);
        case fieldtype::LargeInt:
            // Only the low 32 bits are kept: 4294967301 reads as 5. ExpressionValueAsFloat loads
            // the full 64 bits instead.
            return static_cast<int32_t>(rtl::LoadLE<int64_t>(value));
        case fieldtype::Word:
            return rtl::LoadLE<uint16_t>(value);
        default:
            return 0;
    }
}

long double ExpressionValueAsFloat(uint8_t dataType, const uint8_t* value) {
    if (value == nullptr) return 0;
    switch (dataType) {
        case fieldtype::SmallInt:
        case fieldtype::Integer:
        case fieldtype::Word:
            return ExpressionValueAsInteger(dataType, value);
        case fieldtype::LargeInt:
            return static_cast<long double>(rtl::LoadLE<int64_t>(value));
        case fieldtype::Float:
            return rtl::LoadLE<double>(value);
        case fieldtype::BCD:
            // The BCD passes through Currency, whose raw value counts units of 1/kScale. The cast
            // comes before the division, so the fraction is kept.
            return static_cast<long double>(StoredBcdToCurrency(value).raw) / rtl::Currency::kScale;
        default:
            return 0;
    }
}

}  // namespace zeltra
