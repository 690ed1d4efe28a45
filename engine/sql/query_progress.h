#pragma once
// The progress of a row loop over a driver table, reported in percent of the
// driver's record count when the loop started. The count is only an
// estimate -- other sessions add and remove rows meanwhile -- so the
// percentage is bounded: an empty count or more rows than counted report
// 100, never a division by zero or a figure past the end.
#include <cstdint>
#include <functional>

namespace zeltra {

class TQueryProgress {
public:
    // Report(percent, abort) may set abort; step is the percent step.
    using TReport = std::function<void(int32_t percent, bool& abort)>;

    // recordCount: the driver's count at the start; firstRecordNo: its
    // physical record number on the first candidate.
    TQueryProgress(TReport report, int32_t step, int64_t recordCount, int64_t firstRecordNo);

    // At each candidate, with the driver's current physical record number.
    // False once the report asked to stop: the loop ends after this row.
    // Inline and without a division: a loop calls it for every record.
    bool Advance(int64_t recordNo) {
        if (aborted_) return false;
        if (recordNo == recordNo_) return true;
        recordNo_ = recordNo;
        if (k_ >= nextReport_) Report();
        ++k_;
        return !aborted_;
    }
    // After the loop: 100 percent unless stopped or reported already.
    void Finish();
    bool Aborted() const { return aborted_; }

private:
    // Reports the percent of step K_ when it is a step past the last report.
    void Report();
    // The first step whose percent is at least Target.
    int64_t FirstStepReaching(int32_t target) const;

    TReport report_;
    int32_t step_;
    int64_t recordCount_;
    int64_t recordNo_;
    int64_t k_ = 1;
    int32_t last_ = 0;
    // No step before this one reaches the next report's percent.
    int64_t nextReport_ = 0;
    bool aborted_ = false;
};

}  // namespace zeltra
