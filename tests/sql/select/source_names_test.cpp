// Which tables a condition refers to: the merge of two name lists, the
// names of a condition's sides, and whether a comparison joins two tables.
#include <gtest/gtest.h>

#include "sql/support/sql_fixture.h"

namespace zeltra {
namespace {

class SourceNames : public testing::SqlFixture {
protected:
    // The WHERE condition of a SELECT over the tables t1, t2 and dept d.
    TExpToken* Condition(const std::string& condition) {
        query_ = &Parse("SELECT * FROM t1, t2, dept d WHERE " + condition);
        return query_->WhereExpression.get();
    }
    TDataQuery* query_ = nullptr;
};

TEST_F(SourceNames, MergingTwoNameLists) {
    struct Case {
        std::string left, right, merged;
        bool different;
    };
    const Case cases[] = {
        {"a", "", "a", false},
        {"", "b", "b", false},
        {"", "", "", false},
        {"a", "A", "a", false},
        {"a", "b", "a;b", true},
        // Lists compare as sets, without regard to case or order.
        {"a;b", "B;A", "a;b", false},
        {"a;b;c", "b", "a;b;c", false},
        {"b", "a;b", "a;b", false},
        {"a;b", "c", "", true},
        {"a;b", "b;c", "", true},
    };
    TDataQuery& query = Parse("SELECT a FROM t");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.left + " + " + c.right);
        rtl::ShortString merged("stale");
        EXPECT_EQ(TDataQuery::MergeSourceNames(query, rtl::ShortString(c.left), rtl::ShortString(c.right),
                                               255, merged),
                  c.different);
        EXPECT_EQ(merged.str(), c.merged);
    }
}

TEST_F(SourceNames, TheTablesOfACondition) {
    struct Case {
        std::string condition;
        std::string names;
        bool spans;
    };
    const Case cases[] = {
        {"t1.a = t2.b", "t1;t2", false},
        {"t1.a = 5", "t1", false},
        {"t1.a + t2.b = 5", "t1;t2", true},
        {"UPPER(t1.a) = 'X'", "t1", false},
        // The qualifier becomes the correlation name of the table it names.
        {"D.x = T1.y", "d;t1", false},
        {"t1.a IN (SELECT b FROM u)", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.condition);
        TExpToken* condition = Condition(c.condition);
        rtl::ShortString names;
        EXPECT_EQ(TDataQuery::GetExpressionTables(*query_, names, 255, condition), c.spans);
        if (!c.spans) {
            EXPECT_EQ(names.str(), c.names);
        }
    }
}

TEST_F(SourceNames, AJoinComparisonComparesColumnsOfTwoTables) {
    struct Case {
        std::string condition;
        bool join;
    };
    const Case cases[] = {
        {"t1.a = t2.b", true},
        {"t1.a = 5", false},
        {"t1.a = t1.b", false},
        {"NOT (t1.a = t2.b)", true},
        {"t1.a = 5 OR t1.b = t2.c", true},
        {"t1.a + 1 > t2.b", true},
        {"t1.a LIKE t2.b", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.condition);
        TExpToken* condition = Condition(c.condition);
        EXPECT_EQ(TDataQuery::HasJoinComparison(*query_, condition), c.join);
    }
}

}  // namespace
}  // namespace zeltra
