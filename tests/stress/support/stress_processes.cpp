/*
 * Starts child processes with posix_spawn and waits for them, and on the child's side turns
 * SIGTERM into a flag that a loop can poll. The two sides meet in the signal mask: a child started
 * with HeldUntilInstalled has SIGTERM blocked, and InstallStopRequest unblocks it once its handler
 * is in place. A pid whose end WaitForProcess or ProcessEnded has reported is reaped, so neither
 * may be called for it again.
 */
#include "stress/support/stress_processes.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace zeltra::stresstest {
namespace {

volatile std::sig_atomic_t stopRequested = 0;

void RequestStop(int) {
    stopRequested = 1;
}

}  // namespace

pid_t StartProcess(const std::string& program, const std::vector<std::string>& args,
                   const std::string& output, TStopSignal stop) {
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                     0644);
    // After the open, so that errors land in the same file.
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    if (stop == TStopSignal::HeldUntilInstalled) {
        sigset_t held;
        sigemptyset(&held);
        sigaddset(&held, SIGTERM);
        posix_spawnattr_setsigmask(&attributes, &held);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    }
    pid_t pid = -1;
    // The error comes back as the result and not in errno.
    const int rc = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) throw std::runtime_error("cannot start " + program + ": " + std::strerror(rc));
    return pid;
}

int WaitForProcess(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) throw std::runtime_error("waitpid: " + std::string(std::strerror(errno)));
    }
    return status;
}

bool ProcessEnded(pid_t pid, int& status) {
    // waitpid gives 0 while the child runs and -1 on an error; both count as not ended.
    return waitpid(pid, &status, WNOHANG) == pid;
}

std::string StatusText(int status) {
    if (WIFEXITED(status)) return "exit " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
    return "status " + std::to_string(status);
}

bool ExitedCleanly(int status) {
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void InstallStopRequest() {
    struct sigaction action {};
    action.sa_handler = RequestStop;
    // Restarted calls: a stop request must not turn a file call into an error.
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    // The handler goes in before the unblocking below: a SIGTERM already pending is delivered
    // there and would otherwise end the process.
    sigaction(SIGTERM, &action, nullptr);
    sigset_t held;
    sigemptyset(&held);
    sigaddset(&held, SIGTERM);
    sigprocmask(SIG_UNBLOCK, &held, nullptr);
}

bool StopRequested() {
    return stopRequested != 0;
}

}  // namespace zeltra::stresstest
