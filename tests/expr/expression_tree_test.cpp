/*
 * Exercises the expression node and the functions that compare, copy, free and search trees of
 * such nodes, then the reading of raw value bytes as integer or float by type code. Trees come
 * from the fixture builders as an ExpressionHolder: get() lends the tree to a function, release()
 * hands it over. The copy test relies on SameExpression, so when both tests fail, look at the
 * comparison first.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/expr/expression_tree.h"
#include "engine/foundation/values/field_type_codes.h"
#include "expr/support/tree_builders.h"

namespace zeltra {
namespace {

using namespace zeltra::fixtures;

TEST(ExpressionTree, ValueBufferKeepsItsMinimumAndGrowsOnlyForLargeValues) {
    TExpToken token;
    EXPECT_EQ(token.BufferCapacity(), 0u);  // no value yet, no buffer
    EXPECT_EQ(token.Value(), nullptr);
    token.SetDataSize(8);
    EXPECT_EQ(token.BufferCapacity(), 1024u);
    token.SetDataSize(2000);
    EXPECT_EQ(token.BufferCapacity(), 2000u);
    // Index 1999 is the last of the 2000 bytes, so this write uses the room the capacity reports.
    token.Value()[1999] = 7;
    token.SetBufferCapacity(1500);  // above the minimum: never shrinks
    EXPECT_EQ(token.BufferCapacity(), 2000u);
    token.SetDataSize(8);  // back to the minimum
    EXPECT_EQ(token.BufferCapacity(), 1024u);
    token.SetDataSize(0);
    EXPECT_EQ(token.BufferCapacity(), 0u);
    EXPECT_EQ(token.Value(), nullptr);
    token.SetDataSize(3);
    ASSERT_EQ(token.BufferCapacity(), 1024u);
    EXPECT_EQ(token.Value()[0], 0);

    // A value sized where its node is made takes its own room, at least the
    // widest value read by its type; sizing it again for evaluation gives the
    // full minimum.
    TExpToken made;
    // 34 bytes is also the size of the BCD value that Bcd builds below, so even this 4-byte value
    // has room to be read as the wider type.
    made.SetDataSize(4, TExpToken::kMinValueCapacity);
    EXPECT_EQ(made.BufferCapacity(), 34u);
    made.SetDataSize(300, TExpToken::kMinValueCapacity);
    EXPECT_EQ(made.BufferCapacity(), 300u);
    made.SetDataSize(8);
    EXPECT_EQ(made.BufferCapacity(), 1024u);
}

TEST(ExpressionTree, ArgumentsReadAsNilBeyondTheListAndGrowWithNilGaps) {
    auto call = CallNode(tokenclass::Function, opcode::Concat, Args(StringNode("a"), StringNode("b")));
    // Reading past the end must not lengthen the list: the count checked below comes from
    // SetArgument alone.
    EXPECT_EQ(call->GetArgument(5), nullptr);
    auto extra = IntegerNode(1);
    // The holder lets go of the node here; otherwise it would free the node while the call still
    // points at it. Index 3 on a list of two makes four entries, with index 2 left nil.
    call->SetArgument(3, extra.release());
    ASSERT_EQ(call->ArgumentCount(), 4u);
    EXPECT_EQ(call->GetArgument(2), nullptr);
    EXPECT_EQ(call->GetArgument(3)->TokenClass, tokenclass::Constant);
}

TEST(ExpressionTree, SameExpressionIgnoresCaseOfNamesButNotValuesOrShape) {
    // Each call builds a new tree, so no comparison below can succeed merely because both sides
    // are the same node.
    auto eq = [](const char* column, int32_t value) {
        return BinaryNode(opcode::Equal, ColumnNode(column), IntegerNode(value));
    };
    EXPECT_TRUE(SameExpression(eq("a", 1).get(), eq("A", 1).get()));
    EXPECT_FALSE(SameExpression(eq("a", 1).get(), eq("a", 2).get()));
    EXPECT_FALSE(SameExpression(eq("a", 1).get(), eq("b", 1).get()));
    EXPECT_TRUE(SameExpression(nullptr, nullptr));
    EXPECT_FALSE(SameExpression(eq("a", 1).get(), nullptr));
    EXPECT_TRUE(SameExpression(ColumnNode("x", "emp").get(), ColumnNode("X", "EMP").get()));
    EXPECT_FALSE(SameExpression(ColumnNode("x", "emp").get(), ColumnNode("x", "dept").get()));

    // The third argument of the longer call is a NULL constant, which is a node and not a nil
    // entry. The lists therefore differ in length, 2 against 3, and the calls are not the same.
    auto two = CallNode(tokenclass::Function, opcode::Concat, Args(StringNode("a"), StringNode("b")));
    auto three =
        CallNode(tokenclass::Function, opcode::Concat, Args(StringNode("a"), StringNode("b"), NullNode()));
    EXPECT_FALSE(SameExpression(two.get(), three.get()));

    auto null = NullNode();
    EXPECT_TRUE(SameExpression(null.get(), NullNode().get()));
    auto notNull = NullNode();
    notNull->IsNull = false;
    EXPECT_FALSE(SameExpression(null.get(), notNull.get()));

    // Text, field number and position take no part.
    auto written = eq("a", 1);
    written->Text = "=";
    written->Line = 4;
    written->Operand1->FieldNo = 3;
    EXPECT_TRUE(SameExpression(written.get(), eq("a", 1).get()));
}

TEST(ExpressionTree, CopyIsDeepAndComparesEqual) {
    // The tree reads d < '2024-01-31' AND k IN (1, 2, NULL). It has both operands and an argument
    // list, so the copy has to follow both kinds of child link.
    auto tree = BinaryNode(opcode::And, BinaryNode(opcode::Less, ColumnNode("d"), StringNode("2024-01-31")),
                           CallNode(tokenclass::Extended, opcode::InList,
                                    Args(ColumnNode("k"), IntegerNode(1), IntegerNode(2), NullNode())));
    // Parent and the cost are set by hand so that the checks below can tell whether the copy
    // carries them over.
    tree->Operand1->Parent = tree.get();
    tree->Operand1->EstimatedReadCost = 99;

    ExpressionHolder copy(CopyExpression(tree.get()));
    ASSERT_TRUE(SameExpression(tree.get(), copy.get()));
    EXPECT_NE(copy->Operand1, tree->Operand1);
    EXPECT_NE(copy->Operand2->GetArgument(0), tree->Operand2->GetArgument(0));
    EXPECT_EQ(copy->Operand2->GetArgument(3)->IsNull, true);
    // Such a link is good only while the source tree lives, and walking up from the copy ends in
    // the source.
    EXPECT_EQ(copy->Operand1->Parent, tree.get());  // parent links still point into the source
    EXPECT_EQ(copy->Operand1->EstimatedReadCost, 99);
    // SameExpression ignores Text, so its copy needs a check of its own.
    EXPECT_EQ(copy->Operand1->Text, "b");

    // Overwrites the 1 in the copy's list with a little-endian 5. The source must still hold 1,
    // which shows that the value buffers are separate too.
    std::memcpy(copy->Operand2->GetArgument(1)->Value(), "\x05\0\0\0", 4);
    EXPECT_FALSE(SameExpression(tree.get(), copy.get()));
    EXPECT_EQ(tree->Operand2->GetArgument(1)->Value()[0], 1);
    EXPECT_EQ(CopyExpression(nullptr), nullptr);
}

TEST(ExpressionTree, FreeExpressionClearsTheReference) {
    // Released from its holder, because FreeExpression frees the tree and a holder would free it a
    // second time.
    TExpToken* tree = BinaryNode(opcode::Add, ColumnNode("a"), IntegerNode(1)).release();
    FreeExpression(tree);
    EXPECT_EQ(tree, nullptr);
    // The pointer is null by now, so a repeated call does nothing.
    FreeExpression(tree);
}

TEST(ExpressionTree, FindFirstColumnSearchesDepthFirst) {
    // UPPER(5) holds no column, so the search has to come back out of the first operand and go on
    // to the second.
    auto tree = BinaryNode(opcode::Add, CallNode(tokenclass::Function, opcode::Upper, Args(IntegerNode(5))),
                           ColumnNode("b"));
    ASSERT_NE(FindFirstColumnToken(tree.get()), nullptr);
    EXPECT_EQ(FindFirstColumnToken(tree.get())->ColumnName, "b");
    EXPECT_EQ(FindFirstColumnToken(IntegerNode(1).get()), nullptr);
    auto negated = UnaryNode(opcode::Negate, ColumnNode("c"));
    // The result is the tree's own node, not a copy, so it must not be freed separately.
    EXPECT_EQ(FindFirstColumnToken(negated.get()), negated->Operand1);
}

TEST(ExpressionTree, FindLastTokenTakesTheLaterOperandByPosition) {
    auto place = [](ExpressionHolder node, int32_t line, int32_t column) {
        node->Line = line;
        node->Column = column;
        return node;
    };
    // The search goes down through the negation to b, whose column 6 beats column 1 of a.
    auto sum = BinaryNode(opcode::Add, place(ColumnNode("a"), 1, 1),
                          UnaryNode(opcode::Negate, place(ColumnNode("b"), 1, 6)));
    EXPECT_EQ(FindLastToken(sum.get())->ColumnName, "b");
    // Operands written over lines: the later line wins over a larger column.
    auto lines = BinaryNode(opcode::Add, place(ColumnNode("a"), 1, 30), place(ColumnNode("b"), 2, 1));
    EXPECT_EQ(FindLastToken(lines.get())->ColumnName, "b");
    // At equal positions the second operand wins.
    auto tie = BinaryNode(opcode::Add, place(ColumnNode("a"), 1, 1), place(ColumnNode("b"), 1, 1));
    EXPECT_EQ(FindLastToken(tie.get())->ColumnName, "b");
    auto call = CallNode(tokenclass::Function, opcode::Upper, Args(place(ColumnNode("z"), 9, 9)));
    EXPECT_EQ(FindLastToken(call.get()), call.get());
}

TEST(ExpressionTree, AggregateOpcodesByNameInAnyCase) {
    EXPECT_EQ(AggregateOpcode("sum"), opcode::Sum);
    EXPECT_EQ(AggregateOpcode("Count"), opcode::Count);
    EXPECT_EQ(AggregateOpcode("list"), opcode::List);
    // The whole name has to match, so a longer name that starts with SUM gives 0, the answer for
    // anything that is not an aggregate.
    EXPECT_EQ(AggregateOpcode("SUMS"), 0);
    EXPECT_EQ(AggregateOpcode("UPPER"), 0);
}

// Builds a 34-byte packed decimal: the digit count, the scale with the sign in its top bit, then
// two digits a byte. For scale 2, negative and "1234", byte 1 is 0x82, and the digits take nibbles
// 28 to 31, so bytes 16 and 17 are 0x12 and 0x34.
std::vector<uint8_t> Bcd(uint8_t scale, bool negative, std::string_view digits) {
    // Digits placed so that the last one is nibble 31 of a 32-digit value.
    std::vector<uint8_t> bytes(34, 0);
    bytes[0] = 32;
    bytes[1] = static_cast<uint8_t>(scale | (negative ? 0x80 : 0));
    // At most 32 digits may be passed; with more, this unsigned subtraction would wrap round.
    std::size_t nibble = 32 - digits.size();
    for (char d : digits) {
        const auto value = static_cast<uint8_t>(d - '0');
        // An even nibble is the high half of its byte. The OR keeps the digit already stored in
        // the other half.
        bytes[2 + nibble / 2] |= static_cast<uint8_t>(nibble % 2 == 0 ? value << 4 : value);
        ++nibble;
    }
    return bytes;
}

TEST(ExpressionTree, ValuesReadAsIntegerAndFloatByType) {
    struct Case {
        uint8_t type;
        std::vector<uint8_t> value;
        int32_t asInteger;
        long double asFloat;
    };
    // As an integer, a LargeInt keeps its low 32 bits, so 2^32 + 5 gives 5, while floats,
    // decimals, dates and strings give 0. As a float, a decimal is rounded to four places, and
    // dates and strings still give 0; the text '7' is not parsed.
    const Case cases[] = {
        {fieldtype::SmallInt, BytesOf<int16_t>(-2), -2, -2},
        {fieldtype::Integer, BytesOf<int32_t>(-70000), -70000, -70000},
        {fieldtype::Word, BytesOf<uint16_t>(65535), 65535, 65535},
        {fieldtype::LargeInt, BytesOf<int64_t>((int64_t{1} << 32) + 5), 5, 4294967301.0L},
        {fieldtype::Float, BytesOf<double>(2.5), 0, 2.5L},
        {fieldtype::BCD, Bcd(2, true, "1234"), 0, -12.34L},
        {fieldtype::BCD, Bcd(5, false, "100005"), 0, 1.0L},  // a lone 5 in the fifth decimal does not round
        {fieldtype::BCD, Bcd(6, false, "1000051"), 0, 1.0001L},  // 5 with a later digit rounds up
        {fieldtype::BCD, Bcd(6, false, "1000060"), 0, 1.0001L},
        {fieldtype::Date, BytesOf<int32_t>(738000), 0, 0},
        {fieldtype::String, {'7', 0, 0, 0}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.type));
        EXPECT_EQ(ExpressionValueAsInteger(c.type, c.value.data()), c.asInteger);
        // The tolerance allows for values such as 12.34 that have no exact binary form, yet is far
        // below the 0.0001 step at which decimals are rounded.
        EXPECT_NEAR(static_cast<double>(ExpressionValueAsFloat(c.type, c.value.data())),
                    static_cast<double>(c.asFloat), 1e-9);
    }
}

TEST(ExpressionTree, LongStringsReachCustomFunctionsAsMemoReferences) {
    const auto storage = [](const TExpToken& t) {
        return std::vector<uint32_t>{t.GetStorageType(), t.GetStorageSubType(), t.GetStorageSize()};
    };
    // 512 characters is the longest text still passed in place; its size of 513 counts the
    // terminator. One character more turns it into an 8-byte memo reference, whatever the length
    // of the text.
    auto shortText = StringNode(std::string(512, 'x'));
    EXPECT_EQ(storage(*shortText), (std::vector<uint32_t>{fieldtype::String, 0, 513}));
    auto longText = StringNode(std::string(513, 'x'));
    EXPECT_EQ(storage(*longText), (std::vector<uint32_t>{fieldtype::Blob, fieldsubtype::Memo, 8}));
    auto blob = ConstantNode(fieldtype::Blob, std::vector<uint8_t>(40), fieldsubtype::Graphic);
    EXPECT_EQ(storage(*blob), (std::vector<uint32_t>{fieldtype::Blob, fieldsubtype::Graphic, 8}));
    auto integer = IntegerNode(3);
    EXPECT_EQ(storage(*integer), (std::vector<uint32_t>{fieldtype::Integer, 0, 4}));
}

}  // namespace
}  // namespace zeltra
