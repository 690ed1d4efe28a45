// Each single-table part of WHERE is prepared once per execution, whichever
// pass applies it, and every execution of a prepared statement answers with
// its own parameter values. A custom function called with a constant is
// folded into the tree when the tree is prepared: its calls count the
// preparations.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/foundation/core/data_engine.h"
#include "engine/foundation/values/field_type_codes.h"
#include "platform/rtl/endian.h"
#include "sql/support/select_fixture.h"

namespace zeltra {
namespace {

using TextRows = std::vector<std::string>;
using testing::TTextRow;

class WhereApplication : public testing::SelectFixture {
protected:
    void SetUp() override {
        SelectFixture::SetUp();
        // Pick(n) gives n back.
        GetDataEngine().SetFunctionListHook([](TCustomFunctionList& list, std::size_t) {
            auto pick = std::make_unique<TCustomFunctionDeclaration>();
            pick->Name = "Pick";
            pick->ResultType = fieldtype::Integer;
            pick->ArgumentCount = 1;
            pick->ArgumentTypes[0] = {fieldtype::Integer, 0};
            list.push_back(std::move(pick));
        });
        GetDataEngine().SetCustomFunctionHook([this](const TCustomFunctionCall& call) {
            ++calls_;
            const uint8_t* value = &call.Record[call.Arguments[0].Offset() + 1u];
            return TCustomFunctionResult(std::vector<uint8_t>(value, value + sizeof(int32_t)));
        });
        GetDataEngine().LoadCustomFunctions();
        // A: Id 1..12 (its index), F = Id mod 3, K = Id mod 4; B: Id 1..6 (its index), K = Id mod 4.
        std::vector<TTextRow> a, b;
        for (int n = 1; n <= 12; ++n)
            a.push_back({std::to_string(n), std::to_string(n % 3), std::to_string(n % 4)});
        for (int n = 1; n <= 6; ++n) b.push_back({std::to_string(n), std::to_string(n % 4)});
        MakeTable("A", {{"Id", fieldtype::Integer}, {"F", fieldtype::Integer}, {"K", fieldtype::Integer}}, a,
                  true);
        MakeTable("B", {{"Id", fieldtype::Integer}, {"K", fieldtype::Integer}}, b, true);
    }
    void TearDown() override {
        GetDataEngine().SetFunctionListHook({});
        GetDataEngine().SetCustomFunctionHook({});
        GetDataEngine().FreeCustomFunctions();
        SelectFixture::TearDown();
    }

    int calls_ = 0;
};

TEST_F(WhereApplication, EachPartIsPreparedOncePerExecution) {
    const struct {
        const char* Sql;
        bool Live;
        int Calls;  // per execution
        TextRows Expected;
    } cases[] = {
        // Tested on the candidate rows: left by the optimisable pass to the remaining one.
        {"SELECT Id FROM A WHERE F = Pick(2)", false, 1, {"2", "5", "8", "11"}},
        // A filter made by the optimisable pass; the remaining pass has nothing to do.
        {"SELECT Id FROM A WHERE Id < Pick(4)", false, 1, {"1", "2", "3"}},
        {"SELECT Id FROM A WHERE Id > Pick(9) AND K <> Pick(0)", false, 2, {"10", "11"}},
        {"SELECT Id FROM A WHERE Id > Pick(6) OR F = Pick(1)",
         false,
         2,
         {"1", "4", "7", "8", "9", "10", "11", "12"}},
        // A sub-query's part and a live result's filters.
        {"SELECT Id FROM A WHERE K = Pick(3) AND F IN (SELECT K FROM B WHERE Id < 3)", false, 1, {"7", "11"}},
        {"SELECT Id FROM A WHERE F = Pick(2)", true, 1, {"2", "5", "8", "11"}},
        {"UPDATE A SET K = K WHERE F = Pick(1) AND Id < Pick(5)", false, 2, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Sql);
        TQueryStatement& statement = Run(c.Sql, c.Live);
        for (int execution = 0; execution < 2; ++execution) {
            calls_ = 0;
            ExecuteWith(statement, {});
            EXPECT_EQ(calls_, c.Calls);
            if (lastResult_ != nullptr) {
                EXPECT_EQ(ReadRows(*lastResult_), c.Expected);
            }
        }
    }
}

TEST_F(WhereApplication, EveryExecutionAnswersWithItsOwnParameters) {
    TQueryStatement& statement = NewStatement();
    statement.Prepare("SELECT A.Id, B.Id FROM A INNER JOIN B ON A.K = B.K WHERE A.F = ? AND B.Id < ?", 1, 1);
    const struct {
        int32_t F, Below;
        TextRows Expected;
    } runs[] = {
        {1, 4, {"1|1", "7|3", "10|2"}},
        {2, 3, {"2|2", "5|1"}},
        {0, 7, {"3|3", "6|2", "6|6", "9|1", "9|5", "12|4"}},
    };
    for (const auto& run : runs) {
        SCOPED_TRACE(run.F);
        ExecuteWith(statement, {run.F, run.Below});
        ASSERT_NE(lastResult_, nullptr);
        // In the order of whichever table drives the join.
        TextRows rows = ReadRows(*lastResult_);
        TextRows expected = run.Expected;
        std::ranges::sort(rows);
        std::ranges::sort(expected);
        EXPECT_EQ(rows, expected);
    }
}

}  // namespace
}  // namespace zeltra
