#pragma once
// Starts a program as a separate process whose standard input and output are
// pipes of the caller's; the caller closes both ends and waits for the process.
#include <sys/types.h>

#include <string>

namespace ostest {

struct PipedChild {
    pid_t Pid = -1;
    int Input = -1;   // written by the caller, read by the program
    int Output = -1;  // written by the program, read by the caller
};

// Ignores SIGPIPE from then on: a program that has ended must fail the test
// that writes to it, not kill it. Throws std::runtime_error when the program
// cannot be started.
PipedChild SpawnPiped(const std::string& program, char* const argv[], char* const envp[]);

}  // namespace ostest
