#pragma once
// Starting the helper programs of the tests, and asking one whether another
// process could lock a byte.
#include <cstdint>
#include <string>

#include "support/helper_process.h"

namespace zeltra::fixtures {

inline std::string HelperPath(const char* name) {
    return std::string(HOLVANE_TEST_HELPER_DIR) + "/" + name;
}

// Whether the probe (an os_file_holder with the file open) can lock the byte; it lets go at once.
inline bool ByteIsFree(ostest::HelperProcess& probe, int64_t offset) {
    const std::string byte = std::to_string(offset) + " 1";
    return probe.Ask("lock " + byte) == "ok" && probe.Ask("unlock " + byte) == "ok";
}

}  // namespace zeltra::fixtures
