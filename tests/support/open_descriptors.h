#pragma once
// How many file descriptors this process holds open, from /proc/self/fd.
#include <cstddef>
#include <filesystem>

namespace ostest {

inline std::size_t OpenDescriptors() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
    return count;
}

}  // namespace ostest
