#pragma once
// The runs of records a walk stops at when a set of records says which.
#include <algorithm>
#include <cstdint>

#include "engine/foundation/files/buffered_file_services.h"
#include "engine/foundation/values/records_bitmap.h"

namespace zeltra {

// The first run of consecutive records of Set from RecordNo up to Last;
// none when Set holds none of them. The set ends the run where it ends,
// should the file hold more records.
inline TReachedRun SetRunFrom(const TRecordsBitmap& set, int32_t recordNo, int32_t last) {
    const int32_t first = set.FirstSetBetween(recordNo, last);
    if (first == 0) return {};
    const int32_t clear = first < last ? set.FirstClearBetween(first + 1, last) : 0;
    return {first, clear != 0 ? clear - 1 : std::min(last, set.Size())};
}

}  // namespace zeltra
