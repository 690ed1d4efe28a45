// Every kept input of every fuzz target, fed once to the target's entry as
// the suite links it (without libFuzzer): the corpus (tools/fuzz/corpus/<target>)
// and the inputs that once failed (tools/fuzz/crashers/<target>), so a fault
// the fuzzers found stays mended, and a target that stops building or
// starts failing on its own seeds is noticed without a fuzzing run.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "support/fuzz_target.h"

namespace zeltra::fuzz {
namespace {

namespace fs = std::filesystem;

const fs::path kFuzzFolder = HOLVANE_FUZZ_FOLDER;

std::vector<std::string> CorpusTargets() {
    std::vector<std::string> names;
    std::error_code missing;
    for (const fs::directory_entry& entry : fs::directory_iterator(kFuzzFolder / "corpus", missing))
        if (entry.is_directory()) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<fs::path> KeptInputs(const std::string& target) {
    std::vector<fs::path> inputs;
    for (const char* kind : {"corpus", "crashers"}) {
        const fs::path folder = kFuzzFolder / kind / target;
        if (!fs::is_directory(folder)) continue;
        for (const fs::directory_entry& entry : fs::directory_iterator(folder))
            if (entry.is_regular_file()) inputs.push_back(entry.path());
    }
    std::sort(inputs.begin(), inputs.end());
    return inputs;
}

std::vector<uint8_t> Bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class FuzzCorpus : public ::testing::TestWithParam<std::string> {};

TEST_P(FuzzCorpus, EveryKeptInputRunsClean) {
    const TFuzzEntry entry = FindFuzzTarget(GetParam());
    ASSERT_NE(entry, nullptr) << "no fuzz target " << GetParam() << " is linked into the suite";
    const std::vector<fs::path> inputs = KeptInputs(GetParam());
    ASSERT_FALSE(inputs.empty()) << "the corpus of " << GetParam() << " is empty";
    for (const fs::path& input : inputs) {
        SCOPED_TRACE(input.string());
        const std::vector<uint8_t> bytes = Bytes(input);
        EXPECT_EQ(entry(bytes.data(), bytes.size()), 0);
    }
}

// Every target's source (but the expression fuzzer's, which keeps its own
// seeds) is linked in, and every target linked in keeps a corpus.
TEST(FuzzTargets, EachKeepsACorpus) {
    std::vector<std::string> sources;
    for (const fs::directory_entry& entry : fs::directory_iterator(kFuzzFolder)) {
        const std::string file = entry.path().filename().string();
        if (file.ends_with("_fuzz.cpp") && file != "expression_fuzz.cpp")
            sources.push_back(file.substr(0, file.size() - std::string_view("_fuzz.cpp").size()));
    }
    std::sort(sources.begin(), sources.end());
    const std::vector<std::string> names = FuzzTargetNames();
    EXPECT_EQ(names, sources);
    EXPECT_GE(names.size(), 14u);
    for (const std::string& name : names) EXPECT_FALSE(KeptInputs(name).empty()) << name;
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzCorpus, ::testing::ValuesIn(CorpusTargets()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace
}  // namespace zeltra::fuzz
