#pragma once
// Progress of one named step of a long table operation, reported through
// the cursor's stepped-progress callback by the session's progress step.
#include <string>
#include <utility>

#include "engine/cursor/data_cursor.h"
#include "engine/storage/progress_report.h"

namespace zeltra {

class TSteppedProgress {
public:
    TSteppedProgress(const TDataCursor& cursor, std::string step)
        : callback_{.Code = [&cursor, step = std::move(step)](
                                void*, int32_t percent) { cursor.DoSteppedProgress(step, percent); }},
          report_(callback_, cursor.GetProgressPercentStep()) {}
    TSteppedProgress(const TSteppedProgress&) = delete;
    TSteppedProgress& operator=(const TSteppedProgress&) = delete;

    void Record(int32_t done, int32_t count) { report_.Record(done, count); }
    void Finish() { report_.Finish(); }

private:
    TProgressCallback callback_;
    TProgressReport report_;
};

}  // namespace zeltra
