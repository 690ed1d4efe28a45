#pragma once
// One fuzz target's entry. Built with libFuzzer (ZELTRA_LIBFUZZER), the
// entry is the program's LLVMFuzzerTestOneInput; built into the test suite,
// it is registered under its name, so the suite can replay the target's kept
// corpus without libFuzzer.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zeltra::fuzz {

using TFuzzEntry = int (*)(const uint8_t* data, std::size_t size);

// True, so that it can initialise a static.
bool RegisterFuzzTarget(const char* name, TFuzzEntry entry);
// Null when no target of that name is linked in.
TFuzzEntry FindFuzzTarget(const std::string& name);
// The names of the targets linked in, sorted.
std::vector<std::string> FuzzTargetNames();

}  // namespace zeltra::fuzz

#ifdef ZELTRA_LIBFUZZER
#define ZELTRA_FUZZ_TARGET(name)                                                   \
    static int name##_FuzzOne(const uint8_t* data, std::size_t size);              \
    extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) { \
        return name##_FuzzOne(data, size);                                         \
    }                                                                              \
    static int name##_FuzzOne(const uint8_t* data, std::size_t size)
#else
#define ZELTRA_FUZZ_TARGET(name)                                      \
    static int name##_FuzzOne(const uint8_t* data, std::size_t size); \
    [[maybe_unused]] static const bool name##_registered =            \
        zeltra::fuzz::RegisterFuzzTarget(#name, &name##_FuzzOne);     \
    static int name##_FuzzOne(const uint8_t* data, std::size_t size)
#endif
