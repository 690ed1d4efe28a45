#include "engine/sql/query_progress.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace zeltra {
namespace {

struct Reports {
    std::vector<int32_t> percents;
    int32_t abortAt = -1;
    TQueryProgress::TReport Callback() {
        return [this](int32_t percent, bool& abort) {
            percents.push_back(percent);
            if (percent == abortAt) abort = true;
        };
    }
};

// Walks records 1..rows (the first is where the loop starts).
void Walk(TQueryProgress& progress, int64_t rows) {
    for (int64_t recordNo = 2; recordNo <= rows; ++recordNo)
        if (!progress.Advance(recordNo)) return;
    progress.Finish();
}

TEST(QueryProgress, ReportsEachStepAndOneHundredAtTheEnd) {
    Reports reports;
    TQueryProgress progress(reports.Callback(), 25, 8, 1);
    Walk(progress, 8);
    EXPECT_EQ(reports.percents, (std::vector<int32_t>{25, 50, 75, 100}));
}

// Each report comes at the first record whose share of the count reaches a
// step past the last report, with that record's own percent.
TEST(QueryProgress, EachReportComesAtTheFirstRecordThatReachesItsStep) {
    struct Case {
        int32_t step;
        int64_t counted;
        int64_t rows;
        std::vector<std::pair<int64_t, int32_t>> expected;  // record number, percent
    };
    const Case cases[] = {
        {30, 7, 7, {{4, 42}, {7, 85}, {8, 100}}},    // a step's percent falls between two records
        {10, 3, 3, {{2, 33}, {3, 66}, {4, 100}}},    // every record passes a step
        {1, 300, 4, {{4, 1}, {5, 100}}},             // several records to the first percent
        {50, 1000, 1000, {{501, 50}, {1001, 100}}},  // a step exactly on a record
        {0, 2, 3, {{2, 50}, {3, 100}}},              // no step: every new percent
        {101, 5, 5, {{6, 100}}},                     // a step past the end: only the final report
    };
    for (const Case& c : cases) {
        std::vector<std::pair<int64_t, int32_t>> reports;
        int64_t at = 1;
        TQueryProgress progress([&](int32_t percent, bool&) { reports.emplace_back(at, percent); }, c.step,
                                c.counted, 1);
        for (at = 2; at <= c.rows; ++at) progress.Advance(at);
        progress.Finish();
        EXPECT_EQ(reports, c.expected) << "step " << c.step << ", counted " << c.counted;
    }
}

TEST(QueryProgress, AnEmptyCountOrMoreRowsThanCountedStayAtOneHundred) {
    struct Case {
        int64_t counted;
        std::vector<int32_t> expected;
    };
    for (const Case& c : {Case{0, {100}}, Case{2, {50, 100}}}) {
        Reports reports;
        TQueryProgress progress(reports.Callback(), 10, c.counted, 1);
        Walk(progress, 6);
        EXPECT_EQ(reports.percents, c.expected) << "counted " << c.counted;
    }
}

TEST(QueryProgress, AnAbortEndsTheLoopWithoutTheFinalReport) {
    Reports reports;
    reports.abortAt = 50;
    TQueryProgress progress(reports.Callback(), 25, 8, 1);
    Walk(progress, 8);
    EXPECT_TRUE(progress.Aborted());
    EXPECT_EQ(reports.percents, (std::vector<int32_t>{25, 50}));
}

TEST(QueryProgress, TheSameRecordAgainIsNoStep) {
    Reports reports;
    TQueryProgress progress(reports.Callback(), 50, 2, 1);
    EXPECT_TRUE(progress.Advance(1));
    EXPECT_TRUE(reports.percents.empty());
    EXPECT_TRUE(progress.Advance(2));
    EXPECT_EQ(reports.percents, (std::vector<int32_t>{50}));
}

}  // namespace
}  // namespace zeltra
