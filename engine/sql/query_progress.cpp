#include "engine/sql/query_progress.h"

#include <limits>
#include <utility>

namespace zeltra {

namespace {

constexpr int32_t kComplete = 100;

int32_t Percent(int64_t k, int64_t count) {
    if (count <= 0 || k >= count) return kComplete;
    return static_cast<int32_t>(k * kComplete / count);
}

}  // namespace

TQueryProgress::TQueryProgress(TReport report, int32_t step, int64_t recordCount, int64_t firstRecordNo)
    : report_(std::move(report)),
      step_(step),
      recordCount_(recordCount),
      recordNo_(firstRecordNo),
      nextReport_(FirstStepReaching(step)) {}

// Below the count the percent is K * 100 / count rounded down, which reaches
// Target from K = Target * count / 100 rounded up; from the count on it is 100.
int64_t TQueryProgress::FirstStepReaching(int32_t target) const {
    if (target > kComplete) return std::numeric_limits<int64_t>::max();
    if (recordCount_ <= 0 || target <= 0) return 0;
    return (int64_t{target} * recordCount_ + kComplete - 1) / kComplete;
}

void TQueryProgress::Report() {
    const int32_t percent = Percent(k_, recordCount_);
    if (percent >= last_ + step_) {
        report_(percent, aborted_);
        last_ = percent;
    }
    nextReport_ = FirstStepReaching(last_ + step_);
}

void TQueryProgress::Finish() {
    if (aborted_ || last_ == kComplete) return;
    report_(kComplete, aborted_);
    last_ = kComplete;
}

}  // namespace zeltra
