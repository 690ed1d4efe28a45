/*
 * Joins a new process to its caller by two pipes: the child's ends become its standard input and
 * output, and the other two go back in the PipedChild.
 */
#include "support/piped_spawn.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <stdexcept>

namespace ostest {

PipedChild SpawnPiped(const std::string& program, char* const argv[], char* const envp[]) {
    signal(SIGPIPE, SIG_IGN);
    int toChild[2], fromChild[2];
    if (pipe2(toChild, O_CLOEXEC) != 0 || pipe2(fromChild, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The copies dup2 makes lack close-on-exec, so they stay open in the program while the
    // original pipe ends close.
    posix_spawn_file_actions_adddup2(&actions, toChild[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], STDOUT_FILENO);
    PipedChild child;
    const int rc = posix_spawn(&child.Pid, program.c_str(), &actions, nullptr, argv, envp);
    posix_spawn_file_actions_destroy(&actions);
    // While the caller still held the write end, reading Output would never reach end of file.
    close(toChild[0]);
    close(fromChild[1]);
    if (rc != 0) {
        close(toChild[1]);
        close(fromChild[0]);
        throw std::runtime_error("cannot start " + program);
    }
    child.Input = toChild[1];
    child.Output = fromChild[0];
    return child;
}

}  // namespace ostest
