#pragma once
// The program's "--smoke" run: start-up as a user's run goes, through the
// main window's first start-up tick, with every dialog answered as a user
// pressing its default button; then a screenshot of the main window is saved,
// its path written on standard output, the window closed, and the run ends
// with 0. A run that stops before the tick has passed ends with 1 and the
// messages it showed on standard error.
#include <optional>
#include <string>

#include "app/ui/startup/program_startup.h"

namespace holvane {

// "--smoke" saves the screenshot in the temporary folder; "--smoke=FILE" there.
inline constexpr char kSmokeOption[] = "--smoke";

// The screenshot's file when the command line asks for a smoke run.
std::optional<std::string> SmokeScreenshotFile(int argc, char** argv);

// RunProgram with the steps changed for a smoke run; the exit code.
int RunSmoke(int& argc, char** argv, TStartupSteps steps, const std::string& screenshotFile);

}  // namespace holvane
