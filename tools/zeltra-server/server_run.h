#pragma once
// The server program's run: the database server started through the engine
// component, on the settings of a file and the command line, its ports
// printed, until SIGTERM or SIGINT stops it. What the program shows of the
// server, it shows through the component's events.
#include <functional>
#include <string>
#include <vector>

#include "engine/components/engine_component.h"

namespace zeltra {

// One line on standard output, whole and at once, whichever thread prints it.
void PrintLine(const std::string& line);

// The run; its exit status. SetEvents gives the component its event
// handlers before the server starts.
int RunServerProgram(const std::vector<std::string>& arguments,
                     const std::function<void(TZELTRAEngine&)>& setEvents);

}  // namespace zeltra
