#pragma once
// This program started again as a child process in one of its modes, its
// standard output read back through a pipe, and the workload results that
// travel on such output as one line each.
#include <sys/types.h>

#include <cstdio>
#include <string>
#include <vector>

#include "versus_sqlite/bench_side.h"

namespace zeltra::versus {

struct TOwnProcess {
    pid_t Pid = 0;
    // The child's standard output.
    FILE* Output = nullptr;
};

// Starts this program with args after its name; input, where given, becomes
// the child's standard input.
TOwnProcess StartOwnProcess(const std::vector<std::string>& args, int input = -1);
// Closes the child's output and waits for it; throws unless it exited with 0.
void FinishOwnProcess(TOwnProcess& process);

// A result as one line after the word given, every figure exact, and read
// back; reading throws when the line is not there.
void WriteResultLine(FILE* output, const char* word, const TWorkloadResult& result);
TWorkloadResult ReadResultLine(FILE* input, const char* word);

}  // namespace zeltra::versus
