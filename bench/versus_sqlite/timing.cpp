/*
 * Subtracts and adds file-layer counters field by field, so that Measure can take the difference
 * of two readings and RunWriterProcesses the sum over its writers.
 */
#include "versus_sqlite/timing.h"

namespace zeltra::versus {

os::TOSFileCounters operator-(const os::TOSFileCounters& after, const os::TOSFileCounters& before) {
    // A field left out of this list would take its default value, not a difference.
    return {.Reads = after.Reads - before.Reads,
            .Writes = after.Writes - before.Writes,
            .Flushes = after.Flushes - before.Flushes,
            .LockCalls = after.LockCalls - before.LockCalls};
}

os::TOSFileCounters operator+(const os::TOSFileCounters& a, const os::TOSFileCounters& b) {
    return {.Reads = a.Reads + b.Reads,
            .Writes = a.Writes + b.Writes,
            .Flushes = a.Flushes + b.Flushes,
            .LockCalls = a.LockCalls + b.LockCalls};
}

}  // namespace zeltra::versus
