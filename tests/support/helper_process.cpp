#include "support/helper_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

extern char** environ;

namespace ostest {

HelperProcess::HelperProcess(const std::string& program) {
    // A helper that dies must fail the test, not kill it with SIGPIPE.
    signal(SIGPIPE, SIG_IGN);
    int toChild[2], fromChild[2];
    if (pipe2(toChild, O_CLOEXEC) != 0 || pipe2(fromChild, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toChild[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], STDOUT_FILENO);
    std::array<char*, 2> argv{const_cast<char*>(program.c_str()), nullptr};
    int rc = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(toChild[0]);
    close(fromChild[1]);
    toChild_ = toChild[1];
    fromChild_ = fdopen(fromChild[0], "r");
    if (rc != 0) throw std::runtime_error("cannot start " + program);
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

void HelperProcess::Kill() {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

}  // namespace ostest
