// What the rollback journal adds to the two paths every copy of the program
// takes most: a row appended outside a transaction while another process
// holds the table open (a commit of its own, under the write lock, with the
// journal looked at, written and cleared), and a table opened with its first
// row read, with its journal file beside it and without. The counters give
// the file calls of one operation, which a network drive pays for as round
// trips: reads, writes, lock calls, name lookups, and heap allocations.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "cursor/support/cursor_fixture.h"
#include "engine/storage/tables/commit_journal.h"
#include "platform/os/os_file_counters.h"
#include "support/heap_usage.h"
#include "support/temp_folder.h"

namespace zeltra {
namespace {

// The file calls and allocations between two readings, per operation.
class TCallCounts {
public:
    TCallCounts() : files_(os::FileCounters()), allocations_(bench::HeapAllocations()) {}
    void Report(benchmark::State& state) const {
        const os::TOSFileCounters now = os::FileCounters();
        const auto per = [&](double count) {
            return benchmark::Counter(count, benchmark::Counter::kAvgIterations);
        };
        state.counters["reads"] = per(static_cast<double>(now.Reads - files_.Reads));
        state.counters["writes"] = per(static_cast<double>(now.Writes - files_.Writes));
        state.counters["locks"] = per(static_cast<double>(now.LockCalls - files_.LockCalls));
        state.counters["lookups"] = per(static_cast<double>(now.NameLookups - files_.NameLookups));
        state.counters["allocations"] = per(static_cast<double>(bench::HeapAllocations() - allocations_));
    }

private:
    os::TOSFileCounters files_;
    std::size_t allocations_;
};

// Another process with the table open, until the object goes: a copy of
// this one, forked before this one opens anything, so that it shares no
// file or lock with it.
class TOtherHolder {
public:
    explicit TOtherHolder(const std::string& folder) {
        int ready[2], release[2];
        if (pipe(ready) != 0 || pipe(release) != 0) throw std::runtime_error("pipe");
        pid_ = fork();
        if (pid_ < 0) throw std::runtime_error("fork");
        if (pid_ == 0) {
            close(ready[0]);
            close(release[1]);
            {
                cursortest::TDatabase database(folder);
                std::unique_ptr<TDataCursor> cursor = database.NewCursor("Leave");
                cursor->OpenCursor();
                const char byte = 1;
                if (write(ready[1], &byte, 1) != 1) _exit(1);
                char ignored;
                while (read(release[0], &ignored, 1) > 0) {
                }
            }
            _exit(0);
        }
        close(ready[1]);
        close(release[0]);
        release_ = release[1];
        char byte = 0;
        const bool started = read(ready[0], &byte, 1) == 1;
        close(ready[0]);
        if (!started) throw std::runtime_error("the process holding the table did not start");
    }
    ~TOtherHolder() {
        close(release_);
        int status = 0;
        waitpid(pid_, &status, 0);
    }
    TOtherHolder(const TOtherHolder&) = delete;
    TOtherHolder& operator=(const TOtherHolder&) = delete;

private:
    pid_t pid_ = -1;
    int release_ = -1;
};

void AppendsBesideAnotherProcess(benchmark::State& state) {
    cursortest::StartedEngine();
    ostest::TempFolder folder;
    {
        cursortest::TDatabase maker(folder.Path());
        cursortest::CreateLeave(maker, {{"Smith", 3}});
    }
    const TOtherHolder other(folder.Path());
    cursortest::TDatabase database(folder.Path());
    std::unique_ptr<TDataCursor> cursor = database.NewCursor("Leave");
    cursor->OpenCursor();
    int64_t row = 0;
    const TCallCounts counts;
    for (auto _ : state) {
        std::vector<uint8_t> record = cursortest::LeaveRecord(*cursor, "Row" + std::to_string(++row), 1);
        cursor->AppendRecord(record.data(), {});
    }
    counts.Report(state);
}
BENCHMARK(AppendsBesideAnotherProcess);

// Opens of Leave with its first row read; with range(0) 0 its journal file
// is deleted after each, so that every open finds none.
void OpensWithAndWithoutJournal(benchmark::State& state) {
    cursortest::StartedEngine();
    ostest::TempFolder folder;
    {
        cursortest::TDatabase maker(folder.Path());
        cursortest::CreateLeave(maker, {{"Smith", 3}, {"Jones", 10}});
    }
    const bool withJournal = state.range(0) != 0;
    const std::string journal = folder.Path() + "/Leave" + TCommitJournal::kExtension;
    const TCallCounts counts;
    for (auto _ : state) {
        {
            cursortest::TDatabase database(folder.Path());
            std::unique_ptr<TDataCursor> cursor = database.NewCursor("Leave");
            cursor->OpenCursor();
            benchmark::DoNotOptimize(cursortest::CurrentName(*cursor));
        }
        if (withJournal) continue;
        state.PauseTiming();
        std::remove(journal.c_str());
        state.ResumeTiming();
    }
    counts.Report(state);
}
BENCHMARK(OpensWithAndWithoutJournal)->ArgName("journal")->Arg(1)->Arg(0);

}  // namespace
}  // namespace zeltra
