#include "engine/sql/query_progress.h"

#include <gtest/gtest.h>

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
