// The stress program: many processes writing one table, some of them killed
// in the middle of a write. One program for every part of a run, picked by
// the first argument:
//   run     [--folder F] [--writers N] [--readers N] [--kills N]
//           [--kill-within-ms N] [--final-batches N] [--seed N]
//   create  --folder F
//   writer  --folder F --writer N --log FILE --seed N [--batches N]
//   reader  --folder F
//   check   --folder F --writers N [--no-settle]
// The run starts the others as processes of this same program.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>

#include "stress/support/stress_check.h"
#include "stress/support/stress_log.h"
#include "stress/support/stress_run.h"
#include "stress/support/stress_table.h"
#include "stress/support/stress_workers.h"

namespace {

using namespace zeltra::stresstest;

class TArguments {
public:
    TArguments(int argc, char** argv) {
        for (int n = 2; n < argc; ++n) {
            std::string name = argv[n];
            if (name.rfind("--", 0) != 0) throw std::invalid_argument("unexpected argument " + name);
            const bool flag = n + 1 >= argc || std::string(argv[n + 1]).rfind("--", 0) == 0;
            values_[name.substr(2)] = flag ? "" : argv[++n];
        }
    }
    bool Has(const std::string& name) const { return values_.count(name) != 0; }
    std::string Text(const std::string& name, const std::string& otherwise = {}) const {
        const auto found = values_.find(name);
        if (found != values_.end()) return found->second;
        if (otherwise.empty()) throw std::invalid_argument("--" + name + " is needed");
        return otherwise;
    }
    int32_t Number(const std::string& name, int32_t otherwise) const {
        return Has(name) ? std::stoi(Text(name)) : otherwise;
    }

private:
    std::map<std::string, std::string> values_;
};

std::string ThisProgram() {
    return std::filesystem::read_symlink("/proc/self/exe").string();
}

int Run(const std::string& mode, const TArguments& args) {
    if (mode == "run") {
        TRunOptions options;
        options.Program = ThisProgram();
        options.Folder = args.Text("folder", "stress-" + std::to_string(getpid()));
        options.Writers = args.Number("writers", options.Writers);
        options.Readers = args.Number("readers", options.Readers);
        options.Kills = args.Number("kills", options.Kills);
        options.KillWithinMs = args.Number("kill-within-ms", options.KillWithinMs);
        options.FinalBatches = args.Number("final-batches", options.FinalBatches);
        options.Seed = static_cast<uint32_t>(args.Number("seed", static_cast<int32_t>(getpid())));
        std::cout << "stress folder " << options.Folder << " seed " << options.Seed << std::endl;
        return RunStress(options);
    }
    if (mode == "create") {
        std::filesystem::create_directories(args.Text("folder"));
        zeltra::cursortest::StartedEngine();
        zeltra::cursortest::TDatabase database(args.Text("folder"));
        CreateStressTable(database);
        return 0;
    }
    if (mode == "writer") {
        TWriterOptions options;
        options.Folder = args.Text("folder");
        options.Log = args.Text("log");
        options.Writer = args.Number("writer", 0);
        options.Seed = static_cast<uint32_t>(std::stoul(args.Text("seed")));
        options.Batches = args.Number("batches", 0);
        return RunWriter(options);
    }
    if (mode == "reader") return RunReader(args.Text("folder"));
    if (mode == "check") {
        TCheckOptions options;
        options.Folder = args.Text("folder");
        for (int32_t w = 0; w < args.Number("writers", 0); ++w)
            options.Logs.push_back(WriterLogPath(options.Folder, w));
        options.Settle = !args.Has("no-settle");
        return RunCheck(options);
    }
    throw std::invalid_argument("unknown mode " + mode);
}

}  // namespace

int main(int argc, char** argv) {
    try {
        if (argc < 2) throw std::invalid_argument("a mode is needed: run, create, writer, reader or check");
        return Run(argv[1], TArguments(argc, argv));
    } catch (const std::exception& error) {
        std::cerr << "zeltra_stress: " << error.what() << std::endl;
        return 2;
    }
}
