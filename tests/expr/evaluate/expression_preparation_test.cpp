/*
 * Tests turning a parsed filter into a separate tree that can be evaluated, and asking an
 * expression what it contains. A filter is parsed against a record, prepared under a set of
 * options, described as a short string and then evaluated, with the result read from the prepared
 * root. Preparation folds constants to the type of the column they meet and turns trailing
 * wildcards into prefix comparisons. Further tests take single steps on their own: folding,
 * mirroring a comparison, joining conditions with AND and exchanging two nodes.
 */
#include "engine/expr/evaluate/expression_preparation.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/expr/expression_inspection.h"
#include "expr/support/evaluation_fixture.h"
#include "expr/support/test_parser.h"
#include "expr/support/tree_printer.h"
#include "platform/rtl/exceptions.h"

namespace zeltra {
namespace {

using namespace zeltra::fixtures;

// A child as the prepared tree holds it: a constant by its value (with "!"
// when folding clamped it), anything else by its class.
std::string Child(const TExpToken* child) {
    // Unary nodes leave their second operand null, so the gap stays visible in the description.
    if (child == nullptr) return "_";
    // Only the class is given for a column or a nested operation, so a case that expects "c8" or
    // "c2" shows that the operand was kept and not folded.
    if (child->TokenClass != tokenclass::Constant) return "c" + std::to_string(child->TokenClass);
    // The mark separates a constant that was cut to the limit of its type from one that really has
    // that value: 1e12 against an integer column gives "2147483647!".
    return Show(*child) + (child->RangeClamped ? "!" : "");
}

// Class, opcode, partial length and case flag of the root, then its operands or arguments.
std::string Describe(const TExpToken& node) {
    // The case flag is added only when set, so a description without "ci" also asserts that the
    // comparison respects case.
    std::string text = "c" + std::to_string(node.TokenClass) + " op" + std::to_string(node.Opcode) + " p" +
                       std::to_string(node.PartialLength) + (node.CaseInsensitive ? " ci" : "");
    // A root folded to a constant has its value in the node itself, so it is shown as its own
    // child: NOT (1 = 2) becomes "c6 op0 p0 TRUE".
    if (node.TokenClass == tokenclass::Constant) return text + " " + Child(&node);
    // The first operand decides whether operands are listed, and the second is then printed even
    // when null. Nodes that carry arguments instead are handled by the loop below.
    if (node.Operand1 != nullptr) text += " " + Child(node.Operand1) + " " + Child(node.Operand2);
    for (std::size_t i = 0; i < node.ArgumentCount(); ++i) text += " " + Child(node.GetArgument(i));
    return text;
}

// One filter with its options, the expected description of the prepared root and the expected
// result. The description covers the root and its direct children, so deeper changes are not seen
// by it.
struct PrepareCase {
    const char* filter;
    TPrepareOptions options;
    const char* prepared;
    const char* value;  // the prepared tree evaluated over the record
};

// Default options: a trailing "*" means a prefix, and case matters unless the filter itself
// removes it.
constexpr TPrepareOptions kFilter{};
// With partial compares off the star is an ordinary character, so 'Sm*' stays three characters
// long and does not equal the name in the record.
constexpr TPrepareOptions kWhole{.NoPartialCompare = true};
constexpr TPrepareOptions kAnyCase{.CaseInsensitive = true};
constexpr TPrepareOptions kWholeAnyCase{.NoPartialCompare = true, .CaseInsensitive = true};

TEST(ExpressionPreparation, FiltersBecomeEvaluableCopies) {
    // An escape at work: in 'ab!%%' the "!" makes the first "%" literal and the last one is the
    // wildcard, leaving the prefix 'ab%' of length 3. In 'S!!%m%' the "!!" is a literal "!", so
    // the next "%" is a wildcard inside the text and the node must stay a LIKE. A pattern made
    // only of wildcards has no prefix left and becomes TRUE compared with TRUE, which keeps the
    // operator, so the negated form gives FALSE.
    const PrepareCase cases[] = {
        // Trailing "*" compares a prefix, unless partial compares are off.
        {"Name = 'Sm*'", kFilter, "c3 op3 p2 c5 'Sm'", "TRUE"},
        {"Name = 'Sm*'", kWhole, "c3 op3 p0 c5 'Sm*'", "FALSE"},
        {"Name = 'Sm*'", kWholeAnyCase, "c3 op3 p0 ci c5 'Sm*'", "FALSE"},
        {"Name = 'Sm'", kFilter, "c2 op3 p0 c5 'Sm'", "FALSE"},
        {"Name = 'smith'", kAnyCase, "c3 op3 p0 ci c5 'smith'", "TRUE"},
        {"Name = 'sm*'", kAnyCase, "c3 op3 p2 ci c5 'sm'", "TRUE"},
        {"Name <> 'Sm*'", kFilter, "c3 op4 p2 c5 'Sm'", "FALSE"},
        {"Name = '*'", kFilter, "c2 op3 p0 TRUE TRUE", "TRUE"},
        {"Name <> '**'", kFilter, "c2 op4 p0 TRUE TRUE", "FALSE"},
        // LIKE with a plain prefix becomes the prefix comparison.
        {"Name LIKE 'Sm%'", kFilter, "c3 op3 p2 c5 'Sm'", "TRUE"},
        {"Name NOT LIKE 'Sm%'", kFilter, "c3 op4 p2 c5 'Sm'", "FALSE"},
        {"Name LIKE 'S_m%'", kFilter, "c4 op28 p0 c5 'S_m%'", "FALSE"},
        {"Name LIKE '%m'", kFilter, "c4 op28 p0 c5 '%m'", "FALSE"},
        {"Name LIKE '%'", kFilter, "c2 op3 p0 TRUE TRUE", "TRUE"},
        {"Name NOT LIKE '%%'", kFilter, "c2 op4 p0 TRUE TRUE", "FALSE"},
        {"Name LIKE 'ab!%%' ESCAPE '!'", kFilter, "c3 op3 p3 c5 'ab%'", "FALSE"},
        {"Name LIKE 'ab!%' ESCAPE '!'", kFilter, "c4 op28 p0 c5 'ab!%' '!'", "FALSE"},
        // The prefix is read as LIKE reads it: an escape anywhere makes its next character literal.
        {"Name LIKE 'S!mi%' ESCAPE '!'", kFilter, "c3 op3 p3 c5 'Smi'", "TRUE"},
        {"Name LIKE 'a!%b%' ESCAPE '!'", kFilter, "c3 op3 p3 c5 'a%b'", "FALSE"},
        {"Name LIKE 'Sm!!%%' ESCAPE '!'", kFilter, "c3 op3 p3 c5 'Sm!'", "FALSE"},
        {"Name LIKE 'S!!%m%' ESCAPE '!'", kFilter, "c4 op28 p0 c5 'S!!%m%' '!'", "FALSE"},
        // Case functions on both sides compare ignoring case.
        {"UPPER(Name) = UPPER('smith')", kFilter, "c2 op3 p0 ci c8 'SMITH'", "TRUE"},
        {"UPPER(Name) = LOWER('smith')", kFilter, "c2 op3 p0 c8 'smith'", "FALSE"},
        {"UPPER(Name) IN (UPPER('a'), UPPER('smith'))", kFilter, "c4 op29 p0 ci c8 'A' 'SMITH'", "TRUE"},
        {"UPPER(Name) LIKE UPPER('s%')", kFilter, "c3 op3 p1 ci c8 'S'", "TRUE"},
        // Folded constants take the type of the column they are compared with.
        {"Qty = 2.9", kFilter, "c2 op3 p0 c5 2", "FALSE"},
        {"Qty = 7.9", kFilter, "c2 op3 p0 c5 7", "TRUE"},
        {"Qty < 1e12", kFilter, "c2 op6 p0 c5 2147483647!", "TRUE"},
        {"Qty > 1 + 2", kFilter, "c2 op5 p0 c5 3", "TRUE"},
        {"-5 = Qty", kFilter, "c2 op3 p0 -5 c5", "FALSE"},
        {"NOT (1 = 2)", kFilter, "c6 op0 p0 TRUE", "TRUE"},
        {"Qty BETWEEN 1.5 AND 7.5", kFilter, "c4 op33 p0 c5 1 7", "TRUE"},
        {"Qty IN (2.5, 7)", kFilter, "c4 op29 p0 c5 2 7", "TRUE"},
        {"Qty = 7 AND 1 = 1", kFilter, "c2 op10 p0 c2 TRUE", "TRUE"},
        {"LENGTH(Name) + 2 * 3 > 10", kFilter, "c2 op5 p0 c2 10", "TRUE"},
        {"Qty IN (SELECT Qty FROM Orders)", kFilter, "c4 op30 p0 c5 c5", "FALSE"},
        // A CASE keeps its lists of conditions and results, whatever can be folded in them.
        {"CASE WHEN Qty > 5 THEN 'big' ELSE 'small' END = 'big'", kFilter, "c2 op3 p0 c8 'big'", "TRUE"},
        {"CASE Qty WHEN 7 THEN 1 + 1 END = 2", kFilter, "c2 op3 p0 c8 2", "TRUE"},
    };
    // A folded part can sit below a kept one: LENGTH(Name) + 2 * 3 > 10 keeps the sum as an
    // operand, and for the five-letter name it evaluates to 5 + 6 = 11, which is TRUE.
    for (const PrepareCase& c : cases) {
        // Each case gets its own record, so nothing left by an earlier evaluation can affect it.
        FixtureRecord record = SmithRecord();
        ExpressionHolder tree = ParseTyped(c.filter, record);
        ExpressionHolder prepared = PrepareExpressionTree(*tree, record.Evaluation(), c.options);
        // The shape is checked before evaluation, because evaluating works on this same tree and
        // leaves the result in its root.
        EXPECT_EQ(Describe(*prepared), c.prepared) << c.filter;
        EvaluateExpression(*prepared, record.Evaluation());
        EXPECT_EQ(Show(*prepared), c.value) << c.filter;
    }
}

// Preparation must work on a copy: the caller's tree prints the same afterwards, while the copy
// has the star removed and 1 + 2 folded to 3.
TEST(ExpressionPreparation, TheInputKeepsItsShapeAndTheCopyItsOwnParents) {
    FixtureRecord record = SmithRecord();
    ExpressionHolder tree = ParseTyped("Name = 'Sm*' AND Qty > 1 + 2", record);
    const std::string before = testing::PrintTree(tree.get());
    ExpressionHolder prepared = PrepareExpressionTree(*tree, record.Evaluation(), kFilter);
    EXPECT_EQ(testing::PrintTree(tree.get()), before);
    EXPECT_EQ(testing::PrintTree(prepared.get()), "(AND (= Name 'Sm') (> Qty 3))");
    // Parent links must lead into the copy. A link still leading to the input would dangle once
    // that tree is freed, and code that replaces a node through its parent would change the wrong
    // tree.
    EXPECT_EQ(prepared->Operand1->Parent, prepared.get());
    EXPECT_EQ(prepared->Operand2->Operand1->Parent, prepared->Operand2);
}

TEST(ExpressionPreparation, AFailedFoldLeavesNothingBehind) {
    // The sanitizer's leak check fails the run if the partly built copy survives.
    FixtureRecord record = SmithRecord();
    // The failing call stands last in each filter, behind parts that can be prepared without
    // error, so that there may be finished nodes to release when the exception passes through.
    for (const char* filter : {"Qty > 1 AND Qty = SQRT(-1)", "Name = 'a' OR Qty IN (1, 2, CEILING(1e30))",
                               "UPPER(Name) = 'A' AND Qty BETWEEN 1 AND POWER(10, 400)"}) {
        ExpressionHolder tree = ParseTyped(filter, record);
        EXPECT_THROW(PrepareExpressionTree(*tree, record.Evaluation(), kFilter), rtl::EMathError) << filter;
    }
}

// Folding takes type and size from the reference node and the value from the folded node. Both
// sizes can be smaller than the type needs, so reading and storing must respect the size the node
// carries.
TEST(ExpressionPreparation, FoldedValuesConvertWhateverSizesTheirNodesCarry) {
    // A peer's tree or a custom function's result may give a node fewer bytes
    // than its type holds; the value reads as the operators read it.
    struct Case {
        Val reference;  // its bytes only size the node
        Val folded;
        const char* constant;
    };
    // Takes the value by copy, so cutting its bytes leaves the original alone; the type is kept
    // while the size shrinks.
    const auto sized = [](Val value, std::size_t size) {
        value.bytes.resize(size);
        return value;
    };
    // Three bytes of 0x030201 still read as 3 * 65536 + 2 * 256 + 1 = 197121, and no bytes at all
    // read as 0. A fraction is cut, 2.9 to 2, and 70000 is clamped to the small integer limit
    // 32767. The integer 3 takes the two decimals of its BCD reference and shows as 3.00.
    const Case cases[] = {
        {Int(0), sized(Large(0x030201), 3), "197121"},
        {Int(0), sized(Large(5), 0), "0"},
        {sized(Int(0), 2), Flt(2.9), "2"},
        {sized(Small(0), 1), Large(70000), "32767!"},
        {sized(Bcd("0.00"), 4), Int(3), "3.00"},
        {Flt(0), sized(Bcd("1.5"), 8), "0"},
    };
    FixtureRecord record = SmithRecord();
    for (const Case& c : cases) {
        ExpressionHolder reference = MakeNode(c.reference);
        ExpressionHolder folded = MakeNode(c.folded);
        ExpressionHolder constant = FoldConstantExpression(*reference, *folded, record.Evaluation());
        EXPECT_EQ(constant->DataType, reference->DataType);
        // The constant keeps even a shortened size, such as two bytes for an integer, so it
        // matches the node it is compared with.
        EXPECT_EQ(constant->DataSize(), reference->DataSize());
        EXPECT_EQ(Child(constant.get()), c.constant) << Show(*folded);
    }
}

TEST(ExpressionPreparation, ComparisonsAreMirroredSwappedAndJoined) {
    FixtureRecord record = SmithRecord();
    ExpressionHolder reversed = ParseTyped("5 < Qty", record);
    // Swapping the operands must also mirror the operator, or the condition would change its
    // meaning: 5 < Qty is the same as Qty > 5.
    ReverseComparison(*reversed);
    EXPECT_EQ(testing::PrintTree(reversed.get()), "(> Qty 5)");
    // Mirroring turns >= into <=, not into its negation <. Equality reads the same both ways, and
    // an operator that is no comparison passes through unchanged.
    for (auto [from, to] : {std::pair(opcode::GreaterOrEqual, opcode::LessOrEqual),
                            std::pair(opcode::Equal, opcode::Equal), std::pair(opcode::And, opcode::And)}) {
        TExpToken node;
        node.Opcode = from;
        MirrorCompareOperator(node);
        EXPECT_EQ(node.Opcode, to);
    }

    TExpToken* root = nullptr;
    ExpressionHolder a = ParseTyped("Qty = 1", record), b = ParseTyped("Qty = 2", record),
                     c = ParseTyped("Qty = 3", record);
    // The raw pointer is kept because the holder gives up the node here, and the next check needs
    // to compare it with the root.
    TExpToken* first = a.release();
    // With no root yet, the condition itself becomes the root and no AND is made around it. Each
    // later call puts the existing root on the left of a new AND, so the tree grows to the left.
    CombineWithAnd(root, first);
    EXPECT_EQ(root, first);
    CombineWithAnd(root, b.release());
    CombineWithAnd(root, c.release());
    // Only now does a holder own the joined tree; until this point the root is a plain pointer.
    ExpressionHolder joined(root);
    EXPECT_EQ(testing::PrintTree(joined.get()), "(AND (AND (= Qty 1) (= Qty 2)) (= Qty 3))");

    // The first condition of one AND changes places with the last of the other.
    TExpToken& left = *joined->Operand1->Operand1;
    TExpToken& right = *joined->Operand2;
    // The nodes trade places and are not copied, so both references still name the same
    // conditions: left remains Qty = 1 but now hangs directly under the root, at the other depth.
    ExchangeExpressionNodes(left, right);
    EXPECT_EQ(testing::PrintTree(joined.get()), "(AND (AND (= Qty 3) (= Qty 2)) (= Qty 1))");
    EXPECT_EQ(left.Parent, joined.get());
    EXPECT_EQ(right.Parent, joined->Operand1);
    // The exchanged tree must still be evaluable. No quantity equals 1, 2 and 3 at once, so the
    // result is FALSE for whatever the record holds.
    EvaluateExpression(*joined, record.Evaluation());
    EXPECT_EQ(Show(*joined), "FALSE");
}

TEST(ExpressionInspection, VisitorsFindWhatTheyAskFor) {
    struct Case {
        const char* text;
        const char* found;  // Not, Column, Outside (a column outside aggregates), Constant, Text, Aggregate
    };
    // Edge cases: COUNT(*) reports a column although none is named, but not one outside an
    // aggregate. A NOT below a minus sign is not reported, while the column below it is.
    const Case cases[] = {
        {"SUM(Qty)", "Column Aggregate"},
        {"SUM(Qty) + Price", "Column Outside Aggregate"},
        {"UPPER(Name)", "Column Outside"},
        {"NOT (Qty = 1)", "Not Column Outside Constant"},
        {"-(NOT Active)", "Column Outside"},
        {"TEXTSEARCH('a' IN Notes)", "Column Outside Constant Text"},
        {"COUNT(*) > 5", "Column Constant Aggregate"},
        {"1 + 2", "Constant"},
        {"Qty IN (1, MAX(Price))", "Column Outside Constant Aggregate"},
    };
    for (const Case& c : cases) {
        testing::TestParser parser(testing::ParserOwner::Statement);
        ExpressionHolder tree = parser.Parse(c.text, testing::kSelectItemOptions);
        std::string found;
        // Joins the names with single spaces in the order of the calls below, so the expected
        // strings must list them in that same order.
        const auto note = [&found](bool has, const char* what) {
            if (has) found += (found.empty() ? "" : " ") + std::string(what);
        };
        note(ExpressionHasNot(tree.get()), "Not");
        note(ExpressionHasColumn(tree.get()), "Column");
        note(ExpressionHasColumnOutsideAggregate(tree.get()), "Outside");
        note(ExpressionHasConstant(tree.get()), "Constant");
        note(ExpressionHasTextSearch(tree.get()), "Text");
        note(ExpressionHasAggregate(tree.get()), "Aggregate");
        EXPECT_EQ(found, c.found) << c.text;
    }
    EXPECT_FALSE(ExpressionHasColumn(nullptr));

    // A prepared comparison is not searched for aggregates.
    TExpToken compare;
    compare.TokenClass = tokenclass::Compare;
    testing::TestParser parser(testing::ParserOwner::Statement);
    ExpressionHolder sum = parser.Parse("SUM(Qty)", testing::kSelectItemOptions);
    // The sum is only borrowed here; its holder still owns it.
    compare.Operand1 = sum.get();
    EXPECT_FALSE(ExpressionHasAggregate(&compare));
    EXPECT_TRUE(ExpressionHasColumn(&compare));
    // Locals are destroyed in reverse order, so the sum goes before this node. Clearing the link
    // keeps the node from holding a pointer to a freed child.
    compare.Operand1 = nullptr;
}

}  // namespace
}  // namespace zeltra
