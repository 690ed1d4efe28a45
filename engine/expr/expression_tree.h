#pragma once
// The node of every expression tree (filters, computed and default values,
// constraints, SQL items) and the routines over whole trees.
//
// A node owns its operands and arguments; FreeExpression frees a whole tree,
// while destroying a single node frees only its own value buffer and argument
// list. Parent, query, source-table and folded-from links are never owned.
//
// A node holds no value buffer until its data size is first set. A size set
// where the node is made (by the parser, or by the reader of trees from
// outside) takes only the value's own room, so that memory follows the text
// or buffer a tree comes from rather than costing a kilobyte per node. A size
// set later, by verification or evaluation, brings the buffer to at least
// 1024 bytes, so evaluation does not reallocate for ordinary values. Either
// way a value read by its type never runs past the buffer. A verified text
// longer than that gets its room only when its value is written.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/expr/expression_codes.h"
#include "platform/rtl/bcd.h"
#include "platform/rtl/short_string.h"

namespace zeltra {

// Objects of later layers that nodes point at without owning them.
class TDataQuery;
class TFieldDefinition;
class TSourceTable;
struct TCustomFunctionDeclaration;

class TExpToken {
public:
    static constexpr uint32_t kMinBufferCapacity = 1024;
    // The least room for a value sized where its node is made: the widest
    // value that is read by its type alone, a BCD.
    static constexpr uint32_t kMinValueCapacity = rtl::TBcd::kSize;
    // A string longer than this many characters reaches custom functions as a memo BLOB.
    static constexpr uint32_t kMaxStorageStringLength = 512;

    TExpToken() = default;
    ~TExpToken() = default;
    TExpToken(const TExpToken&) = delete;
    TExpToken& operator=(const TExpToken&) = delete;

    // 0 frees the buffer; 1..minimum makes it exactly minimum bytes; more
    // grows it to Size and never shrinks it. New bytes are zero.
    void SetBufferCapacity(uint32_t size, uint32_t minimumCapacity = kMinBufferCapacity);
    // Applies SetBufferCapacity when the size changes or the buffer is under
    // it, then keeps the size. The parser and the reader pass kMinValueCapacity.
    void SetDataSize(uint32_t size, uint32_t minimumCapacity = kMinBufferCapacity) {
        // Inline for the common case: a column fetched for every record keeps its size.
        if (size == dataSize_ && size <= value_.size()) return;
        ResizeData(size, minimumCapacity);
    }
    // The size of the node's type, as verification sets it: the buffer takes
    // at most the usual room, and grows to a larger size only when a value of
    // that size is written. A computed text may be typed up to the text result
    // bound, and a tree from outside chooses such sizes freely; typing it
    // must not cost the memory its value would.
    void SetTypedSize(uint32_t size);
    uint32_t BufferCapacity() const { return static_cast<uint32_t>(value_.size()); }
    uint32_t DataSize() const { return dataSize_; }
    // nullptr while the node has no buffer.
    uint8_t* Value() { return value_.empty() ? nullptr : value_.data(); }
    const uint8_t* Value() const { return value_.empty() ? nullptr : value_.data(); }
    // The first data-size bytes of the buffer (fewer only if the buffer was freed under a size).
    std::span<const uint8_t> ValueBytes() const;

    std::size_t ArgumentCount() const { return arguments_.size(); }
    // nullptr when index is not below the argument count.
    TExpToken* GetArgument(std::size_t index) const;
    // Grows the list with nullptr entries up to index + 1 when needed.
    void SetArgument(std::size_t index, TExpToken* token);
    // Empties the list without freeing the nodes it pointed to.
    void ClearArguments() { arguments_.clear(); }

    // Every field but the serialisation working state and the three caches that
    // are looked up again (folded-from expression, custom-function declaration,
    // fetched field definition).
    // Operand and argument references are copied as references.
    void Assign(const TExpToken& source);
    // The value, NULL and range flags, type, subtype, size and scale. The room
    // stays the larger of the two, but is the source's when that is none or less than its size.
    void AssignValue(const TExpToken& source);
    // AssignValue(source) would change nothing.
    bool HoldsValueOf(const TExpToken& source) const;

    // The form in which the value is handed to a custom function.
    uint8_t GetStorageType() const;
    uint8_t GetStorageSubType() const;
    uint32_t GetStorageSize() const;

    std::string Text;  // the source text as written
    uint8_t TokenClass = tokenclass::None;
    uint8_t Opcode = opcode::None;
    uint8_t OptimizeLevel = 0;  // 0 not optimisable, 1 partly, 2 fully
    int32_t EstimatedRecordCount = 0;
    int64_t EstimatedReadCost = 0;
    int32_t OptimizerWorkValue = 0;
    rtl::ShortString ColumnName;
    int16_t FieldNo = 0;  // 1-based, 0 until the column is looked up
    rtl::ShortString Qualifier;
    TSourceTable* SourceTable = nullptr;
    TDataQuery* Query = nullptr;
    bool IsNull = false;
    bool RangeClamped = false;  // folding clamped the value into a narrower type
    uint32_t PartialLength = 0;
    bool CaseInsensitive = false;
    uint8_t Reserved = 0;
    uint8_t DataType = 0;
    uint8_t SubType = 0;
    uint8_t Scale = 0;
    int32_t Line = 0;
    int32_t Column = 0;
    TExpToken* Parent = nullptr;
    TExpToken* Operand1 = nullptr;
    TExpToken* Operand2 = nullptr;
    TExpToken* FoldedFrom = nullptr;
    // The declaration a custom-function node found at its first evaluation,
    // valid while the engine's declaration generation is still the one noted.
    const TCustomFunctionDeclaration* CustomFunction = nullptr;
    uint64_t CustomFunctionGeneration = 0;
    // The table field definition a column node was last fetched by, for field
    // FetchedFieldNo of the definitions whose change stamp is noted: a filter
    // fetches its columns from every record it tests.
    const TFieldDefinition* FetchedFieldDef = nullptr;
    uint64_t FetchedFieldDefsStamp = 0;
    int16_t FetchedFieldNo = 0;

private:
    void ResizeData(uint32_t size, uint32_t minimumCapacity);

    std::vector<uint8_t> value_;
    uint32_t dataSize_ = 0;
    std::vector<TExpToken*> arguments_;
};

// Frees a whole tree (nil-safe) and sets token to nullptr.
void FreeExpression(TExpToken*& token);

struct ExpressionDeleter {
    void operator()(TExpToken* token) const { FreeExpression(token); }
};
// Owns a whole tree while it is being built or held by one scope.
using ExpressionHolder = std::unique_ptr<TExpToken, ExpressionDeleter>;

// A deep copy (nullptr for nullptr); parent links still point into the source tree.
TExpToken* CopyExpression(const TExpToken* token);

// The node fields that decide whether two nodes mean the same; text, field
// number and position do not count.
bool SameToken(const TExpToken& a, const TExpToken& b);
bool SameExpression(const TExpToken* a, const TExpToken* b);

// The first column node met depth first, or nullptr.
TExpToken* FindFirstColumnToken(TExpToken* token);
// The node written last in the source text; errors about a subtree are reported there.
TExpToken* FindLastToken(TExpToken* token);

// A typed value read as an integer or a float; 0 for types without a numeric reading.
int32_t ExpressionValueAsInteger(uint8_t dataType, const uint8_t* value);
long double ExpressionValueAsFloat(uint8_t dataType, const uint8_t* value);

}  // namespace zeltra
