#pragma once
// The server program's settings: a file of "name=value" lines (blank lines
// and lines starting with '#' are skipped), then the command line's
// "--name=value" options on top. Passwords come only from the file.
#include <string>
#include <vector>

#include "engine/server/data_server.h"

namespace zeltra {

// Raises std::runtime_error naming the bad line, option or value.
TDataServerSettings ReadServerSettings(const std::vector<std::string>& arguments);

}  // namespace zeltra
