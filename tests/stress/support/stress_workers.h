#pragma once
// The two kinds of process that work on Stress while a run goes on. Each
// returns its exit code and ends its output with one line of figures.
#include <cstdint>
#include <string>

namespace zeltra::stresstest {

struct TWriterOptions {
    std::string Folder;
    std::string Log;
    int32_t Writer = 0;
    uint32_t Seed = 1;
    // 0: until asked to stop.
    int32_t Batches = 0;
    // The number of its own rows around which a writer keeps its share of the table.
    int32_t TargetRows = 80;
};

// Appends, changes and deletes the writer's own rows in batches (odd
// writers under optimistic locking, even ones under pessimistic), one op
// outside a transaction or several inside one, and logs each batch before it
// runs and again when its commit returned. A lock time-out gives the batch up;
// damage, and a row of its own it cannot find, end the writer with
// kStoppedByDamage, any other failure with 3.
//   "writer <n> batches=<committed> ops=<committed> timeouts=<given up>"
int RunWriter(const TWriterOptions& options);

// Scans Stress over and over, by each index and in physical order, and
// checks every record it reads; only lock time-outs may interrupt a scan.
// Damage ends the reader with kStoppedByDamage; any other failure or a torn
// record with 3.
//   "reader scans=<done> records=<read> timeouts=<lock time-outs>"
int RunReader(const std::string& folder);

}  // namespace zeltra::stresstest
