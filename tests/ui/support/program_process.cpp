/*
 * Starts a child program with pipes to its input and output, reads its lines under a deadline and
 * collects its exit status. pid_ is positive only while the child has not been collected.
 * WaitForExit and Kill then store the raw status in status_ and set pid_ to -1, so later calls do
 * not signal a process number that may be in use again.
 */
#include "ui/support/program_process.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "support/piped_spawn.h"

extern char** environ;

namespace uitest {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kEndWaitMs = 30000;

std::vector<std::string> MergedEnvironment(const std::vector<std::string>& changes) {
    std::vector<std::string> merged;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        // The name keeps its '=', so a change to HOME replaces the entry for HOME but not one for
        // HOMEDIR.
        const std::string name = text.substr(0, text.find('=') + 1);
        bool replaced = false;
        for (const std::string& change : changes) replaced = replaced || change.starts_with(name);
        if (!replaced) merged.push_back(text);
    }
    merged.insert(merged.end(), changes.begin(), changes.end());
    return merged;
}

// The pointers lead into texts, which must stay unchanged while they are in use. The closing null
// marks the end of the list, as exec expects.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& text : texts) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

int MillisecondsLeft(Clock::time_point deadline) {
    // Held at 0 or above, because poll takes a negative timeout as a wait without end.
    return static_cast<int>(std::max<int64_t>(
        0, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count()));
}

}  // namespace

ProgramProcess::ProgramProcess(const std::string& program, const std::vector<std::string>& arguments,
                               const std::vector<std::string>& environment) {
    std::vector<std::string> argv = {program};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<std::string> envp = MergedEnvironment(environment);
    const ostest::PipedChild child =
        ostest::SpawnPiped(program, Pointers(argv).data(), Pointers(envp).data());
    pid_ = child.Pid;
    input_ = child.Input;
    output_ = child.Output;
}

ProgramProcess::~ProgramProcess() {
    CloseInput();
    // WaitForExit also returns none for a program that a signal ended; status_ is set in that
    // case, and nothing is left to kill.
    if (!WaitForExit(kEndWaitMs) && !status_) Kill();
    close(output_);
}

std::string ProgramProcess::ReadLine(int timeoutMs) {
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // One read may bring several lines: from "one", a newline and "two", this call returns
        // "one" and keeps "two" in pending_. The deadline covers the whole line, not each read.
        if (const size_t end = pending_.find('\n'); end != std::string::npos) {
            std::string line = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            return line;
        }
        pollfd wait{output_, POLLIN, 0};
        if (poll(&wait, 1, MillisecondsLeft(deadline)) <= 0) return "";
        char buffer[256];
        const ssize_t got = read(output_, buffer, sizeof buffer);
        if (got <= 0) return "";
        pending_.append(buffer, static_cast<size_t>(got));
    }
}

void ProgramProcess::CloseInput() {
    if (input_ >= 0) close(input_);
    // Makes a second call do nothing, such as the destructor's after a caller has already closed
    // the input.
    input_ = -1;
}

std::optional<int> ProgramProcess::WaitForExit(int timeoutMs) {
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (pid_ > 0) {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            status_ = status;
            break;
        }
        // Checked after waitpid, so a wait of 0 ms still notices a program that has already ended.
        if (Clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (status_ && WIFEXITED(*status_)) return WEXITSTATUS(*status_);
    return std::nullopt;
}

void ProgramProcess::Kill() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    int status = 0;
    // Collects the killed child, which would otherwise remain as a zombie.
    waitpid(pid_, &status, 0);
    status_ = status;
    pid_ = -1;
}

}  // namespace uitest
