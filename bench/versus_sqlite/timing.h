#pragma once
// Times one workload and takes the file-layer and heap counters around it.
#include <chrono>

#include "platform/os/os_file_counters.h"
#include "support/heap_usage.h"
#include "versus_sqlite/bench_side.h"

namespace zeltra::versus {

os::TOSFileCounters operator-(const os::TOSFileCounters& after, const os::TOSFileCounters& before);
os::TOSFileCounters operator+(const os::TOSFileCounters& a, const os::TOSFileCounters& b);

// Body fills in the operations and the Id sum of the result.
template <typename Body>
TWorkloadResult Measure(Body&& body) {
    TWorkloadResult result;
    const os::TOSFileCounters before = os::FileCounters();
    const std::size_t allocationsBefore = bench::HeapAllocations();
    const std::size_t liveBefore = bench::LiveHeapBytes();
    bench::ResetHeapPeak();
    const auto start = std::chrono::steady_clock::now();
    body(result);
    result.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    result.Counters = os::FileCounters() - before;
    result.Allocations = static_cast<int64_t>(bench::HeapAllocations() - allocationsBefore);
    result.PeakHeapBytes = static_cast<int64_t>(bench::PeakHeapBytes() - liveBefore);
    return result;
}

}  // namespace zeltra::versus
