#pragma once
// The main loop of the helper programs: one command per line on
// standard input, its first word the command and the rest the argument, and
// one reply line each on standard output. An engine error ends the command
// with "fail <engine code>", any other error with "error <message>".
#include <functional>
#include <iostream>
#include <sstream>
#include <string>

#include "engine/foundation/core/engine_error.h"

namespace zeltra::fixtures {

using TCommandHandler = std::function<std::string(const std::string& command, const std::string& argument)>;

// Answers commands until the input ends; the result for main. Inline, so
// that the helper programs of other test folders share it.
inline int RunCommandLoop(const TCommandHandler& handle) {
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream in(line);
        std::string command, argument;
        in >> command;
        std::getline(in >> std::ws, argument);
        std::string reply;
        try {
            reply = handle(command, argument);
        } catch (const EZELTRAEngineError& e) {
            reply = "fail " + std::to_string(e.ErrorCode);
        } catch (const std::exception& e) {
            reply = std::string("error ") + e.what();
        }
        std::cout << reply << std::endl;
    }
    return 0;
}

}  // namespace zeltra::fixtures
