#pragma once
// One test of this test program run again in a process of its own on a
// virtual X display where no window manager runs (xvfb-run, 1024 x 768), as
// the program runs where no desktop does. What the offscreen platform does
// for a window there is left to a window manager that is missing, so a
// window's own placement shows.
#include <string>

namespace qttest {

// The test's exit code: 0 when it passed; -1 when it could not be started
// or did not end normally, so a missing xvfb-run fails the test.
int RunTestOnVirtualDisplay(const std::string& testName);

// The virtual display's size.
inline constexpr int kVirtualDisplayWidth = 1024;
inline constexpr int kVirtualDisplayHeight = 768;

}  // namespace qttest
