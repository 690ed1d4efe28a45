#include "stress/support/stress_run.h"

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "stress/support/stress_log.h"
#include "stress/support/stress_processes.h"

namespace zeltra::stresstest {
namespace {

namespace fs = std::filesystem;

// The number after "name=" in a line of figures; 0 when missing.
int64_t Figure(const std::string& line, const std::string& name) {
    const std::size_t at = line.find(" " + name + "=");
    return at == std::string::npos ? 0 : std::stoll(line.substr(at + name.size() + 2));
}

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
    explicit TStressRun(const TRunOptions& options) : options_(options), random_(options.Seed) {}

    int Run() {
        fs::create_directories(options_.Folder);
        Expect(RunToEnd({"create", "--folder", options_.Folder}, Output("create")), "create");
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

    void RunRound(int32_t round) {
        const bool last = round > options_.Kills;
        std::vector<pid_t> writers, readers;
        for (int32_t w = 0; w < options_.Writers; ++w) {
            std::vector<std::string> args{"writer",   "--folder",        options_.Folder,
                                          "--writer", std::to_string(w), "--log",
                                          LogOf(w),   "--seed",          std::to_string(random_())};
            if (last) args.insert(args.end(), {"--batches", std::to_string(options_.FinalBatches)});
            writers.push_back(StartProcess(options_.Program, args, Output("writer" + std::to_string(w))));
        }
        for (int32_t r = 0; r < options_.Readers; ++r)
            readers.push_back(StartProcess(options_.Program, {"reader", "--folder", options_.Folder},
                                           Output("reader" + std::to_string(r))));
        if (!last) KillOne(writers);
        for (std::size_t w = 0; w < writers.size(); ++w) {
            if (writers[w] <= 0) continue;
            if (!last) kill(writers[w], SIGTERM);
            Expect(WaitForProcess(writers[w]),
                   "round " + std::to_string(round) + ": writer " + std::to_string(w));
        }
        for (std::size_t r = 0; r < readers.size(); ++r) {
            kill(readers[r], SIGTERM);
            Expect(WaitForProcess(readers[r]),
                   "round " + std::to_string(round) + ": reader " + std::to_string(r));
            const std::string figures = LastLine(Output("reader" + std::to_string(r)));
            scans_ += Figure(figures, "scans");
            records_ += Figure(figures, "records");
            readerTimeouts_ += Figure(figures, "timeouts");
        }
        Check(round, last);
    }

    // Kills a writer at a random moment after its log shows it began to write.
    void KillOne(std::vector<pid_t>& writers) {
        const auto victim = static_cast<std::size_t>(random_() % writers.size());
        const std::string log = LogOf(static_cast<int32_t>(victim));
        const auto size = [&] { return fs::exists(log) ? fs::file_size(log) : 0; };
        const auto started = size();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (size() == started && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::this_thread::sleep_for(
            std::chrono::microseconds(random_() % (options_.KillWithinMs * 1000u + 1)));
        kill(writers[victim], SIGKILL);
        const int status = WaitForProcess(writers[victim]);
        writers[victim] = 0;
        if (!WIFSIGNALED(status) || WTERMSIG(status) != SIGKILL)
            Fail("the writer to kill had ended by itself with " + StatusText(status));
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
            if (line.rfind("finding ", 0) == 0) ++findings_[KindOf(line.substr(8))];
            if (line.rfind("problem: ", 0) == 0) std::cout << "round " << round << ": " << line << std::endl;
            if (line.rfind("check ", 0) == 0) figures = line;
        }
        Expect(status, "round " + std::to_string(round) + ": the check");
        lost_ += Figure(figures, "lost");
        repairs_ += Figure(figures, "repaired");
        ops_ = Figure(figures, "ops");
        rows_ = Figure(figures, "rows");
        inDoubt_ += Figure(figures, "open");
        if (ExitedCleanly(status) && !last) ++survived_;
        if (last && Figure(figures, "open") != 0)
            Fail("the last round, without kills, left a batch in doubt");
    }

    void PrintFigures() const {
        std::cout << "stress writers=" << options_.Writers << " readers=" << options_.Readers
                  << " operations=" << ops_ << " rows=" << rows_ << " kills=" << kills_
                  << " survived=" << survived_ << " lost=" << lost_ << " repairs=" << repairs_
                  << " indoubt=" << inDoubt_ << " scans=" << scans_ << " records=" << records_
                  << " readertimeouts=" << readerTimeouts_ << " failures=" << failures_ << std::endl;
        for (const auto& [kind, count] : findings_)
            std::cout << "  verify after a kill: " << count << " x " << kind << std::endl;
    }

    const TRunOptions options_;
    std::mt19937 random_;
    int32_t failures_ = 0;
    int64_t kills_ = 0, survived_ = 0, lost_ = 0, repairs_ = 0, inDoubt_ = 0;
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
