// Conditions as long as the parser takes, in every clause that holds one and
// over every kind of index: a chain of one operator is as tall as it is long,
// so each statement tries every walk over its tree (verification, the split
// of WHERE, the filter's levels and estimates, evaluation, the plan text) at
// the deepest tree a statement can hold. One term more is refused by the
// parser with its engine error.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/expr/expression_buffer.h"
#include "engine/foundation/core/error_codes.h"
#include "sql/support/select_fixture.h"

namespace zeltra {
namespace {

// T (k primary key, s string index, v secondary index) = (1, a, 10) (2, b, 20) (3, c, 30) (4, d, 40).
class LongConditions : public testing::SelectFixture {
protected:
    LongConditions() {
        MakeTable("T", {{"k", fieldtype::Integer}, {"s", fieldtype::String, 10}, {"v", fieldtype::Integer}},
                  {{"1", "a", "10"}, {"2", "b", "20"}, {"3", "c", "30"}, {"4", "d", "40"}}, true);
        Run("CREATE INDEX ts ON T (s)");
        Run("CREATE INDEX tv ON T (v)");
    }
};

// terms terms joined by the operator, term(i) for i = 1 .. terms.
std::string Chain(int terms, const char* op, const std::function<std::string(int)>& term) {
    std::string text = term(1);
    text.reserve(static_cast<std::size_t>(terms) * 16);
    for (int i = 2; i <= terms; ++i) text += std::string(" ") + op + " " + term(i);
    return text;
}

// A chain of n terms is n + 1 levels tall: n - 1 operators above one comparison over its operands.
constexpr int kLongestChain = kMaxExpressionDepth - 1;

struct TLongCase {
    const char* Name;
    // Levels the statement puts above the chain within the same tree.
    int Above;
    std::function<std::string(const std::string& chain)> Statement;
    std::function<std::string(int)> Term;
    const char* Op;
    // Rows of a SELECT, rows affected by a change.
    std::size_t Rows;
    bool Changes = false;
};

TEST_F(LongConditions, TheLongestChainsRunAndOneTermMoreIsRefused) {
    const auto key = [](int i) { return "k = " + std::to_string(i); };
    const TLongCase cases[] = {
        {"OR on the primary key", 0, [](const std::string& c) { return "SELECT k FROM T WHERE " + c; }, key,
         "OR", 4},
        {"OR on a string index", 0, [](const std::string& c) { return "SELECT k FROM T WHERE " + c; },
         [](int i) {
             return "s = '" +
                    std::string(i <= 2 ? std::string(1, static_cast<char>('a' + i - 1))
                                       : "x" + std::to_string(i)) +
                    "'";
         },
         "OR", 2},
        {"OR on a secondary index", 0, [](const std::string& c) { return "SELECT k FROM T WHERE " + c; },
         [](int i) { return "v = " + std::to_string(i * 10); }, "OR", 4},
        {"AND of <>", 0, [](const std::string& c) { return "SELECT k FROM T WHERE " + c; },
         [](int i) { return "k <> " + std::to_string(i + 100); }, "AND", 4},
        {"OR in a canned result", 0,
         [](const std::string& c) { return "SELECT k, COUNT(*) FROM T WHERE " + c + " GROUP BY k"; }, key,
         "OR", 4},
        {"OR in JOIN ON", 1,
         [](const std::string& c) { return "SELECT a.k FROM T a JOIN T b ON b.k = a.k AND (" + c + ")"; },
         [](int i) { return "b.v = " + std::to_string(i * 10); }, "OR", 4},
        {"OR in an IN sub-query", 0,
         [](const std::string& c) { return "SELECT k FROM T WHERE v IN (SELECT v FROM T WHERE " + c + ")"; },
         key, "OR", 4},
        {"OR in UPDATE", 0, [](const std::string& c) { return "UPDATE T SET v = v + 1 WHERE " + c; }, key,
         "OR", 4, true},
        {"OR in DELETE", 0, [](const std::string& c) { return "DELETE FROM T WHERE " + c; },
         [](int i) { return "k = " + std::to_string(i + 3); }, "OR", 1, true},
    };
    for (const TLongCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const int terms = kLongestChain - c.Above;
        const std::string longest = c.Statement(Chain(terms, c.Op, c.Term));
        try {
            if (c.Changes)
                EXPECT_EQ(Run(longest).RowsAffected(), static_cast<int32_t>(c.Rows));
            else
                EXPECT_EQ(Rows(longest).size(), c.Rows);
        } catch (const EZELTRAEngineError& e) {
            ADD_FAILURE() << e.what();
        }
        EXPECT_EQ(PrepareError(c.Statement(Chain(terms + 1, c.Op, c.Term))).ErrorCode, ZELTRA_SQLPARSE);
    }
}

}  // namespace
}  // namespace zeltra
