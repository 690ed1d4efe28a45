/*
 * Evaluates calls to application-defined functions and checks what the application's hook receives
 * and what its answer does to the node. Declare adds to the fixture's declarations and makes the
 * engine load them again through the function list hook. Call builds the node, and
 * EvaluateExpression lays the arguments out as a record image and passes it to Record, which
 * copies it into seen_ and answers with result_. The hooks and the loaded list live in the engine
 * that GetDataEngine returns, not in the fixture, so they have to be removed after each test.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "engine/expr/evaluate/expression_evaluator.h"
#include "engine/foundation/core/data_engine.h"
#include "engine/foundation/values/field_type_codes.h"
#include "expr/support/evaluation_fixture.h"
#include "expr/support/tree_builders.h"

namespace zeltra {
namespace {

using namespace zeltra::fixtures;
namespace ft = fieldtype;
namespace st = fieldsubtype;

// What the hook saw of one argument.
struct SeenArgument {
    // Counted from 1, so the argument at index i has number i + 1.
    int16_t number;
    std::string name;
    uint8_t type, subType;
    // nullOffset is where the argument's null byte stands; its value starts one byte later.
    uint16_t storageSize, nullOffset;
    uint8_t decimals;
    // 1 when the argument has a value, 0 when it is NULL.
    uint8_t nullByte;
    std::vector<uint8_t> value;  // the block's value bytes, or the bytes behind a BLOB handle
};

class CustomFunctionCall : public ::testing::Test {
protected:
    void SetUp() override {
        GetDataEngine().SetFunctionListHook([this](TCustomFunctionList& list, std::size_t) {
            // The engine gets copies, so a change to declarations_ has no effect until
            // LoadCustomFunctions runs again.
            for (const TCustomFunctionDeclaration& declaration : declarations_)
                list.push_back(std::make_unique<TCustomFunctionDeclaration>(declaration));
        });
        GetDataEngine().SetCustomFunctionHook(
            [this](const TCustomFunctionCall& call) { return Record(call); });
    }
    // Both hooks capture this fixture and would point to a destroyed object if they stayed set.
    // Freeing the loaded functions keeps this test's declarations out of the next one.
    void TearDown() override {
        GetDataEngine().SetFunctionListHook({});
        GetDataEngine().SetCustomFunctionHook({});
        GetDataEngine().FreeCustomFunctions();
    }

    // Only the type and subtype of each Val are used, so callers may pass any value, such as
    // Int(0). Every call reloads the whole list, so earlier declarations stay in force beside the
    // new one.
    void Declare(std::string_view name, std::vector<Val> arguments) {
        TCustomFunctionDeclaration declaration;
        declaration.Name = name;
        declaration.ResultType = ft::Integer;
        declaration.ArgumentCount = static_cast<uint8_t>(arguments.size());
        for (std::size_t i = 0; i < arguments.size(); ++i)
            declaration.ArgumentTypes[i] = {arguments[i].type, arguments[i].subType};
        declarations_.push_back(declaration);
        GetDataEngine().LoadCustomFunctions();
    }

    // A call node as the parser and verifier leave it.
    static ExpressionHolder Call(std::string_view name, std::vector<ExpressionHolder> arguments) {
        ExpressionHolder node = CallNode(tokenclass::Function, opcode::CustomFunction, std::move(arguments));
        node->Text = name;
        node->DataType = ft::Integer;
        // Room for the 32-bit result that Record returns, in line with the Integer result type
        // that Declare sets.
        node->SetDataSize(4);
        return node;
    }

    // Stands in for the application. It notes the call before it can fail, so calls_ and seen_
    // also cover calls that end in an exception, and seen_ holds the arguments of the latest call
    // alone.
    TCustomFunctionResult Record(const TCustomFunctionCall& call) {
        ++calls_;
        name_ = std::string(call.Name);
        seen_.clear();
        EXPECT_EQ(call.Arguments.size(), call.ArgumentCount);
        for (const TFieldDefinition& definition : call.Arguments) {
            SeenArgument seen{definition.FieldNumber(),
                              std::string(definition.Name()),
                              definition.FieldType(),
                              definition.SubType(),
                              definition.StorageSize(),
                              definition.Offset(),
                              definition.DecimalsCopy(),
                              call.Record[definition.Offset()],
                              {}};
            // Skips the null byte in front of the value.
            const uint8_t* block = &call.Record[definition.Offset() + 1u];
            if (seen.type == ft::Blob) {
                // A BLOB's block is 8 bytes: the length in the first four, the handle in the next
                // four, both little-endian. The bytes themselves are fetched through the handle
                // and must be as many as the length says.
                std::span<const uint8_t> blob = call.BlobValue(rtl::LoadLE<uint32_t>(block + 4));
                EXPECT_EQ(blob.size(), rtl::LoadLE<uint32_t>(block));
                seen.value.assign(blob.begin(), blob.end());
            } else {
                seen.value.assign(block, block + seen.storageSize);
            }
            seen_.push_back(seen);
        }
        // Tests clear result_ to play an application that fails.
        if (result_.empty()) throw std::runtime_error("the application failed");
        return result_;
    }

    std::vector<TCustomFunctionDeclaration> declarations_;
    std::vector<SeenArgument> seen_;
    std::string name_;
    int calls_ = 0;
    std::vector<uint8_t> result_ = BytesOf<int32_t>(42);
};

// Gives the text filled up with zeros to size. A size one above the length stands for the
// terminator; a size equal to the length is the form of a BLOB, which has none.
std::vector<uint8_t> TextBytes(std::string_view text, std::size_t size) {
    std::vector<uint8_t> bytes(text.begin(), text.end());
    bytes.resize(size, 0);
    return bytes;
}

TEST_F(CustomFunctionCall, EveryArgumentTypeReachesTheHookAsARecordImage) {
    const std::string longText(600, 'x');
    const std::vector<Val> values = {Int(5000),
                                     Str("abc  "),
                                     Str(longText),
                                     Null(ft::Integer),
                                     Small(-3),
                                     Word(65535),
                                     Large(int64_t{1} << 40),
                                     Flt(2.5),
                                     Bcd("1.25"),
                                     Bool(1),
                                     Date(2024, 7, 1),
                                     Time(13, 45),
                                     Stamp(2024, 7, 1, 8),
                                     Bytes({1, 2, 3}),
                                     Memo("memo text"),
                                     Str("   ")};
    Declare("AllTypes", values);
    FixtureRecord record({{"Salary", Int(5000)}});
    std::vector<ExpressionHolder> arguments;
    arguments.push_back(ColumnNode("Salary"));
    // Starts at 1 because the Salary column has already taken the place of values[0].
    for (std::size_t i = 1; i < values.size(); ++i) arguments.push_back(MakeNode(values[i]));
    Val fixed = Str("ab ");
    fixed.subType = st::FixedChar;
    arguments.push_back(MakeNode(fixed));
    ExpressionHolder call = Call("AllTypes", std::move(arguments));
    // The fixed character argument is not among the values Declare was given, so the declaration
    // is widened here from 16 to 17 arguments. The engine holds a copy of the old one and has to
    // load the list again.
    declarations_[0].ArgumentCount = static_cast<uint8_t>(values.size() + 1);
    declarations_[0].ArgumentTypes[values.size()] = {ft::String, st::FixedChar};
    GetDataEngine().LoadCustomFunctions();
    TypeTree(*call, record);

    EvaluateExpression(*call, record.Evaluation());
    EXPECT_EQ(Show(*call), "42");
    EXPECT_EQ(name_, "ALLTYPES");
    ASSERT_EQ(seen_.size(), values.size() + 1);

    // Each block follows the last with no gap: a null byte, then the storage value.
    uint16_t offset = 0;
    // The integer takes bytes 0 to 4, a null byte and four of value, so the next block starts at
    // 5. "abc  " has a storage size of 6, which puts the third block at 12, and its 8-byte
    // reference puts the fourth at 21.
    for (std::size_t i = 0; i < seen_.size(); ++i) {
        EXPECT_EQ(seen_[i].number, i + 1);
        EXPECT_EQ(seen_[i].nullOffset, offset) << i;
        offset = static_cast<uint16_t>(offset + seen_[i].storageSize + 1);
    }
    EXPECT_EQ(seen_[0].name, "Employee_Salary_1");
    EXPECT_EQ(seen_[1].name, "Param_2");
    EXPECT_EQ(seen_[0].value, BytesOf<int32_t>(5000));
    // Trailing blanks are not part of a text; fixed characters keep theirs.
    EXPECT_EQ(seen_[1].value, TextBytes("abc", 6));
    // The storage size of 6 still counts the two blanks and the terminator; the cut blanks arrive
    // as zeros.
    EXPECT_EQ(seen_[1].nullByte, 1);
    // A text of blanks alone has nothing left once they are cut, and arrives as NULL.
    EXPECT_EQ(seen_[15].nullByte, 0);
    EXPECT_EQ(seen_[16].value, TextBytes("ab ", 4));
    EXPECT_EQ(seen_[16].nullByte, 1);
    // A text of more than 512 characters and a memo arrive as BLOBs behind handles.
    EXPECT_EQ((std::tuple(seen_[2].type, seen_[2].subType, seen_[2].storageSize)),
              std::tuple(ft::Blob, st::Memo, 8));
    EXPECT_EQ(seen_[2].value, TextBytes(longText, 600));
    EXPECT_EQ(seen_[14].value, TextBytes("memo text", 9));
    // A NULL argument keeps its null byte 0.
    EXPECT_EQ(seen_[3].nullByte, 0);
    // These types pass through with type and bytes unchanged. The other indexes are the column,
    // the texts, the memo and the NULL, each checked on its own above.
    for (std::size_t i : {4u, 5u, 6u, 7u, 8u, 9u, 10u, 11u, 12u, 13u}) {
        EXPECT_EQ(seen_[i].nullByte, 1) << i;
        EXPECT_EQ(seen_[i].type, values[i].type) << i;
        EXPECT_EQ(seen_[i].value, values[i].bytes) << i;
    }
    EXPECT_EQ(seen_[8].decimals, 2);
}

TEST_F(CustomFunctionCall, ArgumentsAreNamedByTableColumnAndPosition) {
    const std::string longName(70, 'n');
    FixtureRecord record({{"Salary", Int(5000)}, {longName, Int(1)}});
    Declare("Pay", {Int(0), Int(0), Int(0)});
    ExpressionHolder call = Call("Pay", Args(IntegerNode(10), ColumnNode("Salary"), ColumnNode(longName)));
    TypeTree(*call, record);
    EvaluateExpression(*call, record.Evaluation());
    ASSERT_EQ(seen_.size(), 3u);
    EXPECT_EQ(seen_[0].name, "Param_1");
    EXPECT_EQ(seen_[1].name, "Employee_Salary_2");
    // The name is cut at 60 characters: "Employee_" takes 9 and leaves 51 of the 70 letters, so
    // the position at the end is lost as well.
    EXPECT_EQ(seen_[2].name, ("Employee_" + longName).substr(0, 60));

    // Without an owner to name the table, the column's qualifier stands in for it.
    TEvaluation evaluation = record.Evaluation();
    // The same node is evaluated a second time and gets another name, so the name is worked out
    // for each call and not kept from the first.
    evaluation.Context = nullptr;
    call->GetArgument(1)->Qualifier = "E";
    EvaluateExpression(*call, evaluation);
    EXPECT_EQ(seen_[1].name, "E_Salary_2");
}

TEST_F(CustomFunctionCall, AMemoReferenceCarriesTheTextsLengthNotItsSize) {
    // A joined text is sized for both operands' sizes; its text may be shorter.
    Val joined = Str(std::string(600, 'x'));
    // The zeros after the 600 characters enlarge the value but not the text, so the hook has to
    // see 600 bytes and not 700. The memo likewise counts 4 of its 20 bytes.
    joined.bytes.resize(700, 0);
    Val memo = Memo("memo");
    memo.bytes.resize(20, 0);
    Declare("Texts", {Str(""), Memo("")});
    FixtureRecord record({});
    ExpressionHolder call = Call("Texts", Args(MakeNode(joined), MakeNode(memo)));
    EvaluateExpression(*call, record.Evaluation());
    ASSERT_EQ(seen_.size(), 2u);
    EXPECT_EQ(seen_[0].value, TextBytes(std::string(600, 'x'), 600));
    EXPECT_EQ(seen_[1].value, TextBytes("memo", 4));
}

TEST_F(CustomFunctionCall, FailuresAndMissingValuesGiveNull) {
    FixtureRecord record({{"Salary", Int(5000)}});
    Declare("Bonus", {Int(0)});
    Declare("Nothing", {});
    ExpressionHolder call = Call("Bonus", Args(ColumnNode("Salary")));
    TypeTree(*call, record);

    // A function without arguments gets an empty image.
    ExpressionHolder empty = Call("Nothing", {});
    EvaluateExpression(*empty, record.Evaluation());
    EXPECT_EQ(Show(*empty), "42");
    EXPECT_TRUE(seen_.empty());

    // A failing hook makes the function NULL and the evaluation goes on.
    result_.clear();
    EvaluateExpression(*call, record.Evaluation());
    EXPECT_EQ(Show(*call), "NULL");
    // A NULL left by a failed call does not stick; the same node takes the next result.
    result_ = BytesOf<int32_t>(7);
    EvaluateExpression(*call, record.Evaluation());
    EXPECT_EQ(Show(*call), "7");

    // A handle the call did not give out is refused, which the hook's failure makes NULL.
    GetDataEngine().SetCustomFunctionHook([](const TCustomFunctionCall& c) -> TCustomFunctionResult {
        // The one argument is an integer, so this call has given out no handle at all. If the
        // request were accepted, the hook would go on to return 1 and the node would show "1".
        c.BlobValue(1);
        return BytesOf<int32_t>(1);
    });
    EvaluateExpression(*call, record.Evaluation());
    EXPECT_EQ(Show(*call), "NULL");

    // Without a hook every custom function is NULL.
    GetDataEngine().SetCustomFunctionHook({});
    EvaluateExpression(*call, record.Evaluation());
    EXPECT_EQ(Show(*call), "NULL");
}

TEST_F(CustomFunctionCall, ADeclarationRemovedAfterParsingGivesNull) {
    FixtureRecord record({{"Salary", Int(5000)}});
    Declare("Bonus", {Int(0)});
    ExpressionHolder call = Call("Bonus", Args(ColumnNode("Salary")));
    TypeTree(*call, record);
    EvaluateExpression(*call, record.Evaluation());
    EXPECT_EQ(Show(*call), "42");

    // The declaration the node found is gone with the list; it is not read again.
    declarations_.clear();
    GetDataEngine().LoadCustomFunctions();
    EvaluateExpression(*call, record.Evaluation());
    EXPECT_EQ(Show(*call), "NULL");
    // The count has not moved, so the NULL came without the hook being called.
    EXPECT_EQ(calls_, 1);

    // Declared again, the node finds the new declaration.
    Declare("BONUS", {Int(0)});
    EvaluateExpression(*call, record.Evaluation());
    EXPECT_EQ(Show(*call), "42");
    EXPECT_EQ(calls_, 2);
}

TEST_F(CustomFunctionCall, AnImageBeyondSixteenBitOffsetsIsRefused) {
    FixtureRecord record({});
    // Each block takes 40,001 bytes with its null byte. The second would still start within 16
    // bits, at 40,001, but the image ends at 80,002, past 65,535.
    const Val wide = Bytes(std::vector<uint8_t>(40'000, 7));
    Declare("Wide", {wide, wide});
    ExpressionHolder call = Call("Wide", Args(MakeNode(wide), MakeNode(wide)));
    try {
        EvaluateExpression(*call, record.Evaluation());
        ADD_FAILURE() << "an image of 80,002 bytes was accepted";
    } catch (const EZELTRAEngineError& e) {
        EXPECT_EQ(e.ErrorCode, ZELTRA_SQLEXEC);
    }
    // The size is refused before the hook is reached.
    EXPECT_EQ(calls_, 0);

    // Just below the bound the call goes through.
    const Val fits = Bytes(std::vector<uint8_t>(32'766, 7));
    // Two blocks of 32,767 bytes make 65,534, one less than the largest 16-bit number, and the
    // second starts at 32,767.
    Declare("Fits", {fits, fits});
    ExpressionHolder fitting = Call("Fits", Args(MakeNode(fits), MakeNode(fits)));
    EvaluateExpression(*fitting, record.Evaluation());
    EXPECT_EQ(Show(*fitting), "42");
    EXPECT_EQ(seen_[1].nullOffset, 32'767);
}

}  // namespace
}  // namespace zeltra
