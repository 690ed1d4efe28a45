// An error that leaves a window's handler, in the program's own application
// object (tests/ui/helpers/handler_error.cpp, a process of its own): shown as
// the program's error message, and the program goes on. The error is caught
// before it reaches the toolkit's frames, which are built without exception
// support and would leave their locals unfreed: the test build's leak check,
// on in the helper, finds nothing and the run ends with 0.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/temp_folder.h"
#include "ui/support/program_process.h"

namespace {

// Generous for a loaded machine; the wait ends with the line.
constexpr int kLineMs = 60000;

TEST(HandlerError, IsShownAsTheProgramsErrorMessageAndTheProgramGoesOn) {
    ostest::TempFolder runtime;
    ostest::TempFolder settings;
    uitest::ProgramProcess program(std::string(HOLVANE_TEST_HELPER_DIR) + "/handler_error", {},
                                   {"XDG_RUNTIME_DIR=" + runtime.Path(), "XDG_CONFIG_HOME=" + settings.Path(),
                                    "QT_QPA_PLATFORM=offscreen"});
    std::vector<std::string> lines;
    for (std::string line = program.ReadLine(kLineMs); !line.empty(); line = program.ReadLine(kLineMs))
        lines.push_back(line);
    EXPECT_EQ(lines, (std::vector<std::string>{"message Cannot create file /no/such/folder/report.pdf.",
                                               "went on", "end"}));
    EXPECT_EQ(program.WaitForExit(kLineMs), std::optional<int>(0));
}

}  // namespace
