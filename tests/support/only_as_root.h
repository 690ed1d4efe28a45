#pragma once
// A test that can do its work only as root, such as one that acts as another
// user, says so with ONLY_AS_ROOT(reason) before that work. Run by anyone
// else it is reported skipped with its reason, so an ordinary user's run
// stays green and tells what it left out; under CI (the environment variable
// CI set), which runs as root, it fails instead, so that it never skips unseen.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

namespace ostest {

inline bool RunByCI() {
    const char* ci = std::getenv("CI");
    return ci != nullptr && *ci != '\0';
}

}  // namespace ostest

#define ONLY_AS_ROOT(reason)                                                  \
    do {                                                                      \
        if (geteuid() == 0) break;                                            \
        if (ostest::RunByCI()) FAIL() << "CI must run as root: " << (reason); \
        GTEST_SKIP() << "not run as root: " << (reason);                      \
    } while (false)
