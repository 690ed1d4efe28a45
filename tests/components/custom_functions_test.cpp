// Custom function declarations: the 260-byte records the engine's start
// makes of them, and the declarations it refuses, before any record and
// with the engine left stopped.
#include <gtest/gtest.h>

#include <string>

#include "components/support/component_fixture.h"

namespace zeltra {
namespace {

using componenttest::MessageOf;

class CustomFunctions : public componenttest::ComponentTest {
public:
    // Adds to the engine's own list, so declarations pile up within a test until
    // Functions().Clear(). The reference returned lets a caller add more parameters.
    TZELTRAFunction& Declare(const std::string& name, dataset::TFieldType result,
                             std::initializer_list<dataset::TFieldType> params = {}) {
        TZELTRAFunction& function = *GlobalEngine->Functions().Add();
        function.SetName(name);
        function.SetResultType(result);
        for (dataset::TFieldType type : params) function.Params().Add()->SetDataType(type);
        return function;
    }
    // Activating the default session is what starts the engine. A refused start must leave neither
    // of the two active; a start that succeeds would fail both checks here and return an empty
    // message.
    std::string StartFailure() {
        const std::string message = MessageOf([] { DefaultSession->SetActive(true); });
        EXPECT_FALSE(GlobalEngine->Active());
        EXPECT_FALSE(DefaultSession->Active());
        return message;
    }
};

TEST_F(CustomFunctions, EachDeclarationBecomesOneRecordByteForByte) {
    Declare("Notes", dataset::ftMemo, {dataset::ftString, dataset::ftInteger});
    Declare("Rate", dataset::ftCurrency);
    Declare(std::string(200, 'F'), dataset::ftDate, {dataset::ftBlob});

    // Built while the engine is still stopped, so the bytes are checked apart from any start.
    const std::vector<TCustomFunctionRecord> records = GlobalEngine->Functions().BuildFunctionTable();
    ASSERT_EQ(records.size(), 3u);
    // Zero-filled, so every byte not set below must be zero in the record too. Byte 0 is the
    // name's length and the name follows; 129 and 130 are the result's type and subtype, 131 the
    // parameter count. Each parameter takes two bytes from 132 on, so 64 of them end exactly at
    // 260.
    TCustomFunctionRecord notes{};
    notes[0] = 5;
    std::copy_n("Notes", 5, notes.begin() + 1);
    notes[129] = 3, notes[130] = 22, notes[131] = 2;
    notes[132] = 1, notes[134] = 6;
    EXPECT_EQ(records[0], notes);
    TCustomFunctionRecord rate{};
    rate[0] = 4;
    std::copy_n("Rate", 4, rate.begin() + 1);
    rate[129] = 7, rate[130] = 21;
    EXPECT_EQ(records[1], rate);
    // The name of 200 characters is cut to 128, which fills bytes 1 to 128 right up to the result
    // type at 129.
    EXPECT_EQ(records[2][0], 128);
    EXPECT_EQ(std::string(records[2].begin() + 1, records[2].begin() + 129), std::string(128, 'F'));
    EXPECT_EQ(records[2][131], 1);
    EXPECT_EQ(records[2][132], 3);

    // The engine's start hands them to the core's table.
    DefaultSession->SetActive(true);
    // Declared as "Notes" and found as "notes": the lookup ignores case.
    const TCustomFunctionDeclaration* declared = GlobalEngine->Core().FindCustomFunction("notes");
    ASSERT_NE(declared, nullptr);
    EXPECT_EQ(declared->ArgumentCount, 2);
    EXPECT_EQ(declared->ResultSubType, 22);
}

TEST_F(CustomFunctions, TheEngineRefusesToStartOnADeclarationItCannotRecord) {
    struct Case {
        const char* what;
        // Takes the fixture as an argument, so a row declares its functions when its turn comes,
        // after the list is cleared, and not while the table is built.
        std::function<void(CustomFunctions&)> declare;
        std::string message;
    };
    const Case cases[] = {
        {"a variant result", [](CustomFunctions& t) { t.Declare("Any", dataset::ftVariant); },
         "No function result type for function 'Any'"},
        {"a parameter without type",
         [](CustomFunctions& t) { t.Declare("Loose", dataset::ftInteger, {dataset::ftUnknown}); },
         "Function parameter data type missing for function 'Loose'"},
        {"65 parameters",
         [](CustomFunctions& t) {
             TZELTRAFunction& wide = t.Declare("Wide", dataset::ftInteger);
             for (int n = 0; n < 65; ++n) wide.Params().Add()->SetDataType(dataset::ftInteger);
         },
         "Function 'Wide' has more than 64 parameters"},
        {"1,024 functions",
         [](CustomFunctions& t) {
             // Numbered names keep the 1,024 declarations distinct, so the count alone is what
             // gets refused.
             for (int n = 0; n < 1024; ++n) t.Declare("F" + std::to_string(n), dataset::ftInteger);
         },
         "More than 1023 custom functions are declared"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without this the declaration refused in the case before would still be listed and would
        // stop this start as well.
        GlobalEngine->Functions().Clear();
        c.declare(*this);
        EXPECT_EQ(StartFailure(), c.message);
        // Only the last case declares F0. There it shows that none of the functions reached the
        // core, although the limit is passed only by the last one.
        EXPECT_EQ(GlobalEngine->Core().FindCustomFunction("F0"), nullptr);
    }
    // 64 parameters and 1,023 functions fit.
    GlobalEngine->Functions().Clear();
    // F0 to F1021 are 1,022 functions, and Wide makes 1,023.
    for (int n = 0; n < 1022; ++n) Declare("F" + std::to_string(n), dataset::ftInteger);
    TZELTRAFunction& wide = Declare("Wide", dataset::ftInteger);
    for (int n = 0; n < 64; ++n) wide.Params().Add()->SetDataType(dataset::ftInteger);
    DefaultSession->SetActive(true);
    EXPECT_NE(GlobalEngine->Core().FindCustomFunction("F1021"), nullptr);
    EXPECT_EQ(GlobalEngine->Core().FindCustomFunction("Wide")->ArgumentCount, 64);
}

TEST_F(CustomFunctions, DeclarationsChangeOnlyWhileTheEngineIsStopped) {
    TZELTRAFunction& function = Declare("Rate", dataset::ftCurrency);
    DefaultSession->SetActive(true);
    // Setting the type it already has is no change, so even a running engine lets it through.
    EXPECT_NO_THROW(function.SetResultType(dataset::ftCurrency));
    EXPECT_EQ(MessageOf([&] { function.SetResultType(dataset::ftFloat); }),
              "Cannot perform this operation when the engine is active");
    EXPECT_EQ(MessageOf([&] { function.Params().Add()->SetDataType(dataset::ftFloat); }),
              "Cannot perform this operation when the engine is active");
}

TEST_F(CustomFunctions, TwoDeclarationsOfOneNameShareTheFirstOnesResultType) {
    TZELTRAFunction& first = Declare("Rate", dataset::ftCurrency);
    TZELTRAFunction& second = *GlobalEngine->Functions().Add();
    second.SetName("RATE");
    // The second declaration was given no result type of its own. After this empty update pair it
    // has the first one's, "RATE" and "Rate" being one name.
    GlobalEngine->Functions().BeginUpdate();
    GlobalEngine->Functions().EndUpdate();
    EXPECT_EQ(second.ResultType(), dataset::ftCurrency);
    // With two declarations of the name, the lookup gives the earlier one.
    EXPECT_EQ(&GlobalEngine->Functions().FunctionByName("rate"), &first);
    EXPECT_EQ(MessageOf([] { GlobalEngine->Functions().FunctionByName("Missing"); }),
              "Function 'Missing' not found");
}

}  // namespace
}  // namespace zeltra
