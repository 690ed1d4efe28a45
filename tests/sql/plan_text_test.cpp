/*
 * Compares the text produced for query plans with exact expected strings. PlanStatementText takes
 * a whole statement and returns it with the literal after ENCRYPTED WITH masked, while PlanHeader
 * and PlanFooter return the lines that frame one scope of a plan. The tests share no state and
 * start no engine, so they can run in any order.
 */
#include "engine/sql/plan_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/sql/statement_kinds.h"

namespace zeltra {
namespace {

// The mask is four asterisks whatever the length of the literal, so the output does not give away
// how long the password is.
TEST(PlanText, ThePasswordOfEncryptedWithIsNeverShown) {
    struct Case {
        std::string sql, shown;
    };
    // In the first case the doubled quote belongs to the literal; stopping at it would leave 'ret'
    // readable. The words count across line breaks, but not inside a string or a comment.
    const std::vector<Case> cases = {
        {"SELECT * INTO t FROM e ENCRYPTED WITH 'sec''ret'  \r\n",
         "SELECT * INTO t FROM e ENCRYPTED WITH '****'"},
        {"CREATE TABLE t (a INTEGER)\r\nENCRYPTED\nWITH\r'x' DESCRIPTION 'kept'",
         "CREATE TABLE t (a INTEGER)\r\nENCRYPTED\nWITH\r'****' DESCRIPTION 'kept'"},
        {"SELECT 'ENCRYPTED WITH' AS x, 'visible' FROM e", "SELECT 'ENCRYPTED WITH' AS x, 'visible' FROM e"},
        {"SELECT * FROM e /* ENCRYPTED WITH 'c' */ WHERE n = 'with'",
         "SELECT * FROM e /* ENCRYPTED WITH 'c' */ WHERE n = 'with'"},
        // Texts the scanner cannot read to their end are shown as they stand, a password to its end hidden.
        {"CREATE TABLE t (a INTEGER) ENCRYPTED WITH 'never ended",
         "CREATE TABLE t (a INTEGER) ENCRYPTED WITH '****'"},
        {"SELECT * INTO t FROM e ENCRYPTED WITH 'a' WHERE n = 'b",
         "SELECT * INTO t FROM e ENCRYPTED WITH '****' WHERE n = 'b"},
        {"SELECT 'abc FROM e", "SELECT 'abc FROM e"},
        {"SELECT [abc FROM e", "SELECT [abc FROM e"},
        {"SELECT * FROM e ENCRYPTED WITH /* 'c'", "SELECT * FROM e ENCRYPTED WITH /* 'c'"},
    };
    for (const Case& c : cases) EXPECT_EQ(PlanStatementText(c.sql), c.shown) << c.sql;
}

TEST(PlanText, HeaderAndFooterOfEachScope) {
    const std::string equals(80, '='), dashes(80, '-');
    EXPECT_EQ(PlanHeader(TPlanScope::Statement, 0, "SELECT 1  "),
              (std::vector<std::string>{equals, "SQL statement (Executed with 4.30 Build 2)", equals, "",
                                        "SELECT 1", ""}));
    // Index 1 is the title line, between the two rules.
    EXPECT_EQ(PlanHeader(TPlanScope::SetOperation, setoperation::ExceptAll, "SELECT 2")[1],
              "EXCEPT ALL query");
    EXPECT_EQ(PlanHeader(TPlanScope::SubQuery, 0, "SELECT 3")[1], "Sub-query");
    EXPECT_EQ(PlanFooter(TPlanScope::Statement, 2, 0.25),
              (std::vector<std::string>{equals, ">>>>> 2 rows affected in 0.25 seconds", equals}));
    // The row count and time are passed here too, but a sub-query's footer shows neither.
    EXPECT_EQ(PlanFooter(TPlanScope::SubQuery, 2, 0.25), (std::vector<std::string>{dashes, ""}));
}

}  // namespace
}  // namespace zeltra
