#pragma once
// A copy of a program started as a separate process with its own command
// line and environment, whose output is read line by line and whose end is
// awaited. Waits are bounded generously: they end early as soon as what they
// wait for happens, and only a hung program reaches them.
#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace uitest {

class ProgramProcess {
public:
    // Environment entries "NAME=value" replace or add to this process's own.
    ProgramProcess(const std::string& program, const std::vector<std::string>& arguments,
                   const std::vector<std::string>& environment);
    // Closes the input and waits for the end; a program still running after
    // the wait is killed.
    ~ProgramProcess();
    ProgramProcess(const ProgramProcess&) = delete;
    ProgramProcess& operator=(const ProgramProcess&) = delete;

    // The next line the program writes, "" when it ends or the wait runs out.
    std::string ReadLine(int timeoutMs);
    // Ends the program's input.
    void CloseInput();
    // The exit code once the program has ended, none while it still runs
    // after the wait (or when a signal ended it).
    std::optional<int> WaitForExit(int timeoutMs);
    // Ends the program as a crash would: SIGKILL, and waits for it.
    void Kill();

private:
    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    std::string pending_;
    std::optional<int> status_;
};

}  // namespace uitest
