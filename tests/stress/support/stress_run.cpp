/*
 * Drives a run from one parent process, which starts each writer, reader and check as a child and
 * never opens the table itself. Control goes round by round: start the workers, kill one writer
 * unless the round is the last, collect the rest, then check. Results come back as exit statuses
 * and as name=value figures in the children's output files, and go into the run's counters.
 * Failures go through one counter, which stops the loop after the round in hand and decides the
 * exit code.
 */
#include "stress/support/stress_run.h"

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <random>
#include <stdexcept>
#include <thread>

#include "stress/support/stress_log.h"
#include "stress/support/stress_processes.h"
#include "stress/support/stress_table.h"

namespace zeltra::stresstest {
namespace {

namespace fs = std::filesystem;

// The number after "name=" in a line of figures; 0 when missing.
int64_t Figure(const std::string& line, const std::string& name) {
    // The space and the = keep a name from matching inside a longer one. In "reader scans=12
    // records=480", records skips 7 + 2 characters and reads 480.
    const std::size_t at = line.find(" " + name + "=");
    return at == std::string::npos ? 0 : std::stoll(line.substr(at + name.size() + 2));
}

// Output files are appended to from round to round, so the last line that is not empty comes from
// the latest process that wrote one. A missing file gives an empty string, and so figures of 0.
std::string LastLine(const std::string& path) {
    std::ifstream in(path);
    std::string line, last;
    while (std::getline(in, line))
        if (!line.empty()) last = line;
    return last;
}

// A finding with its numbers taken out, so that findings of one kind count together.
std::string KindOf(const std::string& finding) {
    std::string kind;
    for (char c : finding) {
        // A run of digits becomes one #: "row 12 version 305" turns into "row # version #".
        if (c >= '0' && c <= '9') {
            if (kind.empty() || kind.back() != '#') kind += '#';
        } else {
            kind += c;
        }
    }
    return kind;
}

class TStressRun {
public:
    // One seed drives the workers' seeds, the choice of the victim and the kill delay; the timing
    // of the processes may still differ between runs.
    explicit TStressRun(const TRunOptions& options) : options_(options), random_(options.Seed) {}

    int Run() {
        fs::create_directories(options_.Folder);
        Expect(RunToEnd({"create", "--folder", options_.Folder}, Output("create")), "create");
        // With Kills = 3, rounds 1 to 3 kill and round 4 runs to the end. A failed create has
        // already counted a failure, so no round starts.
        for (int32_t round = 1; round <= options_.Kills + 1 && failures_ == 0; ++round) RunRound(round);
        PrintFigures();
        return failures_ == 0 ? 0 : 1;
    }

private:
    std::string Output(const std::string& name) const { return options_.Folder + "/" + name + ".out"; }
    std::string LogOf(int32_t writer) const { return WriterLogPath(options_.Folder, writer); }

    void Fail(const std::string& text) {
        std::cout << "FAILED: " << text << std::endl;
        ++failures_;
    }
    void Expect(int status, const std::string& what) {
        if (!ExitedCleanly(status)) Fail(what + " ended with " + StatusText(status) + " (see its .out file)");
    }
    int RunToEnd(const std::vector<std::string>& args, const std::string& output) {
        return WaitForProcess(StartProcess(options_.Program, args, output));
    }

    // A writer or reader of a round.
    struct TWorker {
        std::string Name;
        pid_t Pid = 0;
        std::string Output;
        int Status = 0;
        // Set once the process has been waited for and Status is final; its Pid may by then belong
        // to another process and must not be signalled or waited for.
        bool Ended = false;
    };

    void RunRound(int32_t round) {
        const bool last = round > options_.Kills;
        const std::string where = "round " + std::to_string(round) + ": ";
        std::vector<TWorker> writers, readers;
        for (int32_t w = 0; w < options_.Writers; ++w) {
            std::vector<std::string> args{"writer",   "--folder",        options_.Folder,
                                          "--writer", std::to_string(w), "--log",
                                          LogOf(w),   "--seed",          std::to_string(random_())};
            if (last) args.insert(args.end(), {"--batches", std::to_string(options_.FinalBatches)});
            writers.push_back(Start("writer " + std::to_string(w), args, "writer" + std::to_string(w)));
        }
        for (int32_t r = 0; r < options_.Readers; ++r)
            readers.push_back(Start("reader " + std::to_string(r), {"reader", "--folder", options_.Folder},
                                    "reader" + std::to_string(r)));
        if (!last) {
            // Until the kill nothing may have ended: no damage, no failure, nothing finished early.
            for (TWorker* worker : Workers(writers, readers)) {
                // ProcessEnded reaps the worker, so Ended must be set or the loop below would wait
                // for it a second time.
                if (!ProcessEnded(worker->Pid, worker->Status)) continue;
                worker->Ended = true;
                Fail(where + worker->Name + " ended before the kill with " + StatusText(worker->Status));
            }
            KillOne(where, writers);
        }
        // Writers come first in the list, so in the last round the readers keep scanning until the
        // last writer has finished, and only then get SIGTERM. The check starts once all of them
        // are reaped.
        for (TWorker* worker : Workers(writers, readers)) {
            if (worker->Ended) continue;
            if (!last || worker->Name.rfind("reader", 0) == 0) kill(worker->Pid, SIGTERM);
            worker->Status = WaitForProcess(worker->Pid);
            worker->Ended = true;
            // After a kill the others may meet what it left: damage stops them, and the check repairs.
            if (!last && WIFEXITED(worker->Status) && WEXITSTATUS(worker->Status) == kStoppedByDamage)
                ++stoppedByDamage_;
            else
                Expect(worker->Status, where + worker->Name);
        }
        for (const TWorker& reader : readers) {
            const std::string figures = LastLine(reader.Output);
            scans_ += Figure(figures, "scans");
            records_ += Figure(figures, "records");
            readerTimeouts_ += Figure(figures, "timeouts");
        }
        Check(round, last);
    }

    TWorker Start(const std::string& name, const std::vector<std::string>& args, const std::string& output) {
        TWorker worker{name, 0, Output(output)};
        worker.Pid = StartProcess(options_.Program, args, worker.Output, TStopSignal::HeldUntilInstalled);
        return worker;
    }

    // The pointers lead into the two vectors, which must not grow while the list is in use.
    static std::vector<TWorker*> Workers(std::vector<TWorker>& writers, std::vector<TWorker>& readers) {
        std::vector<TWorker*> all;
        for (TWorker& worker : writers) all.push_back(&worker);
        for (TWorker& worker : readers) all.push_back(&worker);
        return all;
    }

    // Kills a writer at a random moment after its log shows it began to write.
    void KillOne(const std::string& where, std::vector<TWorker>& writers) {
        // Needs at least one writer. A victim that ended early has been reported by RunRound.
        TWorker& victim = writers[random_() % writers.size()];
        if (victim.Ended) return;
        // Writers are started in the order of their numbers, so the index in the vector is the
        // writer's number.
        const std::string log = LogOf(static_cast<int32_t>(&victim - writers.data()));
        const auto size = [&] { return fs::exists(log) ? fs::file_size(log) : 0; };
        // The log keeps the lines of earlier rounds, so growth from here, not mere content, shows
        // that this process writes. After 60 seconds the kill goes ahead without it.
        const auto started = size();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (size() == started && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // The + 1 makes both ends possible, 0 to 300000 microseconds for 300 ms, and keeps the
        // divisor above zero when KillWithinMs is 0.
        std::this_thread::sleep_for(
            std::chrono::microseconds(random_() % (options_.KillWithinMs * 1000u + 1)));
        kill(victim.Pid, SIGKILL);
        victim.Status = WaitForProcess(victim.Pid);
        victim.Ended = true;
        // A victim that ended by itself just before the signal still holds its Pid, as it was not
        // reaped; its status tells the two ends apart.
        if (!WIFSIGNALED(victim.Status) || WTERMSIG(victim.Status) != SIGKILL)
            Fail(where + victim.Name + ", to be killed, had ended with " + StatusText(victim.Status));
        else
            ++kills_;
    }

    void Check(int32_t round, bool last) {
        std::vector<std::string> args{"check", "--folder", options_.Folder, "--writers",
                                      std::to_string(options_.Writers)};
        const std::string output = Output("check" + std::to_string(round));
        const int status = RunToEnd(args, output);
        std::ifstream in(output);
        std::string line, figures;
        while (std::getline(in, line)) {
            // Findings that only say when something started or completed are not counted.
            const bool frame = line.find(" started at ") != std::string::npos ||
                               line.find(" completed at ") != std::string::npos;
            if (line.rfind("finding ", 0) == 0 && !frame) ++findings_[KindOf(line.substr(8))];
            if (line.rfind("missed ", 0) == 0) ++findings_["(verify missed) " + KindOf(line.substr(7))];
            if (line.rfind("problem: ", 0) == 0) std::cout << "round " << round << ": " << line << std::endl;
            if (line.rfind("check ", 0) == 0) figures = line;
        }
        Expect(status, "round " + std::to_string(round) + ": the check");
        lost_ += Figure(figures, "lost");
        repairs_ += Figure(figures, "repaired");
        missed_ += Figure(figures, "missed");
        // These two take the newest check's figures; the others add up over the rounds.
        ops_ = Figure(figures, "ops");
        rows_ = Figure(figures, "rows");
        inDoubt_ += Figure(figures, "open");
        partial_ += Figure(figures, "partial");
        if (ExitedCleanly(status) && !last) ++survived_;
        if (last && Figure(figures, "open") != 0)
            Fail("the last round, without kills, left a batch in doubt");
    }

    void PrintFigures() const {
        std::cout << "stress writers=" << options_.Writers << " readers=" << options_.Readers
                  << " operations=" << ops_ << " rows=" << rows_ << " kills=" << kills_
                  << " survived=" << survived_ << " lost=" << lost_ << " repairs=" << repairs_
                  << " missedbyverify=" << missed_ << " indoubt=" << inDoubt_ << " partial=" << partial_
                  << " scans=" << scans_ << " records=" << records_ << " readertimeouts=" << readerTimeouts_
                  << " stoppedbydamage=" << stoppedByDamage_ << " failures=" << failures_ << std::endl;
        for (const auto& [kind, count] : findings_)
            std::cout << "  verify after a kill: " << count << " x " << kind << std::endl;
    }

    const TRunOptions options_;
    std::mt19937 random_;
    int32_t failures_ = 0;
    int64_t kills_ = 0, survived_ = 0, lost_ = 0, repairs_ = 0, inDoubt_ = 0, stoppedByDamage_ = 0,
            missed_ = 0, partial_ = 0;
    int64_t ops_ = 0, rows_ = 0, scans_ = 0, records_ = 0, readerTimeouts_ = 0;
    std::map<std::string, int64_t> findings_;
};

}  // namespace

int RunStress(const TRunOptions& options) {
    try {
        return TStressRun(options).Run();
    } catch (const std::exception& error) {
        std::cout << "FAILED: " << error.what() << std::endl;
        return 1;
    }
}

}  // namespace zeltra::stresstest
