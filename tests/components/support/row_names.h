#pragma once
// The rows of a table with a string field Name, as one text.
#include <string>

#include "engine/cursor/data_cursor.h"

namespace zeltra::componenttest {

// The Name of every row in the cursor's order, joined by ",".
std::string RowNames(TDataCursor& cursor);

}  // namespace zeltra::componenttest
