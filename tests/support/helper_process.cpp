#include "support/helper_process.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "support/piped_spawn.h"

extern char** environ;

namespace ostest {

HelperProcess::HelperProcess(const std::string& program) : HelperProcess(program, {}) {}

HelperProcess::HelperProcess(const std::string& program, const std::vector<std::string>& arguments) {
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const PipedChild child = SpawnPiped(program, argv.data(), environ);
    pid_ = child.Pid;
    toChild_ = child.Input;
    fromChild_ = fdopen(child.Output, "r");
}

HelperProcess::~HelperProcess() {
    if (toChild_ >= 0) close(toChild_);  // end of input ends the helper
    if (fromChild_ != nullptr) fclose(fromChild_);
    if (pid_ <= 0) return;
    int status = 0;
    waitpid(pid_, &status, 0);
    // A helper that fails on its way out (a sanitizer report, a crash at
    // exit) has done something wrong that no reply showed: the test must not
    // pass over it. A destructor cannot report a test failure, so it stops
    // the test.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "helper process %d ended abnormally (status %d)\n", static_cast<int>(pid_),
                     status);
        std::abort();
    }
}

std::string HelperProcess::Ask(const std::string& command) {
    std::string line = command + "\n";
    if (write(toChild_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return "";
    std::array<char, 256> reply{};
    if (fgets(reply.data(), reply.size(), fromChild_) == nullptr) return "";
    std::string text(reply.data());
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

std::string HelperProcess::AskWithin(const std::string& command, std::chrono::seconds patience) {
    std::mutex section;
    std::condition_variable replied;
    bool done = false;
    bool killed = false;
    // A reply that never comes ends with the process: its output then ends too.
    std::thread watchdog([&] {
        std::unique_lock lock(section);
        if (replied.wait_for(lock, patience, [&] { return done; })) return;
        kill(pid_, SIGKILL);
        killed = true;
    });
    std::string reply = Ask(command);
    {
        std::lock_guard lock(section);
        done = true;
    }
    replied.notify_one();
    watchdog.join();
    if (killed) {
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
        std::fprintf(stderr, "helper process killed: no reply to \"%s\" within %llds\n", command.c_str(),
                     static_cast<long long>(patience.count()));
    }
    return reply;
}

void HelperProcess::Kill() {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

}  // namespace ostest
