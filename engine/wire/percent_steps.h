#pragma once
// Progress of one transfer, reported only when the percent done has grown by
// the step since the last report, never per piece.
#include <cmath>
#include <cstdint>
#include <functional>

namespace zeltra {

class TPercentSteps {
public:
    using TReport = std::function<void(int64_t bytes, int32_t percent)>;
    TPercentSteps(const TReport& report, uint16_t step) : report_(report), step_(step) {}

    void Start() {
        last_ = 0;
        if (report_) report_(0, 0);
    }
    void Advance(int64_t done, int64_t total) {
        if (!report_ || total <= 0) return;
        const auto percent = static_cast<int32_t>(std::lround(static_cast<double>(done) * 100 / total));
        if (percent >= last_ + step_) {
            report_(done, percent);
            last_ = percent;
        }
    }
    void Finish(int64_t total) {
        if (report_) report_(total, 100);
    }

private:
    const TReport& report_;
    uint16_t step_;
    int32_t last_ = 0;
};

}  // namespace zeltra
