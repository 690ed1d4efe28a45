#pragma once
// Times one workload and takes the file-layer counters around it.
#include <chrono>

#include "platform/os/os_file_counters.h"
#include "versus_sqlite/bench_side.h"

namespace zeltra::versus {

os::TOSFileCounters operator-(const os::TOSFileCounters& after, const os::TOSFileCounters& before);
os::TOSFileCounters operator+(const os::TOSFileCounters& a, const os::TOSFileCounters& b);

// Body fills in the operations and the Id sum of the result.
template <typename Body>
TWorkloadResult Measure(Body&& body) {
    TWorkloadResult result;
    const os::TOSFileCounters before = os::FileCounters();
    const auto start = std::chrono::steady_clock::now();
    body(result);
    result.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    result.Counters = os::FileCounters() - before;
    return result;
}

}  // namespace zeltra::versus
