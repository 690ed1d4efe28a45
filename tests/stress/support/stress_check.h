#pragma once
// The check of Stress between rounds, run by a process of its own while no
// other process has the table open: verify, repair when verify finds
// damage, verify again, then compare the table with the writers' logs and
// every index with a scan of the records.
#include <cstdint>
#include <string>
#include <vector>

namespace zeltra::stresstest {

struct TCheckOptions {
    std::string Folder;
    // The logs of writers 0, 1, ... in order.
    std::vector<std::string> Logs;
    // Writes what the table holds of each batch left open into its log.
    bool Settle = true;
};

// Prints each problem, each line a damaged table's verify logged
// ("finding <text>"), and a last line of figures:
//   "check rows=<n> ops=<committed> open=<batches in doubt> partial=<of them, left half done>
//    repaired=<0|1> missed=<0|1: index damage verify let pass> lost=<n> problems=<n>"
// Exit code 0 only without problems.
int RunCheck(const TCheckOptions& options);

}  // namespace zeltra::stresstest
