#pragma once
// The main loop of the storage helper programs: one command per line on
// standard input, its first word the command and the rest the argument, and
// one reply line each on standard output. An engine error ends the command
// with "fail <engine code>".
#include <functional>
#include <string>

namespace zeltra::fixtures {

using TCommandHandler = std::function<std::string(const std::string& command, const std::string& argument)>;

// Answers commands until the input ends; the result for main.
int RunCommandLoop(const TCommandHandler& handle);

}  // namespace zeltra::fixtures
