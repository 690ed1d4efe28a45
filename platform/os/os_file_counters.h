#pragma once
// How often the process called into the file layer since it started: reads,
// writes, flushes and byte-range lock calls (locks and unlocks), each counted
// once per call of os_files.h whatever the transfers it took. Benchmarks and
// diagnostics read them; the cost is one relaxed atomic increment per call,
// nothing beside a system call.
#include <cstdint>

namespace os {

struct TOSFileCounters {
    uint64_t Reads = 0;
    uint64_t Writes = 0;
    uint64_t Flushes = 0;
    uint64_t LockCalls = 0;
    // Looking a file up by its name: each status asked of a name and each
    // folder listed for one, counted apart from the calls above.
    uint64_t NameLookups = 0;
};

// The counts so far; the difference of two readings counts what lay between.
TOSFileCounters FileCounters();

namespace detail {
// Counts one of NameLookups.
void CountNameLookup();
}  // namespace detail

}  // namespace os
