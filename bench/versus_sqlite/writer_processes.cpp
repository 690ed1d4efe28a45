/*
 * Holds both ends of the concurrent-writer run: RunWriterProcesses is the parent, WriterMain the
 * process it starts. A writer reports "ready" and blocks on its input; when the parent has read
 * that line from each writer it closes the pipe, and the end of file releases them together. Each
 * writer then reports a "done" line with its result, which the parent adds to the total.
 */
#include "versus_sqlite/writer_processes.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "versus_sqlite/engine_side.h"
#include "versus_sqlite/own_processes.h"
#include "versus_sqlite/sqlite_side.h"
#include "versus_sqlite/timing.h"

namespace zeltra::versus {

namespace {

constexpr std::string_view kWriterFlag = "--writer";

void ExpectLine(FILE* output, const char* expected) {
    char line[256] = {};
    if (std::fgets(line, sizeof line, output) == nullptr ||
        std::strncmp(line, expected, std::strlen(expected)) != 0)
        throw std::runtime_error("a writer process failed to start");
}

}  // namespace

TWorkloadResult RunWriterProcesses(const std::string& kind, const std::string& target) {
    int barrier[2];
    // Close-on-exec keeps the write end out of the started programs: a writer that inherited it
    // would hold the pipe open, and the end of file that starts them would not come.
    if (pipe2(barrier, O_CLOEXEC) != 0) throw std::runtime_error("pipe2");
    std::vector<TOwnProcess> writers;
    for (int32_t number = 0; number < kWriterCount; ++number)
        writers.push_back(
            StartOwnProcess({std::string(kWriterFlag), kind, target, std::to_string(number)}, barrier[0]));
    close(barrier[0]);
    for (const TOwnProcess& writer : writers) ExpectLine(writer.Output, "ready");
    const auto start = std::chrono::steady_clock::now();
    close(barrier[1]);  // every writer's read of its input ends: they start
    TWorkloadResult total;
    // Read in starting order, not finishing order; a writer that is done early just has its line
    // waiting, so the time still runs to the slowest one.
    for (const TOwnProcess& writer : writers) {
        const TWorkloadResult one = ReadResultLine(writer.Output, "done");
        total.Operations += one.Operations;
        total.Failures += one.Failures;
        total.Counters = total.Counters + one.Counters;
    }
    total.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    for (TOwnProcess& writer : writers) FinishOwnProcess(writer);
    return total;
}

bool IsWriterMode(int argc, char** argv) {
    return argc == 5 && argv[1] == kWriterFlag;
}

int WriterMain(int, char** argv) {
    const std::string kind = argv[2], target = argv[3];
    const int32_t number = std::stoi(argv[4]);
    // Writer 2 starts at Id 1'000'000 + 2 * 1000 = 1'002'000 and writer 3 at 1'003'000, so their
    // blocks do not overlap.
    const std::vector<TBenchRow> rows =
        MakeRows(kFirstWriterId + number * kRowsPerWriter, kRowsPerWriter, static_cast<uint32_t>(number + 1));
    const auto waitForStart = [] {
        std::printf("ready\n");
        // Output to a pipe is held in a buffer; without the flush the parent would wait for this
        // line while the writer waits for the parent.
        std::fflush(stdout);
        char byte;
        while (read(STDIN_FILENO, &byte, 1) > 0) {
        }
    };
    const TWorkloadResult result = kind == "engine" ? AppendAsWriter(target, rows, waitForStart)
                                                    : InsertAsWriter(target, rows, waitForStart);
    WriteResultLine(stdout, "done", result);
    return 0;
}

}  // namespace zeltra::versus
