#pragma once
// How many whole units (records, BLOB blocks) a table file's length holds
// after its header, for repairs that measure the file instead of trusting the
// counts in its header. A file shorter than its header holds none.
#include <cstdint>

namespace zeltra {

struct TUnitSlots {
    bool ReachesData;  // the file is at least as long as what precedes the units
    bool Aligned;      // no bytes after the last whole unit
    int64_t Count;
};

// A unit size of 0 or less (a damaged header's) holds no units.
inline TUnitSlots CountUnitSlots(int64_t fileSize, int64_t dataOffset, int32_t unitSize) {
    if (fileSize < dataOffset) return {.ReachesData = false, .Aligned = true, .Count = 0};
    if (unitSize <= 0) return {.ReachesData = true, .Aligned = false, .Count = 0};
    return {.ReachesData = true,
            .Aligned = (fileSize - dataOffset) % unitSize == 0,
            .Count = (fileSize - dataOffset) / unitSize};
}

}  // namespace zeltra
