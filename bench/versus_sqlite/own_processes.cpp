/*
 * Runs further copies of the running executable and carries workload results between processes as
 * lines of text. The parent starts a copy with its own arguments, reads from the pipe tied to the
 * copy's standard output, and then finishes it, which closes the pipe and collects the exit
 * status. WriteResultLine and ReadResultLine share one layout of fifteen fields separated by
 * spaces, so a change to one format string needs the same change in the other.
 */
#include "versus_sqlite/own_processes.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>
#include <utility>

extern char** environ;

namespace zeltra::versus {

namespace {

// readlink adds no terminating zero, so the string is built from the length it returns.
std::string OwnProgram() {
    std::vector<char> path(4096);
    const ssize_t length = readlink("/proc/self/exe", path.data(), path.size() - 1);
    if (length <= 0) throw std::runtime_error("readlink /proc/self/exe");
    return std::string(path.data(), static_cast<std::size_t>(length));
}

}  // namespace

TOwnProcess StartOwnProcess(const std::vector<std::string>& args, int input) {
    int ends[2];
    // Close-on-exec keeps both pipe ends out of the child; only the copy that dup2 places on its
    // standard output stays open there.
    if (pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe2");
    const std::string program = OwnProgram();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (input >= 0) posix_spawn_file_actions_adddup2(&actions, input, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
    // argv only points into program and args, so both must stay unchanged until posix_spawn has
    // returned.
    std::vector<char*> argv = {const_cast<char*>(program.c_str())};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    TOwnProcess process;
    const int failed = posix_spawn(&process.Pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // While the parent held this write end, its reads would never meet end of file, even after the
    // child exits.
    close(ends[1]);
    // posix_spawn returns its error number, so strerror takes that value and not errno.
    if (failed != 0) {
        close(ends[0]);
        throw std::runtime_error("posix_spawn: " + std::string(std::strerror(failed)));
    }
    process.Output = fdopen(ends[0], "r");
    return process;
}

void FinishOwnProcess(TOwnProcess& process) {
    // Closing before waiting means a child still writing gets a broken pipe and cannot block for
    // ever on a full one; whatever is needed must be read before this.
    if (process.Output != nullptr) std::fclose(std::exchange(process.Output, nullptr));
    int status = 0;
    waitpid(process.Pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("a child process of the comparison failed");
}

void WriteResultLine(FILE* output, const char* word, const TWorkloadResult& result) {
    // Without contents a default digest fills the last three fields, and the flag before them
    // tells the reader to ignore it.
    const TTableDigest contents = result.Contents.value_or(TTableDigest{});
    // %a writes the seconds in hexadecimal, so the double comes back bit for bit, which a short
    // decimal form would not ensure.
    std::fprintf(output, "%s %a %lld %llu %llu %llu %llu %lld %lld %lld %lld %d %lld %lld %llx\n", word,
                 result.Seconds, static_cast<long long>(result.Operations),
                 static_cast<unsigned long long>(result.Counters.Reads),
                 static_cast<unsigned long long>(result.Counters.Writes),
                 static_cast<unsigned long long>(result.Counters.Flushes),
                 static_cast<unsigned long long>(result.Counters.LockCalls),
                 static_cast<long long>(result.Failures), static_cast<long long>(result.IdSum),
                 static_cast<long long>(result.Allocations), static_cast<long long>(result.PeakHeapBytes),
                 result.Contents ? 1 : 0, static_cast<long long>(contents.Rows),
                 static_cast<long long>(contents.IdSum), static_cast<unsigned long long>(contents.FieldHash));
    // Output to a pipe is buffered in full, so without the flush the line could stay in this
    // process until exit.
    std::fflush(output);
}

TWorkloadResult ReadResultLine(FILE* input, const char* word) {
    char read[64] = {};
    double seconds = 0;
    unsigned long long reads = 0, writes = 0, flushes = 0, locks = 0, hash = 0;
    long long operations = 0, failures = 0, idSum = 0, allocations = 0, peak = 0, rows = 0, rowIdSum = 0;
    int hasContents = 0;
    // All fifteen conversions must succeed and the first word must match. %63s stops at white
    // space, so the word itself cannot contain any.
    if (std::fscanf(input, "%63s %la %lld %llu %llu %llu %llu %lld %lld %lld %lld %d %lld %lld %llx", read,
                    &seconds, &operations, &reads, &writes, &flushes, &locks, &failures, &idSum, &allocations,
                    &peak, &hasContents, &rows, &rowIdSum, &hash) != 15 ||
        std::strcmp(read, word) != 0)
        throw std::runtime_error(std::string("a child process gave no ") + word + " line");
    TWorkloadResult result{
        .Seconds = seconds,
        .Operations = operations,
        .Counters = {.Reads = reads, .Writes = writes, .Flushes = flushes, .LockCalls = locks},
        .Failures = failures,
        .IdSum = idSum,
        .Allocations = allocations,
        .PeakHeapBytes = peak};
    if (hasContents != 0) result.Contents = TTableDigest{.Rows = rows, .IdSum = rowIdSum, .FieldHash = hash};
    return result;
}

}  // namespace zeltra::versus
