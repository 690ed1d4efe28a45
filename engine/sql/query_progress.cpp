#include "engine/sql/query_progress.h"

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
    : report_(std::move(report)), step_(step), recordCount_(recordCount), recordNo_(firstRecordNo) {}

bool TQueryProgress::Advance(int64_t recordNo) {
    if (aborted_) return false;
    if (recordNo == recordNo_) return true;
    recordNo_ = recordNo;
    const int32_t percent = Percent(k_, recordCount_);
    if (percent >= last_ + step_) {
        report_(percent, aborted_);
        last_ = percent;
    }
    ++k_;
    return !aborted_;
}

void TQueryProgress::Finish() {
    if (aborted_ || last_ == kComplete) return;
    report_(kComplete, aborted_);
    last_ = kComplete;
}

}  // namespace zeltra
