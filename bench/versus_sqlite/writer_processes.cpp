#include "versus_sqlite/writer_processes.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "versus_sqlite/engine_side.h"
#include "versus_sqlite/sqlite_side.h"
#include "versus_sqlite/timing.h"

extern char** environ;

namespace zeltra::versus {

namespace {

constexpr std::string_view kWriterFlag = "--writer";

struct TPipe {
    int Read = -1, Write = -1;
    TPipe() {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe2");
        Read = ends[0];
        Write = ends[1];
    }
};

struct TWriter {
    pid_t Pid = 0;
    FILE* Output = nullptr;
};

std::string OwnProgram() {
    std::vector<char> path(4096);
    const ssize_t length = readlink("/proc/self/exe", path.data(), path.size() - 1);
    if (length <= 0) throw std::runtime_error("readlink /proc/self/exe");
    return std::string(path.data(), static_cast<std::size_t>(length));
}

TWriter StartWriter(const std::string& program, const std::string& kind, const std::string& target,
                    int32_t number, int barrier) {
    TPipe output;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, barrier, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output.Write, STDOUT_FILENO);
    const std::string numberText = std::to_string(number);
    std::vector<char*> args = {const_cast<char*>(program.c_str()),    const_cast<char*>(kWriterFlag.data()),
                               const_cast<char*>(kind.c_str()),       const_cast<char*>(target.c_str()),
                               const_cast<char*>(numberText.c_str()), nullptr};
    TWriter writer;
    const int failed = posix_spawn(&writer.Pid, program.c_str(), &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(output.Write);
    if (failed != 0) throw std::runtime_error("posix_spawn: " + std::string(std::strerror(failed)));
    writer.Output = fdopen(output.Read, "r");
    return writer;
}

void ExpectLine(FILE* output, const char* expected) {
    char line[256] = {};
    if (std::fgets(line, sizeof line, output) == nullptr ||
        std::strncmp(line, expected, std::strlen(expected)) != 0)
        throw std::runtime_error("a writer process failed to start");
}

TWorkloadResult ReadResult(FILE* output) {
    TWorkloadResult result;
    unsigned long long reads = 0, writes = 0, flushes = 0, locks = 0;
    long long operations = 0, failures = 0;
    if (std::fscanf(output, "done %lld %lld %llu %llu %llu %llu", &operations, &failures, &reads, &writes,
                    &flushes, &locks) != 6)
        throw std::runtime_error("a writer process failed");
    result.Operations = operations;
    result.Failures = failures;
    result.Counters = {.Reads = reads, .Writes = writes, .Flushes = flushes, .LockCalls = locks};
    return result;
}

}  // namespace

TWorkloadResult RunWriterProcesses(const std::string& kind, const std::string& target) {
    const std::string program = OwnProgram();
    TPipe barrier;
    std::vector<TWriter> writers;
    for (int32_t number = 0; number < kWriterCount; ++number)
        writers.push_back(StartWriter(program, kind, target, number, barrier.Read));
    close(barrier.Read);
    for (const TWriter& writer : writers) ExpectLine(writer.Output, "ready");
    const auto start = std::chrono::steady_clock::now();
    close(barrier.Write);  // every writer's read of its input ends: they start
    TWorkloadResult total;
    for (const TWriter& writer : writers) {
        const TWorkloadResult one = ReadResult(writer.Output);
        total.Operations += one.Operations;
        total.Failures += one.Failures;
        total.Counters = total.Counters + one.Counters;
        std::fclose(writer.Output);
    }
    total.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    for (const TWriter& writer : writers) {
        int status = 0;
        waitpid(writer.Pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            throw std::runtime_error("a writer process failed");
    }
    return total;
}

bool IsWriterMode(int argc, char** argv) {
    return argc == 5 && argv[1] == kWriterFlag;
}

int WriterMain(int, char** argv) {
    const std::string kind = argv[2], target = argv[3];
    const int32_t number = std::stoi(argv[4]);
    const std::vector<TBenchRow> rows =
        MakeRows(kFirstWriterId + number * kRowsPerWriter, kRowsPerWriter, static_cast<uint32_t>(number + 1));
    const auto waitForStart = [] {
        std::printf("ready\n");
        std::fflush(stdout);
        char byte;
        while (read(STDIN_FILENO, &byte, 1) > 0) {
        }
    };
    const TWorkloadResult result = kind == "engine" ? AppendAsWriter(target, rows, waitForStart)
                                                    : InsertAsWriter(target, rows, waitForStart);
    std::printf("done %lld %lld %llu %llu %llu %llu\n", static_cast<long long>(result.Operations),
                static_cast<long long>(result.Failures),
                static_cast<unsigned long long>(result.Counters.Reads),
                static_cast<unsigned long long>(result.Counters.Writes),
                static_cast<unsigned long long>(result.Counters.Flushes),
                static_cast<unsigned long long>(result.Counters.LockCalls));
    return 0;
}

}  // namespace zeltra::versus
