/*
 * Reads one command per line from standard input and flushes a reply line after each, so a parent
 * process can wait for it.
 */
#include "storage/support/command_loop.h"

#include <iostream>
#include <sstream>

#include "engine/foundation/core/data_engine.h"

namespace zeltra::fixtures {

int RunCommandLoop(const TCommandHandler& handle) {
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream in(line);
        std::string command, argument;
        in >> command;
        // Skips the blanks after the command; without an argument the string stays empty.
        std::getline(in >> std::ws, argument);
        std::string reply;
        try {
            reply = handle(command, argument);
        } catch (const EZELTRAEngineError& e) {
            reply = "fail " + std::to_string(e.ErrorCode);
        }
        std::cout << reply << std::endl;
    }
    return 0;
}

}  // namespace zeltra::fixtures
