#pragma once
// A whole stress run: rounds of writers (and readers) on one Stress table in
// a folder. In each of the first Kills rounds one writer, picked at random,
// is killed with SIGKILL at a random moment once it has begun to write, the
// others are asked to stop, and a check process verifies, repairs when
// needed and compares the table with the logs. Until the kill no process may
// end; after it the others may stop on damage the kill left (they meet it
// before the check repairs it), and the check then decides whether anything
// was lost. A last round lets every
// writer run Batches batches to the end, and its check must find nothing
// in doubt. Prints the figures of the run; exit code 0 only when every
// process did what it should and no check found a problem.
#include <cstdint>
#include <string>

namespace zeltra::stresstest {

struct TRunOptions {
    // This program, started again for each process of the run.
    std::string Program;
    // Made when missing; the table, the logs and the outputs of every process stay there.
    std::string Folder;
    int32_t Writers = 4;
    int32_t Readers = 1;
    int32_t Kills = 3;
    // A killed writer dies within this many milliseconds after its first logged batch.
    int32_t KillWithinMs = 300;
    int32_t FinalBatches = 100;
    uint32_t Seed = 1;
};

int RunStress(const TRunOptions& options);

}  // namespace zeltra::stresstest
