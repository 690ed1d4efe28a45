#pragma once
// Progress of a pass over a table's records, reported in steps: the callback
// hears the percentage each time it has grown by the step since the last
// report, and 100 once at the end.
#include <algorithm>
#include <cstdint>

#include "engine/storage/storage_cursor.h"

namespace zeltra {

class TProgressReport {
public:
    TProgressReport(const TProgressCallback& callback, int32_t step)
        : callback_(callback), step_(std::max(step, 1)) {}
    void Record(int32_t recordNo, int32_t slots) {
        const auto percent = static_cast<int32_t>(int64_t{recordNo} * 100 / std::max(slots, 1));
        if (percent - reported_ >= step_) Report(percent);
    }
    void Finish() {
        if (reported_ != 100) Report(100);
    }

private:
    void Report(int32_t percent) {
        reported_ = percent;
        if (callback_) callback_(percent);
    }
    const TProgressCallback& callback_;
    int32_t step_;
    int32_t reported_ = 0;
};

}  // namespace zeltra
