#pragma once
// A program started as a separate process and driven one line at a time
// through pipes: each command written gets exactly one reply line, so tests
// need no sleeps to know where the other process stands.
#include <sys/types.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace ostest {

class HelperProcess {
public:
    explicit HelperProcess(const std::string& program);
    // With arguments after the program's name.
    HelperProcess(const std::string& program, const std::vector<std::string>& arguments);
    ~HelperProcess();
    HelperProcess(const HelperProcess&) = delete;
    HelperProcess& operator=(const HelperProcess&) = delete;

    // Sends one command and returns the reply line ("" when the process has gone).
    std::string Ask(const std::string& command);
    // Ask, for a command that must never wait on anything: a process that
    // has not replied after patience hangs, and is killed ("" then). Give a
    // patience no loaded machine needs, so that only a hang fails.
    std::string AskWithin(const std::string& command, std::chrono::seconds patience);
    // Ends the process abruptly, as a crash would, and waits for it.
    void Kill();

private:
    pid_t pid_ = -1;
    int toChild_ = -1;
    FILE* fromChild_ = nullptr;
};

}  // namespace ostest
