// When a data-changing statement commits: at its end only in a transaction
// of its own, at its COMMIT INTERVAL when given, and at the default
// interval only once its own transaction holds more changed units than the
// bound; and which rows it then reports.
#include <gtest/gtest.h>

#include "engine/sql/changes/commit_rule.h"

namespace zeltra {
namespace {

TEST(CommitRule, TheDefaultIntervalIsWhatTheDataCacheHoldsAndNeverZero) {
    EXPECT_EQ(DefaultCommitInterval(128), 512);
    EXPECT_EQ(DefaultCommitInterval(1), 8192);
    EXPECT_EQ(DefaultCommitInterval(100000), 1);
    EXPECT_EQ(MakeCommitRule(true, false, 0, 128).Interval, 512);
    EXPECT_EQ(MakeCommitRule(true, true, 500, 128).Interval, 500);
}

TEST(CommitRule, CommitsAtTheIntervalOnlyWhereTheStatementAsksOrItsTransactionGrewPastTheBound) {
    struct Case {
        const char* what;
        bool own, given;
        std::size_t units;
        std::vector<int32_t> commitsAt;
    };
    const Case cases[] = {
        {"own, COMMIT INTERVAL", true, true, 0, {500, 1000}},
        {"active, COMMIT INTERVAL", false, true, 0, {500, 1000}},
        {"active, no interval", false, false, 1000000, {}},
        {"own, no interval, small", true, false, 10, {}},
        {"own, no interval, past the bound", true, false, 11, {500, 1000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TCommitRule rule = MakeCommitRule(c.own, c.given, 500, 128);
        rule.Interval = 500;
        rule.UnitBound = 10;
        std::vector<int32_t> commits;
        int32_t asked = 0;
        for (int32_t n = 1; n <= 1200; ++n) {
            if (rule.CommitsAfter(n, [&] {
                    ++asked;
                    return c.units;
                }))
                commits.push_back(n);
        }
        EXPECT_EQ(commits, c.commitsAt);
        // The units are counted only where a commit could follow.
        EXPECT_LE(asked, 2);
    }
}

TEST(CommitRule, AnOwnTransactionReportsTheRowsItsCommitsKept) {
    const TCommitRule own = MakeCommitRule(true, true, 500, 128);
    EXPECT_EQ(own.RowsAffected(499, false, 0), 0);
    EXPECT_EQ(own.RowsAffected(500, true, 0), 500);
    EXPECT_EQ(own.RowsAffected(700, false, 500), 500);
    const TCommitRule active = MakeCommitRule(false, false, 0, 128);
    EXPECT_EQ(active.RowsAffected(700, false, 699), 700);
}

}  // namespace
}  // namespace zeltra
