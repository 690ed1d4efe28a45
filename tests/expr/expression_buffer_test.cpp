/*
 * Tests writing expression trees to a byte buffer and reading them back, with sound input and with
 * damaged input. A tree becomes a run of records, parent before children, and each record is a
 * series of items that start with a 32-bit length. The helpers walk those lengths to find an item,
 * so a test can check it or spoil exactly one. Sound buffers must give back an equal tree, and
 * malformed ones must end in a single engine error.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/expr/expression_buffer.h"
#include "engine/foundation/core/data_engine.h"
#include "engine/foundation/values/field_type_codes.h"
#include "expr/support/tree_builders.h"
#include "platform/rtl/endian.h"

namespace zeltra {
namespace {

using namespace zeltra::fixtures;

// Items in the record of a node without arguments. The constants below are zero-based positions
// within a record, and they fit the root directly because its record comes first.
constexpr std::size_t kItemsPerRecord = 19;
constexpr std::size_t kOperand1Item = 15;
constexpr std::size_t kOperand2Item = 16;
constexpr std::size_t kArgumentCountItem = 17;
constexpr std::size_t kFirstArgumentItem = 18;
constexpr std::size_t kDataSizeItem = 6;

std::vector<uint8_t> Write(const TExpToken* tree) {
    std::vector<uint8_t> buffer;
    const std::size_t written = WriteExpressionToBuffer(tree, buffer);
    // The writer starts with an empty buffer here, so the number of bytes it reports must be the
    // whole size.
    EXPECT_EQ(written, buffer.size());
    return buffer;
}

ExpressionHolder Read(const std::vector<uint8_t>& buffer, std::size_t* consumed = nullptr) {
    TExpToken* tree = nullptr;
    const std::size_t read = ReadExpressionFromBuffer(buffer, tree);
    if (consumed != nullptr) *consumed = read;
    // The reader hands back a plain pointer that the caller has to free, so the holder takes it at
    // once.
    return ExpressionHolder(tree);
}

// Where each item's length field stands; records follow each other without gaps.
std::vector<std::size_t> ItemPositions(const std::vector<uint8_t>& buffer) {
    std::vector<std::size_t> positions;
    // The length counts only the content, so the step adds the four bytes of the length field
    // itself: an item with a 4-byte value takes 8 bytes. This trusts the lengths and is meant for
    // intact buffers only.
    for (std::size_t at = 0; at < buffer.size(); at += 4 + rtl::LoadLE<uint32_t>(&buffer[at]))
        positions.push_back(at);
    return positions;
}

uint32_t ItemValue(const std::vector<uint8_t>& buffer, std::size_t itemPosition) {
    // Skips the length field; the item must hold at least four bytes of content.
    return rtl::LoadLE<uint32_t>(&buffer[itemPosition + 4]);
}

// Reading must end in the engine exception for a malformed buffer, nothing else.
void ExpectRejected(const std::vector<uint8_t>& buffer) {
    try {
        // A tree that is read by mistake is freed by the temporary holder before the failure is
        // recorded. Exceptions of another type are not caught and fail the test by leaving it.
        Read(buffer);
        ADD_FAILURE() << "a malformed buffer of " << buffer.size() << " bytes was read";
    } catch (const EZELTRAEngineError& e) {
        EXPECT_EQ(e.ErrorCode, ZELTRA_REMOTEINVREQUEST);
    }
}

std::vector<uint8_t> Raw(std::initializer_list<uint8_t> bytes) {
    return bytes;
}

// Every node class, nested functions, the compare class with its flags, the
// old-only class, constants of every type (one above the buffer minimum), NULL.
std::vector<ExpressionHolder> SampleTrees() {
    std::vector<ExpressionHolder> trees;
    trees.push_back(BinaryNode(opcode::Equal, ColumnNode("a", "", 2), StringNode("x")));
    trees.push_back(
        UnaryNode(opcode::Not, BinaryNode(opcode::Greater, ColumnNode("Total", "", 7), IntegerNode(5))));
    trees.push_back(BinaryNode(opcode::Multiply, UnaryNode(opcode::Negate, ColumnNode("b")),
                               ConstantNode(fieldtype::Float, BytesOf(2.5))));
    trees.push_back(CallNode(tokenclass::Extended, opcode::NotBetween,
                             Args(ColumnNode("d"), ConstantNode(fieldtype::Date, BytesOf<int32_t>(738000)),
                                  ConstantNode(fieldtype::Date, BytesOf<int32_t>(738031)))));
    trees.push_back(CallNode(tokenclass::Extended, opcode::InList,
                             Args(ColumnNode("k"), IntegerNode(1), IntegerNode(-2), NullNode())));
    trees.push_back(BinaryNode(
        opcode::Equal,
        CallNode(
            tokenclass::Function, opcode::Upper,
            Args(CallNode(tokenclass::Function, opcode::Substring,
                          Args(ColumnNode("name"), IntegerNode(1),
                               CallNode(tokenclass::Function, opcode::Length, Args(ColumnNode("name"))))))),
        StringNode("AB")));
    trees.push_back(CallNode(tokenclass::Function, opcode::If,
                             Args(BinaryNode(opcode::Equal, ColumnNode("a"), NullNode()),
                                  CallNode(tokenclass::Function, opcode::CurrentDate, {}), ColumnNode("d"))));
    // The prefix length, case flag and optimisation level get values other than zero, so losing
    // one of them on the way changes the rewritten bytes.
    auto compare = BinaryNode(opcode::LessOrEqual, ColumnNode("s"), StringNode("abc"), tokenclass::Compare);
    compare->PartialLength = 3;
    compare->CaseInsensitive = true;
    compare->OptimizeLevel = 2;
    compare->DataType = fieldtype::Boolean;
    compare->SetDataSize(2);
    trees.push_back(std::move(compare));
    // Built as an ordinary constant first and then given the class, since the value bytes should
    // travel with this class too.
    auto unnamed = ConstantNode(fieldtype::Integer, BytesOf<int32_t>(1));
    unnamed->TokenClass = tokenclass::Unnamed;
    unnamed->Reserved = 1;
    trees.push_back(std::move(unnamed));
    trees.push_back(StringNode(std::string(2000, 'w')));
    trees.push_back(ConstantNode(fieldtype::Blob, Raw({1, 2, 3, 4, 5, 6, 7, 8}), fieldsubtype::Memo));
    trees.push_back(ConstantNode(fieldtype::Boolean, BytesOf<uint16_t>(1)));
    trees.push_back(ConstantNode(fieldtype::SmallInt, BytesOf<int16_t>(-300)));
    trees.push_back(ConstantNode(fieldtype::BCD, std::vector<uint8_t>(34, 0x11), 0, 2));
    trees.push_back(ConstantNode(fieldtype::Bytes, Raw({0, 255, 0})));
    trees.push_back(ConstantNode(fieldtype::Time, BytesOf<int32_t>(45000000)));
    trees.push_back(ConstantNode(fieldtype::Timestamp, BytesOf(6.3e13)));
    trees.push_back(ConstantNode(fieldtype::Word, BytesOf<uint16_t>(65535)));
    trees.push_back(ConstantNode(fieldtype::VarBytes, Raw({2, 0, 9, 9})));
    // Minus 2 to the power of 40 does not fit in 32 bits, so a value cut to its lower half would
    // be noticed.
    trees.push_back(
        ConstantNode(fieldtype::LargeInt, BytesOf<int64_t>(-(int64_t{1} << 40)), fieldsubtype::AutoInc));
    trees.push_back(ConstantNode(fieldtype::String, Raw({'{', '0', '}', 0}), fieldsubtype::GUID));
    trees.push_back(NullNode());
    return trees;
}

TEST(ExpressionBuffer, RecordsFollowInPreOrderWithOffsetsOfTheirChildren) {
    auto tree = BinaryNode(opcode::Equal, ColumnNode("a"), StringNode("x"));
    const auto buffer = Write(tree.get());
    const auto items = ItemPositions(buffer);
    // Three nodes without arguments give 3 * 19 = 57 items.
    ASSERT_EQ(items.size(), 3 * kItemsPerRecord);
    // The root stores where its children's records begin, counted in bytes from the start of the
    // buffer: the left operand at item 19, the right one at item 38.
    EXPECT_EQ(ItemValue(buffer, items[kOperand1Item]), items[kItemsPerRecord]);
    EXPECT_EQ(ItemValue(buffer, items[kOperand2Item]), items[2 * kItemsPerRecord]);
    // Zero can stand for "no operand" because offset 0 belongs to the root, which is nobody's
    // child.
    EXPECT_EQ(ItemValue(buffer, items[kItemsPerRecord + kOperand1Item]), 0u);
    // The column name is the fifth item of the operand's record.
    EXPECT_EQ(rtl::LoadLE<uint32_t>(&buffer[items[kItemsPerRecord + 4]]), 1u);
    EXPECT_EQ(buffer[items[kItemsPerRecord + 4] + 4], 'a');
}

TEST(ExpressionBuffer, QualifierPositionAndEstimatesStayBehind) {
    auto column = ColumnNode("Total", "emp", 7);
    // These values differ from the defaults, so the zeros expected after reading show that they
    // were not carried over.
    column->Line = 3;
    column->Column = 9;
    column->EstimatedRecordCount = 12;
    auto read = Read(Write(column.get()));
    EXPECT_EQ(read->ColumnName, "Total");
    EXPECT_EQ(read->FieldNo, 7);
    EXPECT_TRUE(read->Qualifier.empty());
    EXPECT_EQ(read->Line, 0);
    EXPECT_EQ(read->Column, 0);
    EXPECT_EQ(read->EstimatedRecordCount, 0);
}

TEST(ExpressionBuffer, EveryTreeReadsBackEqualAndCopiesWriteTheSameBytes) {
    for (const auto& tree : SampleTrees()) {
        SCOPED_TRACE(tree->Text);
        const auto buffer = Write(tree.get());
        std::size_t consumed = 0;
        auto read = Read(buffer, &consumed);
        // The reader must use up the whole buffer; a smaller number would mean that some record
        // was not reached.
        EXPECT_EQ(consumed, buffer.size());
        EXPECT_TRUE(SameExpression(tree.get(), read.get()));
        // Text, field number and optimisation level travel too.
        EXPECT_EQ(Write(read.get()), buffer);

        // A copy made in memory must agree with one made through the buffer, both as a tree and
        // byte for byte when written.
        ExpressionHolder copy(CopyExpression(tree.get()));
        EXPECT_TRUE(SameExpression(copy.get(), read.get()));
        EXPECT_EQ(Write(copy.get()), buffer);
    }
}

// A list of 1001 arguments makes any fixed reserve per node add up. Memory for values has to stay
// within the size of the input, so that a small request cannot claim a large amount.
TEST(ExpressionBuffer, ValueBuffersOfAReadTreeTakeNoMoreThanTheBufferItCameFrom) {
    std::vector<ExpressionHolder> arguments;
    arguments.push_back(ColumnNode("k"));
    for (int i = 0; i < 1000; ++i) arguments.push_back(IntegerNode(i));
    const auto tree = CallNode(tokenclass::Extended, opcode::InList, std::move(arguments));
    const auto buffer = Write(tree.get());
    const auto read = Read(buffer);
    EXPECT_TRUE(SameExpression(read.get(), tree.get()));
    // The list node has no value of its own yet, so reading gives it no value buffer at all.
    EXPECT_EQ(read->BufferCapacity(), 0u);
    EXPECT_LE(ValueBufferBytes(read.get()), buffer.size());
}

TEST(ExpressionBuffer, NilTreeAndEmptyBufferAreEmpty) {
    std::vector<uint8_t> buffer{1, 2, 3};
    EXPECT_EQ(WriteExpressionToBuffer(nullptr, buffer), 0u);
    // A null tree writes nothing and leaves the bytes already in the buffer alone.
    EXPECT_EQ(buffer.size(), 3u);
    ExpressionHolder stale = ColumnNode("stale");
    // The pointer starts out non-null to show that reading resets it. The reader does not free the
    // old node, which still belongs to its holder.
    TExpToken* tree = stale.get();
    EXPECT_EQ(ReadExpressionFromBuffer({}, tree), 0u);
    EXPECT_EQ(tree, nullptr);
}

TEST(ExpressionBuffer, BytesAfterTheTreeAreLeftUnread) {
    auto tree = BinaryNode(opcode::Add, ColumnNode("a"), IntegerNode(1));
    auto buffer = Write(tree.get());
    const std::size_t size = buffer.size();
    buffer.insert(buffer.end(), {9, 9, 9, 9, 9});
    std::size_t consumed = 0;
    auto read = Read(buffer, &consumed);
    // The reported size ends at the tree and leaves out the five added bytes, so a caller can go
    // on reading from there.
    EXPECT_EQ(consumed, size);
    EXPECT_TRUE(SameExpression(tree.get(), read.get()));
}

TEST(ExpressionBuffer, OldPeersSeeTheOldClassNumbers) {
    auto tree = BinaryNode(
        opcode::And, CallNode(tokenclass::Extended, opcode::Like, Args(ColumnNode("n"), StringNode("a%"))),
        CallNode(tokenclass::Function, opcode::Upper, Args(ColumnNode("m"))));
    // The conversion changes the tree in place, so it runs on a copy and the original remains for
    // the comparison at the end.
    ExpressionHolder old(CopyExpression(tree.get()));
    ExpressionToOldTokenClasses(old.get());
    // Binary keeps its number, while extended calls, functions, columns and constants get others,
    // at the root's children as well as below them.
    EXPECT_EQ(old->TokenClass, tokenclass::Binary);
    EXPECT_EQ(old->Operand1->TokenClass, 12);
    EXPECT_EQ(old->Operand1->GetArgument(0)->TokenClass, 4);
    EXPECT_EQ(old->Operand1->GetArgument(1)->TokenClass, 5);
    EXPECT_EQ(old->Operand2->TokenClass, 10);
    EXPECT_EQ(old->Operand2->GetArgument(0)->TokenClass, 4);

    // Writing and reading pass the old numbers through as they are. Converting back is a separate
    // step that the receiver has to take before the tree equals the original.
    auto read = Read(Write(old.get()));
    ExpressionFromOldTokenClasses(read.get());
    EXPECT_TRUE(SameExpression(tree.get(), read.get()));
    // Both conversions accept a null tree and do nothing.
    ExpressionToOldTokenClasses(nullptr);
    ExpressionFromOldTokenClasses(nullptr);
}

TEST(ExpressionBuffer, EveryTruncationIsRejected) {
    for (const auto& tree : SampleTrees()) {
        const auto buffer = Write(tree.get());
        // Starts at one byte because an empty buffer is valid and reads as no tree. Every shorter
        // size up to one byte less than the whole is tried.
        for (std::size_t size = 1; size < buffer.size(); ++size)
            ExpectRejected(
                std::vector<uint8_t>(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(size)));
    }
}

TEST(ExpressionBuffer, EveryDamagedLengthFieldIsRejected) {
    for (const auto& tree : SampleTrees()) {
        SCOPED_TRACE(tree->Text);
        const auto buffer = Write(tree.get());
        for (std::size_t at : ItemPositions(buffer)) {
            const uint32_t length = rtl::LoadLE<uint32_t>(&buffer[at]);
            // The largest value, the top bit alone, one byte too many, and a change of 65536
            // either way. The large ones would overflow a careless sum of position and length.
            std::vector<uint32_t> damaged{0xFFFFFFFFu, 0x80000000u, length + 1, length ^ 0x00010000u};
            // A length of zero is left out: its zero would be the undamaged value, and one less
            // would wrap to the largest value, which is already in the list.
            if (length > 0) damaged.insert(damaged.end(), {length - 1, 0});
            for (uint32_t bad : damaged) {
                SCOPED_TRACE(::testing::Message() << "item at " << at << " length " << bad);
                // Each damage starts from the intact buffer, so a rejection can be put down to
                // this one field.
                auto copy = buffer;
                rtl::StoreLE<uint32_t>(&copy[at], bad);
                ExpectRejected(copy);
            }
        }
    }
}

// The buffer with one 32-bit item of the root record changed.
std::vector<uint8_t> WithItem(std::vector<uint8_t> buffer, std::size_t item, uint32_t value) {
    // Only content is overwritten and no length changes, so the positions found here stay valid
    // for the changed buffer.
    const auto items = ItemPositions(buffer);
    rtl::StoreLE<uint32_t>(&buffer[items[item] + 4], value);
    return buffer;
}

TEST(ExpressionBuffer, SizesAndCountsBeyondTheBufferAreRejectedBeforeAnyAllocation) {
    auto call = CallNode(tokenclass::Function, opcode::Concat, Args(StringNode("a"), StringNode("b")));
    const auto buffer = Write(call.get());
    // A data size close to 4 GB must be checked against the bytes present, not tried as an
    // allocation.
    ExpectRejected(WithItem(buffer, kDataSizeItem, 0xFFFFFFF0u));
    ExpectRejected(WithItem(buffer, kArgumentCountItem, 0xFFFFFFFFu));
    // One more than the two arguments that follow.
    ExpectRejected(WithItem(buffer, kArgumentCountItem, 3));
    ExpectRejected(WithItem(buffer, kFirstArgumentItem, 0));  // arguments counted but none announced
    ExpectRejected(WithItem(buffer, kArgumentCountItem, 0));  // an argument announced but none counted
    // A column name longer than a short string.
    auto column = ColumnNode(std::string(255, 'c'));
    auto columnBuffer = Write(column.get());
    const auto items = ItemPositions(columnBuffer);
    // The extra character goes in where the sixth item begins, which is the end of the name, and
    // the length is raised from 255 to 256 to match. The items still follow each other properly,
    // so the name's length is the one thing left to object to.
    columnBuffer.insert(columnBuffer.begin() + static_cast<std::ptrdiff_t>(items[5]), 'c');
    rtl::StoreLE<uint32_t>(&columnBuffer[items[4]], 256);
    ExpectRejected(columnBuffer);
}

ExpressionHolder NotChain(int depth) {
    ExpressionHolder chain = ColumnNode("x");
    // Depth counts nodes and includes the column, so the loop starts at 1: depth 1 is the bare
    // column, and depth 3 is two NOTs above it.
    for (int i = 1; i < depth; ++i) chain = UnaryNode(opcode::Not, std::move(chain));
    return chain;
}

TEST(ExpressionBuffer, NestingIsBounded) {
    auto deepest = NotChain(kMaxExpressionDepth);
    auto read = Read(Write(deepest.get()));
    EXPECT_TRUE(SameExpression(deepest.get(), read.get()));
    // The writer has no such limit and must succeed here, since it runs outside the check for the
    // exception. The reader alone refuses the tree that is one level too deep.
    ExpectRejected(Write(NotChain(kMaxExpressionDepth + 1).get()));

    // A garbled buffer in which every record claims the next as its operand.
    auto link = UnaryNode(opcode::Not, ColumnNode("x"));
    const auto one = Write(link.get());
    // The second record begins where the first ends, so its position is the size of the NOT
    // record.
    const std::size_t recordSize = ItemPositions(one)[kItemsPerRecord];
    std::vector<uint8_t> garbled;
    // Following these claims without a limit would nest 100000 levels and could exhaust the stack.
    // The limit has to stop the reader long before the last record, whose operand is not in the
    // buffer.
    for (int i = 0; i < 100000; ++i) garbled.insert(garbled.end(), one.begin(), one.begin() + recordSize);
    ExpectRejected(garbled);
}

}  // namespace
}  // namespace zeltra
